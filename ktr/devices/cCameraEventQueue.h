// The camera's producer events that wait to be handled, oldest first: each
// camera event with its own id, stamp and frame id, each feature notice of
// the device or stream module with its feature's name. Every event is kept,
// so that its callbacks are called once for it and read its values.
//
// The queue holds a fixed number of entries, set when the camera opens. A
// new event that finds it full pushes out the oldest waiting one; Push says
// so and the drops are counted.
//
// Touched only on the camera actor's turns.
#pragma once
#include <cstdint>
#include <memory>

namespace llk {
class cString;
class cXMLBundle;
}  // namespace llk

namespace ktr {

class cCameraEventQueue {
 public:
  static constexpr uint32_t kDefaultLength = 1024;
  static constexpr uint32_t kMinimumLength = 16;
  static constexpr uint32_t kMaximumLength = 65536;
  static constexpr const char* kLengthKey = "Settings/Camera/EventQueueLength";

  struct cEntry {
    // The camera actor's subscription id the event came on.
    uint64_t source = 0;
    // A feature notice: the feature's name (interned, lives as long as the
    // library's string cache).
    const llk::cString* name = nullptr;
    // A camera event: its values.
    uint64_t stamp = 0;
    uint16_t id = 0;
    uint16_t frame = 0;
  };

  // The configured length held within the bounds; the default without a
  // document or key.
  static uint32_t LengthFrom(const llk::cXMLBundle* configuration);

  // False when memory runs out.
  bool Init(uint32_t length);

  // Appends the entry; a full queue drops its oldest entry first, counts it
  // and answers true.
  bool Push(const cEntry& entry);
  // The oldest entry, removed; false when empty.
  bool Pop(cEntry* entry);
  // Forgets the waiting entries without counting them.
  void Clear();

  uint32_t Count() const { return count_; }
  uint32_t Length() const { return length_; }
  // Entries dropped by Push so far.
  uint64_t Lost() const { return lost_; }

 private:
  std::unique_ptr<cEntry[]> ring_;
  uint32_t length_ = 0;
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint64_t lost_ = 0;
};

}  // namespace ktr
