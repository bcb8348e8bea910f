/*
 * Assembles a GenICam register description as XML text in one growing string, mText. The
 * constructor opens the root element, each following call appends one complete element in call
 * order, and Finish closes the root and hands the text over. Names and bodies are inserted as
 * given, without XML escaping.
 */
#include "cSimDescriptionWriter.h"

#include <cstdio>

namespace sim {

// Leaves the root element open, so the text is not well-formed until Finish has run. Reserving 32
// KiB up front saves repeated reallocation while elements are appended.
cSimDescriptionWriter::cSimDescriptionWriter(const std::string &model, const std::string &vendor,
                                             const std::string &tooltip,
                                             const char *standardNameSpace) {
  mText.reserve(32768);
  mText += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  mText += "<RegisterDescription ModelName=\"" + model + "\" VendorName=\"" + vendor + "\" ToolTip=\"" + tooltip +
           "\" StandardNameSpace=\"" + standardNameSpace +
           "\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" "
           "SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"2\" SubMinorVersion=\"0\" "
           "ProductGuid=\"5b3c1f0e-7a52-4c1e-9d7e-2f6a1c0b9e41\" VersionGuid=\"c2d8e4a7-31f9-4b6e-8a05-"
           "6e9b7d2c4f10\" xmlns=\"http://www.genicam.org/GenApi/Version_1_1\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1 "
           "http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd\">\n";
}

// The longest result is 18 characters, 0x and 16 digits, so the buffer suffices. 0x20000 gives
// "0x20000".
std::string cSimDescriptionWriter::Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The extra text goes in ahead of the feature references, which keep the order of the list.
void cSimDescriptionWriter::Category(const std::string &name, const char *nameSpace,
                                     std::initializer_list<const char *> features, const char *extra) {
  mText += "<Category Name=\"" + name + "\" NameSpace=\"" + nameSpace + "\">" + extra;
  for (const char *feature : features)
    mText += std::string("<pFeature>") + feature + "</pFeature>";
  mText += "</Category>\n";
}

void cSimDescriptionWriter::Port(const std::string &name) {
  mText += "<Port Name=\"" + name + "\" NameSpace=\"Standard\"><Visibility>Invisible</Visibility></Port>\n";
}

// The bigEndian flag must match how the memory stores the register. In cSimCamera, registers below
// 0x20000 are big-endian even when the camera's gigE flag is false.
void cSimDescriptionWriter::IntReg(const std::string &name, uint64_t address, unsigned length, const char *access,
                                   const std::string &port, bool bigEndian, const char *extra) {
  mText += "<IntReg Name=\"" + name + "\"><Visibility>Invisible</Visibility>" + extra + "<Address>" + Hex(address) +
           "</Address><Length>" + std::to_string(length) + "</Length><AccessMode>" + access +
           "</AccessMode><pPort>" + port + "</pPort><Sign>Unsigned</Sign><Endianess>" +
           (bigEndian ? "BigEndian" : "LittleEndian") + "</Endianess></IntReg>\n";
}

// Has no byte order entry, as text is read byte by byte. The length is the whole field, terminator
// included.
void cSimDescriptionWriter::StringReg(const std::string &name, uint64_t address, unsigned length,
                                      const char *access, const std::string &port, const char *extra) {
  mText += "<StringReg Name=\"" + name + "\" NameSpace=\"Standard\">" + extra + "<Address>" + Hex(address) +
           "</Address><Length>" + std::to_string(length) + "</Length><AccessMode>" + access +
           "</AccessMode><pPort>" + port + "</pPort></StringReg>\n";
}

void cSimDescriptionWriter::Integer(const std::string &name, const char *nameSpace, const std::string &body) {
  Element("Integer", name, nameSpace, body);
}

// The body is ready-made XML for the inside of the element. A null or empty nameSpace leaves that
// attribute out.
void cSimDescriptionWriter::Element(const char *tag, const std::string &name, const char *nameSpace,
                                    const std::string &body) {
  mText += std::string("<") + tag + " Name=\"" + name + "\"";
  if (nameSpace && *nameSpace)
    mText += std::string(" NameSpace=\"") + nameSpace + "\"";
  mText += ">" + body + "</" + tag + ">\n";
}

// Call it once and last: the text is moved out of the writer, which avoids copying it but leaves
// mText without its content.
std::string cSimDescriptionWriter::Finish() {
  mText += "</RegisterDescription>\n";
  return std::move(mText);
}

} // namespace sim
