// Small text builder for GenICam register descriptions written by the simulator.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

class cSimDescriptionWriter {
public:
  // Opens the RegisterDescription element.
  cSimDescriptionWriter(const std::string &model, const std::string &vendor, const std::string &tooltip,
                        const char *standardNameSpace);

  void Raw(const std::string &text) { mText += text; }
  void Category(const std::string &name, const char *nameSpace, std::initializer_list<const char *> features,
                const char *extra = "");
  void Port(const std::string &name);
  // Integer register with the usual children; extra is inserted verbatim.
  void IntReg(const std::string &name, uint64_t address, unsigned length, const char *access,
              const std::string &port, bool bigEndian, const char *extra = "");
  void StringReg(const std::string &name, uint64_t address, unsigned length, const char *access,
                 const std::string &port, const char *extra = "");
  void Integer(const std::string &name, const char *nameSpace, const std::string &body);
  void Element(const char *tag, const std::string &name, const char *nameSpace, const std::string &body);

  // Closes the document and returns it.
  std::string Finish();

  static std::string Hex(uint64_t value);

private:
  std::string mText;
};

} // namespace sim
