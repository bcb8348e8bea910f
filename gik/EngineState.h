// The engine's process-wide state: the string cache, the slot of the formula
// cache and the engine mutex that guards both, and the initialisation status.
// Built on first use (the library's static initialisation touches it) and
// destroyed at unload.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gik/EngineStatus.h"
#include "llk/core/pObject.h"

namespace gik {

// A fast, well-mixing 64-bit hash of a text (8 bytes per step). Used for the
// engine's name tables, where most keys are short identifiers.
inline uint64_t HashText(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(n) * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    uint64_t k;
    std::memcpy(&k, p, 8);
    h = (h ^ k) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  uint64_t k = 0;
  if (n) std::memcpy(&k, p, n);
  h = (h ^ k) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 32;
  return h;
}

class cEngineState {
 public:
  static cEngineState& Get();

  // Non-zero when the state could not be built; runtimes then fail to be
  // created.
  Status InitStatus() const { return initStatus_; }

  // Guards the string cache, the formula cache and the formula parser.
  std::mutex& Mutex() { return mutex_; }

  // Interned copy of the text, shared by every runtime for the life of the
  // process; null only when memory ran out. Takes the mutex.
  const char* Intern(std::string_view text);
  // The interned copy when the text was interned before, else null.
  const char* FindInterned(std::string_view text);
  // "Custom", the name space of nodes that name none.
  const char* CustomNameSpace() const { return custom_; }

  // Formula text -> parsed expression tree (retained by the cache). Callers
  // hold Mutex() while they look up or insert.
  std::unordered_map<std::string, llk::pObject*>& FormulaCache() { return formulas_; }

  cEngineState(const cEngineState&) = delete;
  cEngineState& operator=(const cEngineState&) = delete;

 private:
  cEngineState();
  ~cEngineState();

  // Open-addressing table of interned texts; the bytes live in chunks that
  // are never moved or freed before the process ends.
  struct cSlot {
    uint64_t hash;
    const char* text;  // null: free
    size_t length;
  };
  const char* InternLocked(std::string_view text, uint64_t hash);
  const char* Store(std::string_view text);
  bool Grow();

  Status initStatus_ = kOk;
  std::mutex mutex_;
  std::vector<cSlot> slots_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* cursor_ = nullptr;
  size_t left_ = 0;
  const char* custom_ = nullptr;
  std::unordered_map<std::string, llk::pObject*> formulas_;
};

}  // namespace gik
