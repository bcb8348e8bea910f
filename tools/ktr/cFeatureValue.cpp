/*
 * Converts between the module's typed feature values and text, in both directions. ReadFeature
 * switches on the data type, calls the matching getter and returns status and text together, so a
 * failed read is reported without an exception. WriteFeature looks the type up through
 * DescribeFeature, parses the text, calls the setter and hands the status to CheckWrite, which
 * throws cToolError with a reason. The list functions ask for a count first and then fetch into a
 * buffer of that size, and cope with a count that differs the second time.
 */
#include "cFeatureValue.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "NumberText.h"
#include "StatusText.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// Asks for the size with a null buffer, then fetches. A failure other than truncation is returned
// at once with empty text.
cFeatureReading ReadString(KtrHandle module, const char* name) {
  cFeatureReading r;
  uint32_t needed = 0;
  r.status = KtrFeatureStringGet(module, name, nullptr, 0, &needed);
  if (r.status != KtrStatusOk) return r;
  // The value may grow between the two calls; try again with room to spare.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The spare room absorbs growth between the calls, and a truncated attempt doubles the size: a
    // first size of 10 gives buffers of 75, 215 and 495 bytes.
    std::vector<char> buffer(needed + 64 + 1);
    r.status = KtrFeatureStringGet(module, name, buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr);
    if (r.status == KtrStatusOk) {
      // Assigned as a C string, so the text ends at the first NUL and the unused rest of the
      // buffer stays out.
      r.text = buffer.data();
      return r;
    }
    if (r.status != KtrStatusTruncated) return r;
    needed = static_cast<uint32_t>(buffer.size() * 2);
  }
  // Reached after three truncated attempts: the status is still KtrStatusTruncated and the text is
  // empty.
  return r;
}

// Being noreturn matters to WriteFeature: code after a refusal can rely on its value having been
// parsed.
[[noreturn]] void Refuse(const std::string& name, const std::string& text, const std::string& reason) {
  throw cToolError(name + "=" + text + ": " + reason);
}

// Returns if the write succeeded and throws otherwise. It starts from the general status text and,
// for a rejected value, asks the module what would have been accepted. Those extra queries may
// fail too, in which case the general text stays.
void CheckWrite(KtrStatus status, KtrHandle module, const std::string& name, const std::string& text,
                KtrFeatureDataType type) {
  if (status == KtrStatusOk) return;
  // A command takes no value: "NAME=" or "NAME=run" is still the command.
  if (type == KtrTypeCommand) throw cToolError(name + ": " + FeatureStatusText(status, true));
  std::string reason = FeatureStatusText(status, true);
  if (status == KtrStatusValueRejected && type == KtrTypeInteger) {
    int64_t min = 0, max = 0, inc = 1;
    // Both queries must succeed, or the message would show a half-known range. An increment of 1
    // is left out, since it restricts nothing.
    if (KtrFeatureIntRangeQuery(module, name.c_str(), &min, &max) == KtrStatusOk &&
        KtrFeatureIntIncrementQuery(module, name.c_str(), &inc) == KtrStatusOk)
      reason = "value not accepted (range " + std::to_string(min) + " to " + std::to_string(max) +
               (inc > 1 ? ", increment " + std::to_string(inc) : "") + ")";
  } else if (status == KtrStatusValueRejected && type == KtrTypeFloat) {
    double min = 0, max = 0;
    if (KtrFeatureFloatRangeQuery(module, name.c_str(), &min, &max) == KtrStatusOk)
      reason = "value not accepted (range " + FloatText(min) + " to " + FloatText(max) + ")";
  } else if (status == KtrStatusValueRejected && type == KtrTypeEnumeration) {
    // The entries are queried after the rejection, so the list reflects what is available at that
    // moment.
    const std::string list = Joined(AvailableEntries(module, name.c_str()));
    reason = "no such entry available now" + (list.empty() ? std::string() : " (available: " + list + ")");
  } else if (status == KtrStatusValueRejected && type == KtrTypeString) {
    // The register holds the text and its NUL.
    uint32_t bytes = 0;
    // With a maximum of 16 bytes including the NUL, a text of 15 bytes fits and one of 16 is too
    // long. If the length is not the cause, the general reason is kept.
    if (KtrFeatureStringMaxlengthQuery(module, name.c_str(), &bytes) == KtrStatusOk && bytes > 0 &&
        text.size() >= bytes) {
      // The limit is in bytes. It equals a number of characters only when all of them are ASCII,
      // so the unit in the message depends on the text.
      const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
      reason = "too long (at most " + std::to_string(bytes - 1) + (ascii ? " characters)" : " bytes of UTF-8)");
    }
  }
  Refuse(name, text, reason);
}

}  // namespace

// The first call gets the count, the second the symbol pointers, which are copied into strings
// before returning. Failure and an empty enumeration look the same to the caller.
std::vector<std::string> AvailableEntries(KtrHandle module, const char* name) {
  uint32_t count = 0;
  if (KtrFeatureEnumRangeQuery(module, name, nullptr, 0, &count) != KtrStatusOk || count == 0) return {};
  std::vector<const char*> symbols(count);
  uint32_t filled = 0;
  if (KtrFeatureEnumRangeQuery(module, name, symbols.data(), count, &filled) != KtrStatusOk) return {};
  std::vector<std::string> out;
  // Bounded by both counts, so a second answer larger than the first cannot read past the array.
  for (uint32_t i = 0; i < filled && i < count; ++i) out.emplace_back(symbols[i] ? symbols[i] : "");
  return out;
}

// The result is the status of the last call. Unless that is KtrStatusOk, *features is left empty,
// so a caller never sees a partly filled list.
KtrStatus ListFeatures(KtrHandle module, std::vector<KtrFeatureInfo>* features, bool treeOrder) {
  const auto list = treeOrder ? KtrFeaturesListInTreeOrder : KtrFeaturesList;
  features->clear();
  // A module may list more features by the second call: ask again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t count = 0;
    KtrStatus status = list(module, nullptr, 0, &count, sizeof(KtrFeatureInfo));
    // No features is a success with an empty list, and the second call is skipped.
    if (status != KtrStatusOk || count == 0) return status;
    features->resize(count);
    status = list(module, features->data(), count, &count, sizeof(KtrFeatureInfo));
    // Shrinks to what was delivered if the list got shorter, and clears it on failure before a
    // possible retry.
    features->resize(status == KtrStatusOk ? std::min<size_t>(count, features->size()) : 0);
    if (status != KtrStatusTruncated) return status;
  }
  return KtrStatusTruncated;
}

// Makes one attempt, without the retry of ListFeatures: if the list grows between the two calls
// and the second fails, the result is empty.
std::vector<KtrFeatureInfo> RelatedFeatures(KtrHandle module, const char* name, bool selected) {
  const auto call = selected ? KtrFeatureListSelected : KtrFeatureListAffected;
  uint32_t count = 0;
  if (call(module, name, nullptr, 0, &count, sizeof(KtrFeatureInfo)) != KtrStatusOk || !count) return {};
  std::vector<KtrFeatureInfo> list(count);
  if (call(module, name, list.data(), count, &count, sizeof(KtrFeatureInfo)) != KtrStatusOk) return {};
  list.resize(std::min<size_t>(count, list.size()));
  return list;
}

const char* TypeText(KtrFeatureDataType type) {
  switch (type) {
    case KtrTypeInteger: return "Integer";
    case KtrTypeFloat: return "Float";
    case KtrTypeEnumeration: return "Enumeration";
    case KtrTypeString: return "String";
    case KtrTypeBoolean: return "Boolean";
    case KtrTypeCommand: return "Command";
    case KtrTypeRaw: return "Raw";
    default: return "Unknown";
  }
}

// Tests the two flag bits independently; a feature with neither is "NA".
const char* AccessText(uint32_t flags) {
  const bool r = flags & KtrFeatureFlagReadable, w = flags & KtrFeatureFlagWritable;
  return r && w ? "RW" : r ? "RO" : w ? "WO" : "NA";
}

cFeatureReading ReadFeature(KtrHandle module, const KtrFeatureInfo& info) {
  return ReadFeature(module, info.name, info.dataType, info.representation);
}

// Text is set only after a successful get, so it stays empty on failure. The type must be the
// feature's own, since it alone decides which getter is called.
cFeatureReading ReadFeature(KtrHandle module, const char* name, KtrFeatureDataType type,
                            const char* representation) {
  cFeatureReading r;
  switch (type) {
    case KtrTypeInteger: {
      int64_t v = 0;
      r.status = KtrFeatureIntGet(module, name, &v);
      if (r.status == KtrStatusOk) {
        const std::string_view how = representation ? representation : "";
        // The raw number is kept beside the text, so a caller can still output it when the
        // representation turns the text into something like a dotted address.
        r.integer = v;
        r.represented = IsTextRepresentation(how);
        r.text = IntegerText(v, how);
      }
      break;
    }
    case KtrTypeFloat: {
      double v = 0;
      r.status = KtrFeatureFloatGet(module, name, &v);
      if (r.status == KtrStatusOk) r.text = FloatText(v);
      break;
    }
    case KtrTypeEnumeration: {
      const char* v = nullptr;
      r.status = KtrFeatureEnumGet(module, name, &v);
      if (r.status == KtrStatusOk) r.text = v ? v : "";
      break;
    }
    case KtrTypeString:
      return ReadString(module, name);
    case KtrTypeBoolean: {
      KtrBool v = KtrBoolFalse;
      r.status = KtrFeatureBoolGet(module, name, &v);
      if (r.status == KtrStatusOk) r.text = v ? "true" : "false";
      break;
    }
    case KtrTypeCommand: {
      KtrBool done = KtrBoolTrue;
      r.status = KtrFeatureCommandIsDone(module, name, &done);
      if (r.status == KtrStatusOk) r.text = done ? "done" : "running";
      break;
    }
    case KtrTypeRaw: {
      uint32_t length = 0;
      r.status = KtrFeatureRawLengthQuery(module, name, &length);
      if (r.status != KtrStatusOk) break;
      std::vector<uint8_t> bytes(length);
      uint32_t filled = 0;
      // A length of zero is a valid empty value: the get is skipped, as there is no buffer to
      // fill, and the text comes from zero bytes.
      r.status = length ? KtrFeatureRawGet(module, name, bytes.data(), length, &filled) : KtrStatusOk;
      if (r.status == KtrStatusOk) {
        r.text = HexBytesText(bytes.data(), std::min(filled, length));
      }
      break;
    }
    default:
      r.status = KtrStatusTypeMismatch;
      break;
  }
  return r;
}

// Turns a failed lookup into an exception, so code after it can use the record without checking a
// status.
KtrFeatureInfo DescribeFeature(KtrHandle module, const std::string& name) {
  KtrFeatureInfo info{};
  const KtrStatus status = KtrFeatureInfoQuery(module, name.c_str(), &info, sizeof info);
  if (status != KtrStatusOk) throw cToolError(name + ": " + FeatureStatusText(status, false));
  return info;
}

// The type comes from the module, not from the caller. Text that does not parse is refused before
// any setter is called, so the feature keeps its value.
void WriteFeature(KtrHandle module, const std::string& name, const std::string& text) {
  const KtrFeatureInfo info = DescribeFeature(module, name);
  const char* n = name.c_str();
  switch (info.dataType) {
    case KtrTypeInteger: {
      int64_t v = 0;
      bool outOfRange = false;
      if (!ParseIntegerText(text, &v, &outOfRange))
        Refuse(name, text, outOfRange ? "beyond the 64-bit integer range" : "not an integer");
      CheckWrite(KtrFeatureIntSet(module, n, v), module, name, text, info.dataType);
      return;
    }
    case KtrTypeFloat: {
      double v = 0;
      if (!ParseFloat(text, &v)) Refuse(name, text, "not a number");
      CheckWrite(KtrFeatureFloatSet(module, n, v), module, name, text, info.dataType);
      return;
    }
    case KtrTypeEnumeration:
      CheckWrite(KtrFeatureEnumSet(module, n, text.c_str()), module, name, text, info.dataType);
      return;
    case KtrTypeString:
      CheckWrite(KtrFeatureStringSet(module, n, text.c_str()), module, name, text, info.dataType);
      return;
    case KtrTypeBoolean: {
      const char* t = text.c_str();
      // Left unset on purpose: the last branch below throws, so each path that reaches the setter
      // has assigned it.
      KtrBool v;
      if (!strcasecmp(t, "true") || !strcasecmp(t, "1") || !strcasecmp(t, "on") || !strcasecmp(t, "yes"))
        v = KtrBoolTrue;
      else if (!strcasecmp(t, "false") || !strcasecmp(t, "0") || !strcasecmp(t, "off") || !strcasecmp(t, "no"))
        v = KtrBoolFalse;
      else
        Refuse(name, text, "not a boolean (true or false)");
      CheckWrite(KtrFeatureBoolSet(module, n, v), module, name, text, info.dataType);
      return;
    }
    case KtrTypeCommand:
      CheckWrite(KtrFeatureCommandRun(module, n), module, name, text, info.dataType);
      return;
    case KtrTypeRaw: {
      // The prefix is optional and must be lower case here: "0x0aff" and "0aff" both give the
      // bytes 10 and 255.
      std::string hex = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
      std::vector<uint8_t> bytes;
      // Two digits make one byte, so an odd count is refused rather than padded. Empty text is
      // refused too, so a zero-length write cannot be made this way.
      if (hex.empty() || hex.size() % 2) Refuse(name, text, "not a hex byte string");
      for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) Refuse(name, text, "not a hex byte string");
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      // Runs after the whole string has been decoded; a bad digit near the end therefore writes
      // nothing at all.
      CheckWrite(KtrFeatureRawSet(module, n, bytes.data(), static_cast<uint32_t>(bytes.size())), module, name, text,
                 info.dataType);
      return;
    }
    default:
      Refuse(name, text, "the feature's data type cannot be written");
  }
}

}  // namespace ktrtool
