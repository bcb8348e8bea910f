// Small objects shared by the container tests.
#pragma once
#include <vector>

#include "llk/core/pObject.h"

namespace ktr_test {

// An object with a number, recording its destruction in an optional log.
class Item : public llk::pObject {
 public:
  llk::Status Init(int value, std::vector<int>* destroyed = nullptr) {
    value_ = value;
    destroyed_ = destroyed;
    return llk::kOk;
  }
  ~Item() override {
    if (destroyed_) destroyed_->push_back(value_);
  }
  int value() const { return value_; }

 private:
  int value_ = 0;
  std::vector<int>* destroyed_ = nullptr;
};

inline Item* MakeItem(int value, std::vector<int>* destroyed = nullptr) {
  return llk::CreateAutoreleased<Item>(value, destroyed);
}

inline int ValueOf(llk::pObject* object) {
  return object ? static_cast<Item*>(object)->value() : -1;
}

}  // namespace ktr_test
