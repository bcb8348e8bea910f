// A unit of work handed to a worker thread, which runs it once and destroys it.
#pragma once

namespace llk {

class Runable {
 public:
  virtual ~Runable() = default;
  virtual void Run() = 0;
};

}  // namespace llk
