// The engine's process-wide state: the string cache, the slot of the formula
// cache and the engine mutex that guards both, and the initialisation status.
// Built on first use (the library's static initialisation touches it) and
// destroyed at unload.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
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

// Hash and equality of the formula cache, which is looked up by a view of
// the formula text (no copy on a hit).
struct cTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return size_t(HashText(text)); }
};
using FormulaMap = std::unordered_map<std::string, llk::pObject*, cTextHash, std::equal_to<>>;

class cEngineState {
 public:
  static cEngineState& Get();

  // Non-zero when the state could not be built; runtimes then fail to be
  // created.
  Status InitStatus() const { return initStatus_; }

  // Guards the string cache, the formula cache and the formula parser.
  std::mutex& Mutex() { return mutex_; }

  // Holds the engine mutex on this thread across a run of lookups (the load
  // of one node), so that each lookup inside does not lock again. Nests.
  class cHold {
   public:
    cHold();
    ~cHold();
    cHold(const cHold&) = delete;
    cHold& operator=(const cHold&) = delete;
  };
  // Locks the engine mutex for one lookup unless this thread holds it.
  class cGuard {
   public:
    explicit cGuard(std::mutex& mutex);
    ~cGuard();
    cGuard(const cGuard&) = delete;
    cGuard& operator=(const cGuard&) = delete;

   private:
    std::mutex& mutex_;
    bool locked_;
  };

  // Interned copy of the text, shared by every runtime for the life of the
  // process; null only when memory ran out. Takes the mutex.
  const char* Intern(std::string_view text);
  // The interned copy when the text was interned before, else null.
  const char* FindInterned(std::string_view text);
  // "Custom", the name space of nodes that name none.
  const char* CustomNameSpace() const { return custom_; }

  // Formula text -> parsed expression tree (retained by the cache). Callers
  // hold Mutex() while they look up or insert.
  FormulaMap& FormulaCache() { return formulas_; }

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
  FormulaMap formulas_;
};

}  // namespace gik
