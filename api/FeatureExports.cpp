// The feature exports: argument checks (before the start-up gate, so they
// answer even when the library is not started), then one feature request to
// the module's actor through its proxy.
#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"

namespace ktr {
namespace {

// Turns flat C calls into typed payloads for a module's proxy and brings the answers back through
// the caller's pointers. Each export opens a log scope under its own name, records its inputs,
// works out one status and ends in Done, which also receives any out pointers. Single values are
// read with proxy.GetFeature and the full list with proxy.ListFeatures; the other requests go
// through Send with a payload on the stack. Writes and commands share Setter. No state is kept
// here between calls. kUnresolved is KtrStatusInvalidHandle converted to the llk::Status form that
// OnModule takes.
const llk::Status kUnresolved = FromSigned(KtrStatusInvalidHandle);

// The payload is both input and output: callers pass a stack object and read its result fields as
// soon as this returns, so the request must be finished by then. Nothing in this helper ties the
// tag to the Payload type, so each caller has to pair them correctly, for example kTagRange with
// cRangePayload.
template <class Payload>
llk::Status Send(pProxy& proxy, uint32_t tag, Payload* payload) {
  return proxy.Request(kFeatureRequest, tag, payload, kCallerPriority);
}

// Reads one value whose storage size follows from its type, which is why no buffer size and no
// size pointer are passed on. The value pointer is untyped, so type must match what it points to:
// int64_t for KtrTypeInteger, double for KtrTypeFloat, KtrBool for KtrTypeBoolean. Callers check
// name and value for null first.
KtrStatus Get(KtrHandle handle, const char* name, uint32_t type, void* value) {
  return OnModule(handle, kUnresolved, [&](pProxy& proxy) {
    return proxy.GetFeature(name, type, value, 0, nullptr);
  });
}

// Carries values and commands alike. count is the byte size for integer, float, boolean and raw
// data; strings, enumeration names and commands pass 0. Both name and value are borrowed from the
// caller for the length of the request.
KtrStatus Set(KtrHandle handle, const char* name, uint32_t type, const void* value,
              uint32_t count) {
  return OnModule(handle, kUnresolved, [&](pProxy& proxy) {
    // The payload is filled by position, as are the others here, so reordering the fields of the
    // payload struct would silently shift arguments of compatible types.
    cSetPayload payload{name, type, value, count};
    return Send(proxy, kTagSet, &payload);
  });
}

// Fetches the features related to name; selected picks the relation, 0 for affected and 1 for
// selected. A null list is allowed when only the number is wanted.
KtrStatus List(KtrHandle handle, const char* name, uint8_t selected, KtrFeatureInfo* list,
               uint32_t listLength, uint32_t* pNumFound) {
  return OnModule(handle, kUnresolved, [&](pProxy& proxy) {
    // The element size travels with the list pointer, so the receiver can step through the
    // caller's array. It is the library's own sizeof, which RelatedList has already compared with
    // the caller's figure when a list was given.
    cListPayload payload{name, selected, list, sizeof(KtrFeatureInfo), listLength};
    const llk::Status status = Send(proxy, kTagList, &payload);
    // The count is copied out only on success, so after a failure this helper has left *pNumFound
    // as the caller had it. pNumFound may be null when a list was supplied.
    if (status == llk::kOk && pNumFound) *pNumFound = payload.count;
    return status;
  });
}

// Serves integer and float limits through untyped pointers; type tells the receiver whether they
// address int64_t or double. Either bound may be null, but the exports refuse a call where both
// are.
KtrStatus Range(KtrHandle handle, const char* name, uint32_t type, void* minimum, void* maximum) {
  return OnModule(handle, kUnresolved, [&](pProxy& proxy) {
    // The caller's own pointers go into the payload, so nothing is copied back afterwards. The
    // last two fields hold the name array and its length, which only the enumeration query fills.
    cRangePayload payload{name, type, minimum, maximum, nullptr, 0};
    return Send(proxy, kTagRange, &payload);
  });
}

// Answers the maximum length of a string and the length of a raw feature, told apart by type.
// pLength is written without a test, so callers must have refused null beforehand.
KtrStatus Length(KtrHandle handle, const char* name, uint32_t type, uint32_t* pLength) {
  return OnModule(handle, kUnresolved, [&](pProxy& proxy) {
    cLengthPayload payload{name, type, 0};
    const llk::Status status = Send(proxy, kTagLength, &payload);
    // The result is taken from the local payload only on success, so a failed query does not
    // overwrite the caller's variable with the initial 0.
    if (status == llk::kOk) *pLength = payload.length;
    return status;
  });
}

// The seven setters: refused inside an invalidation callback before anything
// else is looked at, then the name (and value) checks, then the set request.
KtrStatus Setter(cCallLogLines& log, KtrHandle handle, const char* name, bool hasValue,
                 uint32_t type, const void* value, uint32_t count) {
  // The order of the tests decides which error wins: inside an invalidation callback even a null
  // name yields KtrStatusCallNotAllowed, not KtrStatusNullPointer. hasValue is separate from value
  // because a command has no value and passes nullptr legitimately.
  KtrStatus status;
  if (InCallback(kInvalidationCallbackMarker)) {
    status = KtrStatusCallNotAllowed;
  } else if (!name || !hasValue) {
    status = KtrStatusNullPointer;
  } else {
    status = Set(handle, name, type, value, count);
  }
  // The log scope belongs to the calling export and arrives by reference, so the closing entry
  // goes to the export that was called. Setters have no outputs, hence the empty list.
  return Done(log, status, {});
}

}  // namespace
}  // namespace ktr

using ktr::cCallLogLines;
using ktr::LogValue;

// ---- lists and descriptions ----

namespace {

// KtrFeaturesList and its tree-ordered extension differ only in the order.
KtrStatus ListFeatures(const char* exportName, bool treeOrder, KtrHandle handle,
                       KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound,
                       uint32_t sizeofFeatureInfo) {
  cCallLogLines log(exportName);
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"pFeatureInfoList", LogValue::Pointer(pFeatureInfoList)},
                       {"listLength", LogValue::UInt32(listLength)},
                       {"pNumFound", LogValue::Pointer(pNumFound)},
                       {"sizeofFeatureInfo", LogValue::UInt32(sizeofFeatureInfo)}});
  KtrStatus status;
  if (pFeatureInfoList && sizeofFeatureInfo != sizeof(KtrFeatureInfo)) {
    status = KtrStatusSizeMismatch;
  } else if (!pFeatureInfoList && !pNumFound) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      return proxy.ListFeatures(pFeatureInfoList, sizeof(KtrFeatureInfo), listLength, pNumFound,
                                treeOrder);
    });
  }
  return ktr::Done(log, status, {{"pNumFound", LogValue::UInt32Ptr(pNumFound)}});
}

}  // namespace

extern "C" KTR_API KtrStatus KTR_CALL KtrFeaturesList(KtrHandle handle,
                                                      KtrFeatureInfo* pFeatureInfoList,
                                                      uint32_t listLength, uint32_t* pNumFound,
                                                      uint32_t sizeofFeatureInfo) try {
  return ListFeatures("KtrFeaturesList", false, handle, pFeatureInfoList, listLength, pNumFound,
                      sizeofFeatureInfo);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeaturesListInTreeOrder(KtrHandle handle,
                                                                 KtrFeatureInfo* pFeatureInfoList,
                                                                 uint32_t listLength,
                                                                 uint32_t* pNumFound,
                                                                 uint32_t sizeofFeatureInfo) try {
  return ListFeatures("KtrFeaturesListInTreeOrder", true, handle, pFeatureInfoList, listLength,
                      pNumFound, sizeofFeatureInfo);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrDescriptionGet(KtrHandle handle, char* buffer,
                                                        uint32_t bufferSize,
                                                        uint32_t* pSizeFilled) try {
  cCallLogLines log("KtrDescriptionGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"buffer", LogValue::Pointer(buffer)},
                       {"bufferSize", LogValue::UInt32(bufferSize)},
                       {"pSizeFilled", LogValue::Pointer(pSizeFilled)}});
  KtrStatus status;
  if (!buffer && !pSizeFilled) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cDescriptionPayload payload{buffer, buffer ? bufferSize : 0};
      const llk::Status sent = ktr::Send(proxy, ktr::kTagDescription, &payload);
      if ((sent == llk::kOk || sent == llk::kNameTooLong) && pSizeFilled) {
        *pSizeFilled = payload.size;
      }
      return sent;
    });
  }
  return ktr::Done(log, status, {{"pSizeFilled", LogValue::UInt32Ptr(pSizeFilled)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

namespace {

// Shared body of the two related-feature exports. exportName is what the log shows, so it must be
// the public name of the caller. It sits outside namespace ktr, which is why the helpers are
// qualified.
KtrStatus RelatedList(const char* exportName, uint8_t selected, KtrHandle handle, const char* name,
                      KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound,
                      uint32_t sizeofFeatureInfo) {
  cCallLogLines log(exportName);
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pFeatureInfoList", LogValue::Pointer(pFeatureInfoList)},
                       {"listLength", LogValue::UInt32(listLength)},
                       {"pNumFound", LogValue::Pointer(pNumFound)},
                       {"sizeofFeatureInfo", LogValue::UInt32(sizeofFeatureInfo)}});
  KtrStatus status;
  // The size test comes before the null tests, so a wrong size together with a null name reports
  // KtrStatusSizeMismatch. Keep the order, since callers can observe it.
  if (pFeatureInfoList && sizeofFeatureInfo != sizeof(KtrFeatureInfo)) {
    status = KtrStatusSizeMismatch;
  } else if ((!pFeatureInfoList && !pNumFound) || !name) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::List(handle, name, selected, pFeatureInfoList, listLength, pNumFound);
  }
  return ktr::Done(log, status, {{"pNumFound", LogValue::UInt32Ptr(pNumFound)}});
}

}  // namespace

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureListAffected(KtrHandle handle, const char* name,
                                                             KtrFeatureInfo* pFeatureInfoList,
                                                             uint32_t listLength,
                                                             uint32_t* pNumFound,
                                                             uint32_t sizeofFeatureInfo) try {
  return RelatedList("KtrFeatureListAffected", 0, handle, name, pFeatureInfoList, listLength,
                     pNumFound, sizeofFeatureInfo);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureListSelected(KtrHandle handle, const char* name,
                                                             KtrFeatureInfo* pFeatureInfoList,
                                                             uint32_t listLength,
                                                             uint32_t* pNumFound,
                                                             uint32_t sizeofFeatureInfo) try {
  return RelatedList("KtrFeatureListSelected", 1, handle, name, pFeatureInfoList, listLength,
                     pNumFound, sizeofFeatureInfo);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureInfoQuery(KtrHandle handle, const char* name,
                                                          KtrFeatureInfo* pFeatureInfo,
                                                          uint32_t sizeofFeatureInfo) try {
  cCallLogLines log("KtrFeatureInfoQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pFeatureInfo", LogValue::Pointer(pFeatureInfo)},
                       {"sizeofFeatureInfo", LogValue::UInt32(sizeofFeatureInfo)}});
  KtrStatus status;
  if (!name || !pFeatureInfo) {
    status = KtrStatusNullPointer;
  } else if (sizeofFeatureInfo != sizeof(KtrFeatureInfo)) {
    status = KtrStatusSizeMismatch;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cInfoPayload payload{name, pFeatureInfo, sizeof(KtrFeatureInfo)};
      return ktr::Send(proxy, ktr::kTagInfo, &payload);
    });
  }
  return ktr::Done(log, status, {{"pFeatureInfo", LogValue::Pointer(pFeatureInfo)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureAccessQuery(KtrHandle handle, const char* name,
                                                            KtrBool* pIsReadable,
                                                            KtrBool* pIsWriteable) try {
  cCallLogLines log("KtrFeatureAccessQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pIsReadable", LogValue::Pointer(pIsReadable)},
                       {"pIsWriteable", LogValue::Pointer(pIsWriteable)}});
  KtrStatus status;
  if (!name || (!pIsReadable && !pIsWriteable)) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cAccessPayload payload{name, 0, 0, 0, 0};
      const llk::Status result = ktr::Send(proxy, ktr::kTagAccess, &payload);
      if (result == llk::kOk) {
        if (pIsReadable) *pIsReadable = payload.readable;
        if (pIsWriteable) *pIsWriteable = payload.writable;
      }
      return result;
    });
  }
  return ktr::Done(log, status, {{"pIsReadable", LogValue::BoolPtr(pIsReadable)},
                                 {"pIsWriteable", LogValue::BoolPtr(pIsWriteable)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- integers ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureIntGet(KtrHandle handle, const char* name,
                                                       int64_t* pValue) try {
  cCallLogLines log("KtrFeatureIntGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pValue", LogValue::Pointer(pValue)}});
  const KtrStatus status =
      (!name || !pValue) ? KtrStatusNullPointer : ktr::Get(handle, name, KtrTypeInteger, pValue);
  return ktr::Done(log, status, {{"pValue", LogValue::Int64Ptr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureIntSet(KtrHandle handle, const char* name,
                                                       int64_t value) try {
  cCallLogLines log("KtrFeatureIntSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::Int64(value)}});
  return ktr::Setter(log, handle, name, true, KtrTypeInteger, &value, sizeof value);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureIntRangeQuery(KtrHandle handle, const char* name,
                                                              int64_t* pMin, int64_t* pMax) try {
  cCallLogLines log("KtrFeatureIntRangeQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pMin", LogValue::Pointer(pMin)},
                       {"pMax", LogValue::Pointer(pMax)}});
  const KtrStatus status = (!name || (!pMin && !pMax))
                               ? KtrStatusNullPointer
                               : ktr::Range(handle, name, KtrTypeInteger, pMin, pMax);
  return ktr::Done(log, status,
                   {{"pMin", LogValue::Int64Ptr(pMin)}, {"pMax", LogValue::Int64Ptr(pMax)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureIntIncrementQuery(KtrHandle handle,
                                                                  const char* name,
                                                                  int64_t* pValue) try {
  cCallLogLines log("KtrFeatureIntIncrementQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pValue", LogValue::Pointer(pValue)}});
  KtrStatus status;
  if (!name || !pValue) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cIncrementPayload payload{name, KtrTypeInteger, pValue, 0};
      const llk::Status result = ktr::Send(proxy, ktr::kTagIncrement, &payload);
      // Without an increment every integer is a step.
      if (result == llk::kOk && !payload.has) *pValue = 1;
      return result;
    });
  }
  return ktr::Done(log, status, {{"pValue", LogValue::Int64Ptr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- floats ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureFloatGet(KtrHandle handle, const char* name,
                                                         double* pValue) try {
  cCallLogLines log("KtrFeatureFloatGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pValue", LogValue::Pointer(pValue)}});
  const KtrStatus status =
      (!name || !pValue) ? KtrStatusNullPointer : ktr::Get(handle, name, KtrTypeFloat, pValue);
  return ktr::Done(log, status, {{"pValue", LogValue::DoublePtr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureFloatSet(KtrHandle handle, const char* name,
                                                         double value) try {
  cCallLogLines log("KtrFeatureFloatSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::Double(value)}});
  return ktr::Setter(log, handle, name, true, KtrTypeFloat, &value, sizeof value);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureFloatRangeQuery(KtrHandle handle,
                                                                const char* name, double* pMin,
                                                                double* pMax) try {
  cCallLogLines log("KtrFeatureFloatRangeQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pMin", LogValue::Pointer(pMin)},
                       {"pMax", LogValue::Pointer(pMax)}});
  const KtrStatus status = (!name || (!pMin && !pMax))
                               ? KtrStatusNullPointer
                               : ktr::Range(handle, name, KtrTypeFloat, pMin, pMax);
  return ktr::Done(log, status,
                   {{"pMin", LogValue::DoublePtr(pMin)}, {"pMax", LogValue::DoublePtr(pMax)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureFloatIncrementQuery(KtrHandle handle,
                                                                    const char* name,
                                                                    KtrBool* pHasIncrement,
                                                                    double* pValue) try {
  cCallLogLines log("KtrFeatureFloatIncrementQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pHasIncrement", LogValue::Pointer(pHasIncrement)},
                       {"pValue", LogValue::Pointer(pValue)}});
  KtrStatus status;
  if (!name || (!pHasIncrement && !pValue)) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::FromSigned(KtrStatusUnknownId), [&](ktr::pProxy& proxy) {
      ktr::cIncrementPayload payload{name, KtrTypeFloat, pValue, 0};
      const llk::Status result = ktr::Send(proxy, ktr::kTagIncrement, &payload);
      if (result == llk::kOk && pHasIncrement) *pHasIncrement = payload.has;
      return result;
    });
  }
  return ktr::Done(log, status, {{"pHasIncrement", LogValue::BoolPtr(pHasIncrement)},
                                 {"pValue", LogValue::DoublePtr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- enumerations ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumGet(KtrHandle handle, const char* name,
                                                        const char** pValue) try {
  cCallLogLines log("KtrFeatureEnumGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pValue", LogValue::Pointer(pValue)}});
  const KtrStatus status = (!name || !pValue)
                               ? KtrStatusNullPointer
                               : ktr::Get(handle, name, KtrTypeEnumeration, pValue);
  return ktr::Done(log, status, {{"pValue", LogValue::StringPtr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumSet(KtrHandle handle, const char* name,
                                                        const char* value) try {
  cCallLogLines log("KtrFeatureEnumSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::String(value)}});
  return ktr::Setter(log, handle, name, value != nullptr, KtrTypeEnumeration, value, 0);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumRangeQuery(KtrHandle handle,
                                                               const char* name,
                                                               const char** pNameArray,
                                                               uint32_t arrayLength,
                                                               uint32_t* pSizeFilled) try {
  cCallLogLines log("KtrFeatureEnumRangeQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pNameArray", LogValue::Pointer(pNameArray)},
                       {"arrayLength", LogValue::UInt32(arrayLength)},
                       {"pSizeFilled", LogValue::Pointer(pSizeFilled)}});
  KtrStatus status;
  if (!name || (!pNameArray && !pSizeFilled)) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cRangePayload payload{name, KtrTypeEnumeration, nullptr, nullptr, pNameArray,
                                 pNameArray ? arrayLength : 0};
      const llk::Status result = ktr::Send(proxy, ktr::kTagRange, &payload);
      if (result == llk::kOk && pSizeFilled) *pSizeFilled = payload.count;
      return result;
    });
  }
  return ktr::Done(log, status, {{"pSizeFilled", LogValue::UInt32Ptr(pSizeFilled)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumIsAvailable(KtrHandle handle,
                                                                const char* name,
                                                                const char* value,
                                                                KtrBool* pIsAvailable) try {
  cCallLogLines log("KtrFeatureEnumIsAvailable");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::String(value)},
                       {"pIsAvailable", LogValue::Pointer(pIsAvailable)}});
  KtrStatus status;
  if (!name || !value || !pIsAvailable) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cEnumEntryPayload payload{name, value, 0, nullptr, nullptr};
      const llk::Status result = ktr::Send(proxy, ktr::kTagEnumEntry, &payload);
      if (result == llk::kOk) *pIsAvailable = payload.available;
      return result;
    });
  }
  return ktr::Done(log, status, {{"pIsAvailable", LogValue::BoolPtr(pIsAvailable)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumAsInt(KtrHandle handle, const char* name,
                                                          const char* value, int64_t* pIntVal) try {
  cCallLogLines log("KtrFeatureEnumAsInt");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::String(value)},
                       {"pIntVal", LogValue::Pointer(pIntVal)}});
  KtrStatus status;
  if (!name || !value || !pIntVal) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cEnumEntryPayload payload{name, value, 0, pIntVal, nullptr};
      return ktr::Send(proxy, ktr::kTagEnumEntry, &payload);
    });
  }
  return ktr::Done(log, status, {{"pIntVal", LogValue::Int64Ptr(pIntVal)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumAsString(KtrHandle handle, const char* name,
                                                             int64_t intValue,
                                                             const char** pStringValue) try {
  cCallLogLines log("KtrFeatureEnumAsString");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"intValue", LogValue::Int64(intValue)},
                       {"pStringValue", LogValue::Pointer(pStringValue)}});
  KtrStatus status;
  if (!name || !pStringValue) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cEnumSymbolPayload payload{name, intValue, nullptr};
      const llk::Status result = ktr::Send(proxy, ktr::kTagEnumSymbol, &payload);
      if (result == llk::kOk) *pStringValue = payload.symbol;
      return result;
    });
  }
  return ktr::Done(log, status, {{"pStringValue", LogValue::StringPtr(pStringValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureEnumEntryGet(
    KtrHandle handle, const char* featureName, const char* entryName,
    KtrFeatureEnumEntry* pFeatureEnumEntry, uint32_t sizeofFeatureEnumEntry) try {
  cCallLogLines log("KtrFeatureEnumEntryGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"featureName", LogValue::String(featureName)},
                       {"entryName", LogValue::String(entryName)},
                       {"pFeatureEnumEntry", LogValue::Pointer(pFeatureEnumEntry)},
                       {"sizeofFeatureEnumEntry", LogValue::UInt32(sizeofFeatureEnumEntry)}});
  KtrStatus status;
  if (!featureName || !entryName || !pFeatureEnumEntry) {
    status = KtrStatusNullPointer;
  } else if (sizeofFeatureEnumEntry != sizeof(KtrFeatureEnumEntry)) {
    status = KtrStatusSizeMismatch;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cEnumEntryPayload payload{featureName, entryName, 0, nullptr, pFeatureEnumEntry};
      return ktr::Send(proxy, ktr::kTagEnumEntry, &payload);
    });
  }
  return ktr::Done(log, status, {{"pFeatureEnumEntry", LogValue::Pointer(pFeatureEnumEntry)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- strings ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureStringGet(KtrHandle handle, const char* name,
                                                          char* buffer, uint32_t bufferSize,
                                                          uint32_t* pSizeFilled) try {
  cCallLogLines log("KtrFeatureStringGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"buffer", LogValue::Pointer(buffer)},
                       {"bufferSize", LogValue::UInt32(bufferSize)},
                       {"pSizeFilled", LogValue::Pointer(pSizeFilled)}});
  KtrStatus status;
  if (!name || (!buffer && !pSizeFilled)) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      return proxy.GetFeature(name, KtrTypeString, buffer, bufferSize, pSizeFilled);
    });
  }
  const char* text = status >= 0 && buffer ? buffer : nullptr;
  return ktr::Done(log, status, {{"buffer", LogValue::String(text)},
                                 {"pSizeFilled", LogValue::UInt32Ptr(pSizeFilled)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureStringSet(KtrHandle handle, const char* name,
                                                          const char* value) try {
  cCallLogLines log("KtrFeatureStringSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::String(value)}});
  return ktr::Setter(log, handle, name, value != nullptr, KtrTypeString, value, 0);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureStringMaxlengthQuery(KtrHandle handle,
                                                                     const char* name,
                                                                     uint32_t* pMaxLength) try {
  cCallLogLines log("KtrFeatureStringMaxlengthQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pMaxLength", LogValue::Pointer(pMaxLength)}});
  const KtrStatus status = (!name || !pMaxLength)
                               ? KtrStatusNullPointer
                               : ktr::Length(handle, name, KtrTypeString, pMaxLength);
  return ktr::Done(log, status, {{"pMaxLength", LogValue::UInt32Ptr(pMaxLength)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- booleans and commands ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureBoolGet(KtrHandle handle, const char* name,
                                                        KtrBool* pValue) try {
  cCallLogLines log("KtrFeatureBoolGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pValue", LogValue::Pointer(pValue)}});
  const KtrStatus status =
      (!name || !pValue) ? KtrStatusNullPointer : ktr::Get(handle, name, KtrTypeBoolean, pValue);
  return ktr::Done(log, status, {{"pValue", LogValue::BoolPtr(pValue)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureBoolSet(KtrHandle handle, const char* name,
                                                        KtrBool value) try {
  cCallLogLines log("KtrFeatureBoolSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"value", LogValue::Bool(value)}});
  return ktr::Setter(log, handle, name, true, KtrTypeBoolean, &value, sizeof value);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureCommandRun(KtrHandle handle, const char* name) try {
  cCallLogLines log("KtrFeatureCommandRun");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)}, {"name", LogValue::String(name)}});
  return ktr::Setter(log, handle, name, true, KtrTypeCommand, nullptr, 0);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureCommandIsDone(KtrHandle handle, const char* name,
                                                              KtrBool* pIsDone) try {
  cCallLogLines log("KtrFeatureCommandIsDone");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pIsDone", LogValue::Pointer(pIsDone)}});
  const KtrStatus status =
      (!name || !pIsDone) ? KtrStatusNullPointer : ktr::Get(handle, name, KtrTypeCommand, pIsDone);
  return ktr::Done(log, status, {{"pIsDone", LogValue::BoolPtr(pIsDone)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- raw ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureRawGet(KtrHandle handle, const char* name,
                                                       void* pBuffer, uint32_t bufferSize,
                                                       uint32_t* pSizeFilled) try {
  cCallLogLines log("KtrFeatureRawGet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pBuffer", LogValue::Pointer(pBuffer)},
                       {"bufferSize", LogValue::UInt32(bufferSize)},
                       {"pSizeFilled", LogValue::Pointer(pSizeFilled)}});
  KtrStatus status;
  if (!name || !pBuffer || !pSizeFilled) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      return proxy.GetFeature(name, KtrTypeRaw, pBuffer, bufferSize, pSizeFilled);
    });
  }
  return ktr::Done(log, status, {{"pBuffer", LogValue::Pointer(pBuffer)},
                                 {"pSizeFilled", LogValue::UInt32Ptr(pSizeFilled)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureRawSet(KtrHandle handle, const char* name,
                                                       const void* pBuffer,
                                                       uint32_t bufferSize) try {
  cCallLogLines log("KtrFeatureRawSet");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pBuffer", LogValue::Pointer(pBuffer)},
                       {"bufferSize", LogValue::UInt32(bufferSize)}});
  return ktr::Setter(log, handle, name, pBuffer != nullptr, KtrTypeRaw, pBuffer, bufferSize);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureRawLengthQuery(KtrHandle handle, const char* name,
                                                               uint32_t* pLength) try {
  cCallLogLines log("KtrFeatureRawLengthQuery");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"pLength", LogValue::Pointer(pLength)}});
  const KtrStatus status =
      (!name || !pLength) ? KtrStatusNullPointer : ktr::Length(handle, name, KtrTypeRaw, pLength);
  return ktr::Done(log, status, {{"pLength", LogValue::UInt32Ptr(pLength)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

// ---- invalidation callbacks ----

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureInvalidationRegister(
    KtrHandle handle, const char* name, KtrInvalidationCallback callback, void* userContext) try {
  cCallLogLines log("KtrFeatureInvalidationRegister");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"callback", LogValue::Pointer(reinterpret_cast<const void*>(callback))},
                       {"userContext", LogValue::Pointer(userContext)}});
  KtrStatus status;
  if (!name || !callback) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cCallbackPayload payload{name, 1, callback, userContext};
      return ktr::Send(proxy, ktr::kTagCallback, &payload);
    });
  }
  return ktr::Done(log, status, {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

extern "C" KTR_API KtrStatus KTR_CALL KtrFeatureInvalidationUnregister(
    KtrHandle handle, const char* name, KtrInvalidationCallback callback) try {
  cCallLogLines log("KtrFeatureInvalidationUnregister");
  ktr::LogInputs(log, {{"handle", LogValue::Handle(handle)},
                       {"name", LogValue::String(name)},
                       {"callback", LogValue::Pointer(reinterpret_cast<const void*>(callback))}});
  KtrStatus status;
  if (!name || !callback) {
    status = KtrStatusNullPointer;
  } else {
    status = ktr::OnModule(handle, ktr::kUnresolved, [&](ktr::pProxy& proxy) {
      ktr::cCallbackPayload payload{name, 0, callback, nullptr};
      const llk::Status result = ktr::Send(proxy, ktr::kTagCallback, &payload);
      // The caller may free its context once this returns: no call of the
      // callback may still be running (except on this very thread).
      if (result == llk::kOk) {
        if (ktr::pActor* actor = proxy.GetActor()) actor->WaitForDeliveries(name, callback);
      }
      return result;
    });
  }
  return ktr::Done(log, status, {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
