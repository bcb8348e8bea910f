/*
 * Implements the port side of a simulated module: register memory, special registers, description
 * URLs and registered events. Port reads and writes look for a special register first and then use
 * the plain memory, with hooks that refresh values before a read and react after a write.
 * mModuleLock guards this state; functions ending in Locked expect the caller to hold it. Events
 * are pushed and closed only after that lock is released, on a shared pointer that keeps them
 * alive. The free functions answer port and URL queries and place a description in memory or in a
 * file.
 */
#include "cSimModule.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "SimDescriptions.h"
#include "SimInfo.h"
#include "SimZip.h"

namespace sim {

// Answers from the identity alone, without a lock. The two endian queries are complements of one
// flag, so exactly one of them is true. Ports always report as readable, and never as not
// available or not implemented.
GC_ERROR PortInfo(const cSimPortIdentity &port, PORT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  switch (cmd) {
  case PORT_INFO_ID:
    return InfoString(port.id, type, buffer, size);
  case PORT_INFO_VENDOR:
    return InfoString(port.vendor, type, buffer, size);
  case PORT_INFO_MODEL:
    return InfoString(port.model, type, buffer, size);
  case PORT_INFO_TLTYPE:
    return InfoString(port.tlType, type, buffer, size);
  case PORT_INFO_MODULE:
    return InfoString(port.module, type, buffer, size);
  case PORT_INFO_LITTLE_ENDIAN:
    return InfoBool(!port.bigEndian, type, buffer, size);
  case PORT_INFO_BIG_ENDIAN:
    return InfoBool(port.bigEndian, type, buffer, size);
  case PORT_INFO_ACCESS_READ:
    return InfoBool(true, type, buffer, size);
  case PORT_INFO_ACCESS_WRITE:
    return InfoBool(port.writable, type, buffer, size);
  case PORT_INFO_ACCESS_NA:
  case PORT_INFO_ACCESS_NI:
    return InfoBool(false, type, buffer, size);
  case PORT_INFO_VERSION:
    return InfoString(port.version, type, buffer, size);
  case PORT_INFO_PORTNAME:
    return InfoString(port.portName, type, buffer, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

GC_ERROR UrlInfo(const std::vector<cSimUrl> &urls, uint32_t index, URL_INFO_CMD cmd, INFO_DATATYPE *type,
                 void *buffer, size_t *size) {
  // Also covers an empty list, where even index 0 is invalid, so the reference below is valid.
  if (index >= urls.size())
    return GC_ERR_INVALID_INDEX;
  const cSimUrl &u = urls[index];
  switch (cmd) {
  case URL_INFO_URL:
    return InfoString(u.url, type, buffer, size);
  // The schema version 1.1 reported here has to agree with the SchemaVersion=1.1.0 that
  // PlaceDescription writes into its URLs.
  case URL_INFO_SCHEMA_VER_MAJOR:
  case URL_INFO_SCHEMA_VER_MINOR:
  case URL_INFO_FILE_VER_MAJOR:
    return InfoI32(1, type, buffer, size);
  case URL_INFO_FILE_VER_MINOR:
    return InfoI32(2, type, buffer, size);
  case URL_INFO_FILE_VER_SUBMINOR:
    return InfoI32(0, type, buffer, size);
  case URL_INFO_FILE_REGISTER_ADDRESS:
    // A description on disk has no place in register memory; its address field is merely the unset
    // default.
    if (u.form == eSimUrlForm::File)
      return GC_ERR_NOT_AVAILABLE;
    return InfoU64(u.address, type, buffer, size);
  case URL_INFO_FILE_SIZE:
    return InfoU64(u.size, type, buffer, size);
  case URL_INFO_SCHEME:
    // Zip is reported as local too, because the archive lies in register memory just like plain
    // text.
    return InfoI32(u.form == eSimUrlForm::File ? URL_SCHEME_FILE : URL_SCHEME_LOCAL, type, buffer, size);
  case URL_INFO_FILENAME:
    return InfoString(u.fileName, type, buffer, size);
  case URL_INFO_FILE_SHA1_HASH:
    return GC_ERR_NOT_AVAILABLE;
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// Works byte by byte, so a multi-byte character becomes several escapes; "a b" becomes "a%20b".
// Slashes stay, which keeps the path's structure. The unsigned char keeps bytes above 127 valid
// for isalnum and two digits long in the escape.
std::string UrlEncodePath(const std::string &path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", c);
      out += esc;
    }
  }
  return out;
}

// Replaces dots, slashes and hyphens as well, so the result is a single path component:
// "SimCam-GEV-1" becomes "SimCam_GEV_1".
std::string FileSafe(const std::string &id) {
  std::string out = id;
  for (char &c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      c = '_';
  return out;
}

// Returns the URL that matches where the description really went. The File form writes into folder
// and leaves memory alone; without a folder it falls back to plain text in memory. The caller must
// guard memory, which may be reallocated here.
cSimUrl PlaceDescription(const std::string &text, const std::string &baseName, eSimUrlForm form, uint64_t address,
                         std::vector<uint8_t> &memory, const std::string &folder) {
  cSimUrl url;
  url.form = form;
  char head[128];
  if (form == eSimUrlForm::File && !folder.empty()) {
    url.fileName = baseName + ".xml";
    const std::string path = folder + "/" + url.fileName;
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    url.size = text.size();
    // The absolute path follows the "///" whole: consumers that take the text after
    // "///" as the path, and those that read it as a URL path, both reach the file.
    url.url = "File:///" + UrlEncodePath(path) + "?SchemaVersion=1.1.0";
    return url;
  }
  std::vector<uint8_t> bytes;
  if (form == eSimUrlForm::Zip) {
    // An empty result means failure and leads to the plain form below, which also replaces the
    // .zip name.
    bytes = MakeZipArchive(baseName + ".xml", text);
    url.fileName = baseName + ".zip";
  }
  if (bytes.empty()) { // plain, or zipping failed
    bytes.assign(text.begin(), text.end());
    url.fileName = baseName + ".xml";
    // Records the form actually used, since UrlInfo and the URL's ending depend on it.
    url.form = eSimUrlForm::Local;
  }
  // Memory only grows, so bytes of a longer, earlier description may remain behind a shorter one;
  // the size in the URL marks the valid end.
  if (memory.size() < address + bytes.size())
    memory.resize(address + bytes.size());
  // An empty description (an empty file) has no bytes to copy, and no pointer.
  if (!bytes.empty())
    std::memcpy(memory.data() + address, bytes.data(), bytes.size());
  url.address = address;
  url.size = bytes.size();
  // Address and length are hexadecimal without a prefix: 1234 bytes at 0x10000 give ";10000;4D2".
  std::snprintf(head, sizeof head, ";%llX;%llX", static_cast<unsigned long long>(address),
                static_cast<unsigned long long>(bytes.size()));
  url.url = "Local:///" + url.fileName + head;
  if (url.form == eSimUrlForm::Zip)
    url.url += "?SchemaVersion=1.1.0";
  return url;
}

// The memory starts zeroed and holds just the module registers; SetDescription extends it when the
// description goes into memory.
cSimModule::cSimModule(eSimKind kind, cSimPortIdentity identity) : cSimObject(kind), mIdentity(std::move(identity)) {
  mMemory.resize(module_regs::kSize, 0);
}

// Ends waits that are still pending and removes the event handles. Any derived part of the object
// is already destroyed at this point.
cSimModule::~cSimModule() { CloseEvents(); }

// Clears the whole field first, so no tail of a longer old string remains, and keeps the last byte
// zero: "Camera" in a field of 4 is stored as "Cam". length must be at least 1, because length - 1
// would wrap.
void cSimModule::SetStringLocked(uint64_t address, size_t length, const std::string &text) {
  if (mMemory.size() < address + length)
    mMemory.resize(address + length);
  std::memset(mMemory.data() + address, 0, length);
  std::memcpy(mMemory.data() + address, text.data(), std::min(text.size(), length - 1));
}

// Stores the low byte first: 0x1234 with length 2 becomes 34 12. Unlike SetStringLocked it does
// not grow the memory, so the range must already exist, and length may be at most 8.
void cSimModule::SetValueLocked(uint64_t address, uint64_t value, size_t length) {
  for (size_t i = 0; i < length; ++i)
    mMemory[address + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t cSimModule::ValueLocked(uint64_t address, size_t length) const {
  uint64_t value = 0;
  // The cast comes before the shift because a byte would otherwise be promoted to int, too narrow
  // for the upper half of a 64-bit value.
  for (size_t i = 0; i < length; ++i)
    value |= static_cast<uint64_t>(mMemory[address + i]) << (8 * i);
  return value;
}

// Takes no lock, so it belongs in set-up, before other threads use the port. Adding the same
// address again resets the register to zeros.
void cSimModule::AddSpecial(uint64_t address, size_t length) { mSpecial[address].assign(length, 0); }

void cSimModule::SetDescription(const std::string &text, const std::string &baseName, eSimUrlForm form,
                                const std::string &folder) {
  std::lock_guard<std::mutex> lock(mModuleLock);
  mUrls.clear();
  mUrls.push_back(PlaceDescription(text, baseName, form, module_regs::kDescription, mMemory, folder));
}

// Reads all of the requested bytes or none; *size is never shortened.
GC_ERROR cSimModule::ReadPort(uint64_t address, void *buffer, size_t *size) {
  if (!buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mModuleLock);
  // Matches the start address only. An access that begins inside a special register is treated as
  // plain memory.
  auto special = mSpecial.find(address);
  if (special != mSpecial.end()) {
    if (*size > special->second.size())
      return GC_ERR_INVALID_ADDRESS;
    std::memcpy(buffer, special->second.data(), *size);
    return GC_ERR_SUCCESS;
  }
  // Compares by subtraction because address + *size could wrap around for a huge request.
  if (address >= mMemory.size() || *size > mMemory.size() - address)
    return GC_ERR_INVALID_ADDRESS;
  // Brings computed registers up to date under the same lock as the copy, so the reader gets one
  // consistent state.
  RefreshLocked();
  std::memcpy(buffer, mMemory.data() + address, *size);
  return GC_ERR_SUCCESS;
}

// Access beyond the module registers is told apart by address: inside the description it is
// denied, past the end of memory it is invalid. A write that starts in the registers but runs over
// their end is denied as a whole.
GC_ERROR cSimModule::WritePort(uint64_t address, const void *buffer, size_t *size) {
  if (!buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mModuleLock);
  auto special = mSpecial.find(address);
  if (special != mSpecial.end()) {
    if (*size > special->second.size())
      return GC_ERR_INVALID_ADDRESS;
    // A shorter write changes only the first bytes; the rest of the register keeps its old
    // content.
    std::memcpy(special->second.data(), buffer, *size);
    return AfterWriteLocked(address, *size);
  }
  // Only the module registers below the description are writable.
  if (address >= module_regs::kSize || *size > module_regs::kSize - address)
    return address < mMemory.size() ? GC_ERR_ACCESS_DENIED : GC_ERR_INVALID_ADDRESS;
  // Identity strings are read-only.
  if (address < module_regs::kValue0)
    return GC_ERR_ACCESS_DENIED;
  std::memcpy(mMemory.data() + address, buffer, *size);
  // Runs after the bytes are stored and with mModuleLock held. Calling Fire or FindEvent from the
  // hook would deadlock, as they take the same non-recursive lock.
  return AfterWriteLocked(address, *size);
}

// Hands out a copy, so the caller can use it without the lock. value stays unchanged when no such
// register exists.
bool cSimModule::SpecialRegister(uint64_t address, std::vector<uint8_t> &value) {
  std::lock_guard<std::mutex> lock(mModuleLock);
  auto special = mSpecial.find(address);
  if (special == mSpecial.end())
    return false;
  value = special->second;
  return true;
}

// Gate for RegisterEvent, which answers NOT_IMPLEMENTED for types refused here.
bool cSimModule::AcceptsEvent(EVENT_TYPE type) const {
  return type == EVENT_ERROR || type == EVENT_FEATURE_INVALIDATE || type == EVENT_FEATURE_CHANGE ||
         type == EVENT_MODULE;
}

GC_ERROR cSimModule::RegisterEvent(EVENT_TYPE type, EVENT_HANDLE *event) {
  if (!event)
    return GC_ERR_INVALID_PARAMETER;
  if (!AcceptsEvent(type))
    return GC_ERR_NOT_IMPLEMENTED;
  std::lock_guard<std::mutex> lock(mModuleLock);
  // One event per type; the consumer has to unregister the old one before registering again.
  if (mEvents.count(type))
    return GC_ERR_RESOURCE_IN_USE;
  auto created = std::make_shared<cSimEvent>(type, true);
  mEvents[type] = created;
  cSimHandles::Instance().Add(created);
  EventRegistered(type, created);
  *event = created.get();
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimModule::UnregisterEvent(EVENT_TYPE type) {
  // Keeps the event alive once it has left the map, so it can be closed after the lock is
  // released. From the erase on, Fire no longer finds it.
  std::shared_ptr<cSimEvent> event;
  {
    std::lock_guard<std::mutex> lock(mModuleLock);
    auto it = mEvents.find(type);
    if (it == mEvents.end())
      return GC_ERR_NOT_AVAILABLE;
    event = it->second;
    mEvents.erase(it);
    EventUnregistered(type);
  }
  event->Close();
  cSimHandles::Instance().Remove(event.get());
  return GC_ERR_SUCCESS;
}

std::shared_ptr<cSimEvent> cSimModule::FindEvent(EVENT_TYPE type) {
  std::lock_guard<std::mutex> lock(mModuleLock);
  auto it = mEvents.find(type);
  return it == mEvents.end() ? nullptr : it->second;
}

// Without a registered event the data is dropped and NOT_AVAILABLE returned. The shared pointer
// keeps the event valid even if another thread unregisters it before the push.
GC_ERROR cSimModule::Fire(EVENT_TYPE type, const void *data, size_t size) {
  auto event = FindEvent(type);
  if (!event)
    return GC_ERR_NOT_AVAILABLE;
  return event->Push(data, size);
}

void cSimModule::CloseEvents() {
  std::map<EVENT_TYPE, std::shared_ptr<cSimEvent>> events;
  {
    std::lock_guard<std::mutex> lock(mModuleLock);
    // Emptying the map in one step makes a repeated call harmless: a later one, such as the
    // destructor's, finds nothing left to close.
    events.swap(mEvents);
    for (auto &entry : events)
      EventUnregistered(entry.first);
  }
  for (auto &[type, event] : events) {
    event->Close();
    cSimHandles::Instance().Remove(event.get());
  }
}

} // namespace sim
