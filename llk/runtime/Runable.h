// A unit of work handed to a worker thread, which runs it once and then
// disposes of it (also when it is dropped unrun).
#pragma once

namespace llk {

class Runable {
 public:
  virtual ~Runable() = default;
  virtual void Run() = 0;
  // The worker is done with the item. Items that live elsewhere (pooled or
  // reference-counted) override it instead of being deleted.
  virtual void Dispose() { delete this; }
};

}  // namespace llk
