/*
 * Interns texts into one process-wide table, so that equal texts share one pointer that stays
 * valid while the table grows. A lookup hashes its text before locking, takes the engine mutex
 * through cGuard and probes the slots; a new text is copied into a chunk before its slot is
 * filled. cHold keeps the mutex over many lookups, and a per-thread depth tells cGuard to leave it
 * alone.
 */
#include "gik/EngineState.h"

#include <new>

namespace gik {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kInitialSlots = 8192;  // power of two
}  // namespace

namespace {
// Counts cHold objects, not cGuard ones: a cGuard nested in another on the same thread would lock
// the non-recursive mutex twice.
thread_local int tHoldDepth = 0;
}  // namespace

cEngineState::cHold::cHold() {
  if (tHoldDepth++ == 0) Get().mutex_.lock();
}

cEngineState::cHold::~cHold() {
  if (--tHoldDepth == 0) Get().mutex_.unlock();
}

cEngineState::cGuard::cGuard(std::mutex& mutex) : mutex_(mutex), locked_(tHoldDepth == 0) {
  if (locked_) mutex_.lock();
}

cEngineState::cGuard::~cGuard() {
  if (locked_) mutex_.unlock();
}

cEngineState& cEngineState::Get() {
  static cEngineState state;
  return state;
}

cEngineState::cEngineState() {
  try {
    slots_.assign(kInitialSlots, cSlot{0, nullptr, 0});
    formulas_.reserve(16);
  } catch (const std::bad_alloc&) {
    initStatus_ = kNoMemory;
    return;
  }
  custom_ = Intern("Custom");
  if (!custom_) initStatus_ = kNoMemory;
}

cEngineState::~cEngineState() {
  for (auto& entry : formulas_) {
    if (entry.second) entry.second->Release();
  }
  formulas_.clear();
}

const char* cEngineState::Store(std::string_view text) {
  const size_t need = text.size() + 1;
  if (need > left_) {
    // With 64 KiB chunks the limit is 16384 bytes: a 20000-character text that does not fit the
    // current chunk gets its own of 20001 bytes, while a 100-character one starts a new shared
    // chunk and gives up the old tail.
    const size_t size = need > kChunkSize / 4 ? need : kChunkSize;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[size]);
    if (!chunk) return nullptr;
    try {
      chunks_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    char* fresh = chunks_.back().get();
    if (size != kChunkSize) {
      // An oversized text gets a chunk of its own; keep filling the current one.
      std::memcpy(fresh, text.data(), text.size());
      fresh[text.size()] = '\0';
      return fresh;
    }
    cursor_ = fresh;
    left_ = size;
  }
  char* copy = cursor_;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  cursor_ += need;
  left_ -= need;
  return copy;
}

bool cEngineState::Grow() {
  std::vector<cSlot> bigger;
  try {
    bigger.assign(slots_.size() * 2, cSlot{0, nullptr, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t mask = bigger.size() - 1;
  // Entries are distinct already, so the stored hash alone finds the new place; the text pointers
  // handed out earlier do not change.
  for (const cSlot& slot : slots_) {
    if (!slot.text) continue;
    size_t i = size_t(slot.hash) & mask;
    while (bigger[i].text) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
  return true;
}

const char* cEngineState::InternLocked(std::string_view text, uint64_t hash) {
  size_t mask = slots_.size() - 1;
  size_t i = size_t(hash) & mask;
  for (;;) {
    const cSlot& slot = slots_[i];
    if (!slot.text) break;
    if (slot.hash == hash && slot.length == text.size() &&
        std::memcmp(slot.text, text.data(), text.size()) == 0) {
      return slot.text;
    }
    i = (i + 1) & mask;
  }
  // Keeps the table at most half full, so every probe meets a free slot and ends. With 8192 slots,
  // the 4097th text doubles it to 16384.
  if ((count_ + 1) * 2 > slots_.size()) {
    if (!Grow()) return nullptr;
    mask = slots_.size() - 1;
    // The mask has changed, so the free slot found before growing no longer applies.
    i = size_t(hash) & mask;
    while (slots_[i].text) i = (i + 1) & mask;
  }
  const char* copy = Store(text);
  if (!copy) return nullptr;
  // Filled last, so a failed copy leaves the slot free and the count unchanged.
  slots_[i] = cSlot{hash, copy, text.size()};
  ++count_;
  return copy;
}

const char* cEngineState::Intern(std::string_view text) {
  const uint64_t hash = HashText(text);
  cGuard guard(mutex_);
  return InternLocked(text, hash);
}

const char* cEngineState::FindInterned(std::string_view text) {
  const uint64_t hash = HashText(text);
  cGuard guard(mutex_);
  const size_t mask = slots_.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const cSlot& slot = slots_[i];
    if (!slot.text) return nullptr;
    if (slot.hash == hash && slot.length == text.size() &&
        std::memcmp(slot.text, text.data(), text.size()) == 0) {
      return slot.text;
    }
  }
}

}  // namespace gik
