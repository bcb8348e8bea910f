// The feature bridge: one module's features (system, interface, camera or
// ancillary data) over one node map of the engine.
//
// The owner creates it, loads its register descriptions (BeginLoading, then
// LoadFromPort / LoadFromText, then Finalize) and from then on serves the
// public feature operations through it: find the feature by name, check its
// data type, convert between the public types and engine values, and after
// every successful write tell the delegate which features the write touched.
//
// No lock: the owner serialises every call (one request at a time per
// actor). The delegate is called synchronously on the calling thread.
// Texts handed out (names, symbols, record strings) belong to the node map
// and stay valid as long as the bridge lives.
//
// Results are kernel and engine codes (5 unknown feature, 11 not ready, 18
// too small, 2 out of memory ...), a producer's GenTL code passed through a
// port, or the public codes -7 (null pointer) and -10 (wrong data type).
#pragma once
#include <cstdint>
#include <string>

#include "KeltraC.h"
#include "gik/cRuntime.h"
#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace gik {
class cValue;
class pNode;
class pPort;
}  // namespace gik

namespace llk {
class cObjectMap;
}

namespace ktr {

class pPort;

class cFeatures final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x20000005;
  enum eState : uint32_t { kEmpty = 0, kLoading = 1, kReady = 2 };

  class pDelegate {
   public:
    // A feature may have changed: fromWrite after a write through the bridge,
    // false for polling. The node's name is the feature's name.
    virtual void OnFeatureInvalidated(gik::pNode* node, bool fromWrite) = 0;

   protected:
    virtual ~pDelegate() = default;
  };

  // Autoreleased, in state Empty; null when the bridge or its runtime cannot
  // be made.
  static cFeatures* Create();
  // The same over a runtime that caches no value: every read goes to the
  // ports, so the data behind them may change without invalidation.
  static cFeatures* CreateUncached();
  cFeatures();
  ~cFeatures() override;
  llk::Status Init() override { return Init(false); }
  llk::Status Init(bool disableCaching);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cFeatures"; }

  void SetDelegate(pDelegate* delegate) { delegate_ = delegate; }
  eState State() const { return state_; }
  gik::cRuntime* Runtime() const { return runtime_.get(); }

  // The public data type of a node (KtrType...).
  static KtrFeatureDataType DataTypeOf(gik::pNode* node);

  // --- loading ---
  // Empty → Loading (4 in any other state, 2 when the runtime refuses).
  llk::Status BeginLoading();
  // Fetches the description through the port (unzipped when it is a ZIP)
  // and loads it with the port registered under portName. 4 unless Loading;
  // the port's own failures; 101 for an empty description; 1 for a ZIP that
  // does not unpack; the engine's failures. A failed load leaves the port
  // table as it was.
  llk::Status LoadFromPort(const char* portName, pPort* port, bool replaceExisting,
                           gik::cRuntime::DocumentHook hook, void* hookContext);
  // Which document Description() keeps: the one loaded from the port of
  // that name (a literal the caller keeps alive); without a call, the first
  // document loaded from a port.
  void KeepDescriptionOf(const char* portName) { keptPort_ = portName; }
  // The kept document's text as it was loaded (unpacked when zipped, before
  // any rewriting); empty when none was loaded.
  const std::string& Description() const { return description_; }
  // Loads a description held in memory (replacing existing nodes); registers
  // the port unless the runtime has one of that name.
  llk::Status LoadFromText(const char* portName, gik::pPort* port, const char* xmlText);
  // Loading → Ready (also when the engine's Finalize fails, whose status is
  // returned; the owner then drops the bridge). 4 unless Loading.
  llk::Status Finalize();

  // --- services for the owner ---
  // Reports the runtime's touched features to the delegate, or forgets them.
  void ReportTouched(bool discard);
  // Drops the cached value of any node (feature or not) and what depends on it.
  llk::Status InvalidateNode(const char* name);
  // Memory behind the port changed around the features (a raw write):
  // `count` blocks of `length` bytes, one at each address. The registers on
  // that port that a block may overlap drop their cached values, and so does
  // what depends on them; the features among them join the touched list
  // (ReportTouched tells them). 11 unless Ready.
  llk::Status InvalidateMemory(const gik::pPort* port, const uint64_t* addresses, uint32_t count,
                               uint64_t length);
  // Writes the node "TLParamsLocked" (integer 1/0 or boolean) with the write
  // protocol; 5 when there is none, -10 for another data type.
  llk::Status SetTLParamsLocked(bool locked);
  // Adds the name of every feature with a polling time (a borrowed cString)
  // to the list under that time in `groups` (a map keyed by milliseconds).
  llk::Status CollectPollingGroups(llk::cObjectMap* groups);

  // --- feature operations ---
  // Records of recordSize bytes; invisible features are left out. With a
  // null buffer only *count. 18 when more exist than capacity; *count gets
  // the full number in every case.
  // treeOrder: in the order of the category tree the descriptions declare
  // (depth first, each category's pFeature order), else by name.
  llk::Status ListFeatures(void* buffer, uint32_t recordSize, uint32_t capacity, uint32_t* count,
                           bool treeOrder = false);
  // The kept description (Description()). *size: in the buffer's capacity,
  // out length + 1 (also when the buffer is null or too small). With a
  // buffer the text is copied with its terminator, or cut to capacity - 1
  // bytes and terminated with 18. 5 when none was kept.
  llk::Status GetDescription(char* buffer, uint32_t* size) const;
  // The features a change of this one may change (affected), or the ones it
  // selects (selected); invisible ones included.
  llk::Status ListAffected(const char* name, void* buffer, uint32_t recordSize, uint32_t capacity,
                           uint32_t* count);
  llk::Status ListSelected(const char* name, void* buffer, uint32_t recordSize, uint32_t capacity,
                           uint32_t* count);
  llk::Status QueryInfo(const char* name, void* record, uint32_t recordSize);
  // writableWithControl (may be null): writable as on a module opened with
  // control, whatever the module was opened for.
  llk::Status QueryAccess(const char* name, bool* readable, bool* writable,
                          bool* writableWithControl = nullptr);

  llk::Status GetInt(const char* name, int64_t* value);
  llk::Status GetFloat(const char* name, double* value);
  llk::Status GetBool(const char* name, bool* value);
  llk::Status GetEnum(const char* name, const char** symbol);
  // Without a buffer *size receives length + 1. With one, *size is its
  // capacity: a text that does not fit is cut to size - 1 bytes, terminated,
  // and answers 18 (a capacity of 0 gets nothing written).
  llk::Status GetString(const char* name, char* buffer, uint32_t* size);
  // At most *size bytes, and at most the register's length; *size receives
  // the bytes transferred. 106 unless the feature is readable (writable).
  llk::Status GetRaw(const char* name, void* buffer, uint32_t* size);
  llk::Status SetRaw(const char* name, const void* buffer, uint32_t* size);
  llk::Status IsCommandDone(const char* name, bool* done);

  llk::Status SetInt(const char* name, int64_t value);
  llk::Status SetFloat(const char* name, double value);
  llk::Status SetBool(const char* name, bool value);
  llk::Status SetEnum(const char* name, const char* symbol);
  llk::Status SetString(const char* name, const char* text);
  llk::Status RunCommand(const char* name);

  llk::Status QueryIntRange(const char* name, int64_t* minimum, int64_t* maximum);
  llk::Status QueryFloatRange(const char* name, double* minimum, double* maximum);
  // No increment: *has = false and *increment untouched.
  llk::Status QueryIntIncrement(const char* name, int64_t* increment, bool* has);
  llk::Status QueryFloatIncrement(const char* name, double* increment, bool* has);
  // The symbols of the entries available now. With an array and *count > 0:
  // up to *count pointers, *count = the number copied, 18 when some did not
  // fit. Otherwise *count = the number available.
  llk::Status QueryEnumRange(const char* name, const char** symbols, uint32_t* count);
  llk::Status IsEnumEntryAvailable(const char* name, const char* symbol, bool* available);
  llk::Status EnumAsInt(const char* name, const char* symbol, int64_t* value);
  llk::Status EnumAsString(const char* name, int64_t value, const char** symbol);
  llk::Status GetEnumEntry(const char* name, const char* symbol, KtrFeatureEnumEntry* entry);
  // The feature's data type: 11 unless Ready, -7 for a null name, 5 when the
  // name is no feature.
  llk::Status FeatureDataType(const char* name, KtrFeatureDataType* type) const;
  // The byte length of the register behind the feature; -10 when none.
  llk::Status QueryRegisterLength(const char* name, uint64_t* length);

 private:
  class cLists;

  // The common checks: ready, a feature of that name, of that data type
  // (KtrTypeUnknown: any).
  llk::Status Find(const char* name, KtrFeatureDataType type, gik::pNode** node) const;
  // Find, then the feature's value (borrowed); node is optional.
  llk::Status Read(const char* name, KtrFeatureDataType type, gik::pNode** node,
                   gik::cValue** value);
  template <class T>
  llk::Status GetNumber(const char* name, KtrFeatureDataType type, T* value);
  // Find, then the range (both ends) or the increment (null when none).
  llk::Status Range(const char* name, KtrFeatureDataType type, gik::cValue** low,
                    gik::cValue** high);
  llk::Status Increment(const char* name, KtrFeatureDataType type, gik::cValue** step);
  // The affected (or selected) list of a node, built on first demand.
  llk::Status Lists(gik::pNode* node, bool selected, const gik::NodeList** list);
  llk::Status FillInfo(gik::pNode* node, KtrFeatureInfo* info);
  llk::Status ListRelated(const char* name, bool selected, void* buffer, uint32_t recordSize,
                          uint32_t capacity, uint32_t* count);
  // Write protocol: the value is set (a command executed), then every
  // touched feature is reported, the written one last. A failed write
  // reports nothing.
  llk::Status Write(gik::pNode* node, gik::cValue* value);
  llk::Status WriteNumber(const char* name, KtrFeatureDataType type, gik::cValue* value);
  llk::Status Report(gik::pNode* written);
  // A value naming an entry by its symbol (the text is borrowed).
  static gik::cValue* SymbolValue(const char* symbol);
  // The checks of raw access: the feature, the register behind it, its
  // access, and how many bytes may move.
  llk::Status RawTarget(const char* name, bool write, const void* buffer, const uint32_t* size,
                        gik::pNode** node, gik::pNode** reg, uint64_t* length);
  // The register node behind a feature, or null.
  static gik::pNode* RegisterOf(gik::pNode* node);

  eState state_ = kEmpty;
  const char* keptPort_ = nullptr;
  std::string description_;
  bool keptAny_ = false;
  llk::Ref<gik::cRuntime> runtime_;
  pDelegate* delegate_ = nullptr;
  // Numbers travel to the engine in this value, changed in place per call,
  // so that a set makes no allocation. The engine copies what it keeps.
  llk::Ref<gik::cValue> scratch_;
};

}  // namespace ktr
