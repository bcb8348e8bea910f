// Result codes of the feature engine. They extend the kernel numbering: the
// codes below 100 that the engine shares with the kernel are the kernel's own
// constants, the engine-only ones start at 101.
#pragma once
#include "llk/core/Status.h"

namespace gik {

using Status = llk::Status;

using llk::kOk;           // 0 success
using llk::kNoMemory;     // 2 allocation failed; also a formula that does not parse
using llk::kNotSupported; // 8 the node kind has no such operation
using llk::kNameTooLong;  // 18 a generated or prefixed name could not be formed

// Plain constants (not an enum) so that they mix with the kernel's codes in
// one expression.
inline constexpr Status kRewriteFailed = 4;     // a document could not be rewritten
inline constexpr Status kMissingOperand = 5;    // empty value slot, node not found, null argument
inline constexpr Status kNoValue = 7;           // a formula or command produced no value
inline constexpr Status kNoRoom = 9;            // a list is full, or a text does not fit its register
inline constexpr Status kValueRefused = 15;     // out of range, off the increment, no such entry
inline constexpr Status kMalformed = 101;       // missing or unknown element, attribute or text
inline constexpr Status kUnknownNode = 102;     // a reference names a node that does not exist
inline constexpr Status kNoArguments = 103;     // a function expression without arguments
inline constexpr Status kBadLiteral = 104;      // unreadable or disallowed literal, entry without name
inline constexpr Status kNoRange = 105;         // no range or increment; value without text for a string
inline constexpr Status kAccessDenied = 106;    // not readable, not writable, locked or not available

// Access bits of a node's flag word (also the access mode bits).
enum : uint32_t {
  kAccessRead = 1u << 0,
  kAccessWrite = 1u << 1,
  kAccessReadWrite = kAccessRead | kAccessWrite,
};

// Kinds of a change notification.
enum : uint32_t {
  kNotifyValueChanged = 1,  // a value changed: drop what depends on it
  kNotifyMemoryWritten = 2, // device memory was written at an address
};

// Kind-code mask the engine broadcasts memory writes with.
constexpr uint32_t kBroadcastMask = 0x10000100u;

}  // namespace gik
