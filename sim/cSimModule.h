// Common part of the simulated GenTL modules: the module's own register port
// (memory, special registers, description URLs) and its event registrations.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cSimConfig.h"
#include "cSimEvent.h"
#include "cSimObject.h"
#include "gentl/GenTL.h"

namespace sim {

struct cSimUrl {
  std::string url;
  eSimUrlForm form = eSimUrlForm::Local;
  uint64_t address = 0;
  uint64_t size = 0;
  std::string fileName;
};

// Describes a port: its identity texts, byte order and access.
struct cSimPortIdentity {
  std::string id;
  std::string vendor;
  std::string model;
  std::string tlType;
  std::string module;   // "TLSystem", "TLInterface", "TLDevice", "TLDataStream", "Device"
  std::string portName; // the port name the description's registers use
  std::string version = "1.0.0";
  bool bigEndian = false;
  bool writable = true;
};

GC_ERROR PortInfo(const cSimPortIdentity &port, PORT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size);
GC_ERROR UrlInfo(const std::vector<cSimUrl> &urls, uint32_t index, URL_INFO_CMD cmd, INFO_DATATYPE *type,
                 void *buffer, size_t *size);
// Places a description in memory at address (plain or zipped) or in a file, and returns its URL.
cSimUrl PlaceDescription(const std::string &text, const std::string &baseName, eSimUrlForm form, uint64_t address,
                         std::vector<uint8_t> &memory, const std::string &folder);
std::string UrlEncodePath(const std::string &path);
// A module id made fit for a file name (letters, digits and '_').
std::string FileSafe(const std::string &id);

class cSimModule : public cSimObject {
public:
  cSimModule(eSimKind kind, cSimPortIdentity identity);
  ~cSimModule() override;

  virtual GC_ERROR ReadPort(uint64_t address, void *buffer, size_t *size);
  virtual GC_ERROR WritePort(uint64_t address, const void *buffer, size_t *size);
  const cSimPortIdentity &Identity() const { return mIdentity; }
  const std::vector<cSimUrl> &Urls() const { return mUrls; }

  virtual bool AcceptsEvent(EVENT_TYPE type) const;
  // Told after a registration is made or dropped (under the module lock).
  virtual void EventRegistered(EVENT_TYPE, const std::shared_ptr<cSimEvent> &) {}
  virtual void EventUnregistered(EVENT_TYPE) {}
  GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE *event);
  GC_ERROR UnregisterEvent(EVENT_TYPE type);
  std::shared_ptr<cSimEvent> FindEvent(EVENT_TYPE type);
  // Queues an entry on the registered event of that type; NOT_AVAILABLE when none is registered.
  GC_ERROR Fire(EVENT_TYPE type, const void *data, size_t size);
  void CloseEvents();

  // The last bytes written to a special register (for the control interface).
  bool SpecialRegister(uint64_t address, std::vector<uint8_t> &value);

protected:
  // Before a read and after a write of memory (under the module lock).
  virtual void RefreshLocked() {}
  virtual GC_ERROR AfterWriteLocked(uint64_t, size_t) { return GC_ERR_SUCCESS; }

  void SetStringLocked(uint64_t address, size_t length, const std::string &text);
  void SetValueLocked(uint64_t address, uint64_t value, size_t length);
  uint64_t ValueLocked(uint64_t address, size_t length) const;
  void AddSpecial(uint64_t address, size_t length);
  void SetDescription(const std::string &text, const std::string &baseName, eSimUrlForm form,
                      const std::string &folder);

  std::mutex mModuleLock;
  cSimPortIdentity mIdentity;
  std::vector<uint8_t> mMemory;
  std::map<uint64_t, std::vector<uint8_t>> mSpecial;
  std::vector<cSimUrl> mUrls;

private:
  std::map<EVENT_TYPE, std::shared_ptr<cSimEvent>> mEvents;
};

} // namespace sim
