// The feature requests every module answers: kind 10, one tag per operation,
// and the payload records the caller fills on its own stack. The records'
// layouts are fixed so that any module code can fill them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "KeltraC.h"

namespace ktr {

// Request kinds.
inline constexpr uint32_t kFeatureRequest = 10;

// Tags of feature requests.
enum eFeatureTag : uint32_t {
  kTagList = 10,
  kTagInfo = 11,
  kTagRange = 12,
  kTagAccess = 13,
  kTagGet = 14,
  kTagSet = 15,
  kTagEnumEntry = 16,
  kTagEnumSymbol = 17,
  kTagCallback = 18,
  kTagLength = 19,
  kTagIncrement = 20,
  kTagDescription = 21,
};

// Request priorities: exports use the lowest, start-up and internal queries
// the highest.
inline constexpr uint8_t kCallerPriority = 0;
inline constexpr uint8_t kUrgentPriority = 255;

// Tag 10. name null lists every feature; with a name, selected picks the
// selected (1) or affected (0) list. count: in the list length, out the
// number found.
struct cListPayload {
  const char* name;
  uint8_t selected;
  void* list;
  uint32_t recordSize;
  uint32_t count;
  uint8_t treeOrder = 0;  // every feature: 1 in category-tree order, 0 by name
};

// Tag 21: the module's kept register description. size: in the buffer size,
// out the size needed (length + 1).
struct cDescriptionPayload {
  char* buffer;
  uint32_t size;
};

// Tag 11.
struct cInfoPayload {
  const char* name;
  void* record;
  uint32_t recordSize;
};

// Tag 12. minimum/maximum point at Int64 or double; symbols and count serve
// enumerations (count: in the array length, out the number filled).
struct cRangePayload {
  const char* name;
  uint32_t dataType;
  void* minimum;
  void* maximum;
  const char** symbols;
  uint32_t count;
};

// Tag 13. With described set, writableWithControl also receives whether
// the feature would be writable on a module opened with control: as
// writable, except where a port refuses writes only because the module was
// opened for reading.
struct cAccessPayload {
  const char* name;
  KtrBool readable;
  KtrBool writable;
  uint8_t described;
  KtrBool writableWithControl;
};

// Tag 14. size: in the buffer size, out the size (strings and raw).
struct cGetPayload {
  const char* name;
  uint32_t dataType;
  void* buffer;
  uint32_t size;
};

// Tag 15. value points at the value (one byte for a boolean, the text for
// strings and enumerations, nothing for a command); count is the raw byte
// count.
struct cSetPayload {
  const char* name;
  uint32_t dataType;
  const void* value;
  uint32_t count;
};

// Tag 16: an entry pointer asks for the entry record, an Int64 pointer for the
// entry's value, neither for its availability.
struct cEnumEntryPayload {
  const char* name;
  const char* symbol;
  KtrBool available;
  int64_t* value;
  KtrFeatureEnumEntry* entry;
};

// Tag 17.
struct cEnumSymbolPayload {
  const char* name;
  int64_t value;
  const char* symbol;
};

// Tag 18.
struct cCallbackPayload {
  const char* name;
  uint8_t subscribe;  // 1 register, 0 unregister
  KtrInvalidationCallback callback;
  void* context;
};

// Tag 19. dataType: the type asked (4 string, 7 raw).
struct cLengthPayload {
  const char* name;
  uint32_t dataType;
  uint32_t length;
};

// Tag 20.
struct cIncrementPayload {
  const char* name;
  uint32_t dataType;
  void* increment;
  KtrBool has;
};

static_assert(offsetof(cListPayload, selected) == 8 && offsetof(cListPayload, list) == 16 &&
              offsetof(cListPayload, recordSize) == 24 && offsetof(cListPayload, count) == 28);
static_assert(offsetof(cInfoPayload, record) == 8 && offsetof(cInfoPayload, recordSize) == 16);
static_assert(offsetof(cRangePayload, dataType) == 8 && offsetof(cRangePayload, minimum) == 16 &&
              offsetof(cRangePayload, maximum) == 24 && offsetof(cRangePayload, symbols) == 32 &&
              offsetof(cRangePayload, count) == 40);
static_assert(offsetof(cAccessPayload, readable) == 8 && offsetof(cAccessPayload, writable) == 9 &&
              offsetof(cAccessPayload, described) == 10 && offsetof(cAccessPayload, writableWithControl) == 11);
static_assert(offsetof(cGetPayload, dataType) == 8 && offsetof(cGetPayload, buffer) == 16 &&
              offsetof(cGetPayload, size) == 24);
static_assert(offsetof(cSetPayload, value) == 16 && offsetof(cSetPayload, count) == 24);
static_assert(offsetof(cEnumEntryPayload, symbol) == 8 &&
              offsetof(cEnumEntryPayload, available) == 16 &&
              offsetof(cEnumEntryPayload, value) == 24 && offsetof(cEnumEntryPayload, entry) == 32);
static_assert(offsetof(cEnumSymbolPayload, value) == 8 && offsetof(cEnumSymbolPayload, symbol) == 16);
static_assert(offsetof(cCallbackPayload, subscribe) == 8 &&
              offsetof(cCallbackPayload, callback) == 16 && offsetof(cCallbackPayload, context) == 24);
static_assert(offsetof(cLengthPayload, dataType) == 8 && offsetof(cLengthPayload, length) == 12);
static_assert(offsetof(cIncrementPayload, increment) == 16 && offsetof(cIncrementPayload, has) == 24);

}  // namespace ktr
