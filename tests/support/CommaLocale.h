// A process-wide locale whose decimal separator is a comma, as a GUI toolkit
// sets at start-up, for tests that numbers are read and written the same in
// every locale. The build generates "de_DE.UTF-8" into KTR_TEST_LOCALE_DIR
// when the system has none; a machine without locale sources skips.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace ktr::test {

class cCommaLocale {
 public:
  cCommaLocale() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    saved_ = before != nullptr ? before : "C";
    for (int pass = 0; pass < 2 && !active_; ++pass) {
#ifdef KTR_TEST_LOCALE_DIR
      if (pass == 1) setenv("LOCPATH", KTR_TEST_LOCALE_DIR, 1);
#else
      if (pass == 1) break;
#endif
      for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
          active_ = std::localeconv()->decimal_point[0] == ',';
          if (active_) break;
        }
      }
    }
    if (!active_) Restore();
  }
  ~cCommaLocale() { Restore(); }
  cCommaLocale(const cCommaLocale&) = delete;
  cCommaLocale& operator=(const cCommaLocale&) = delete;

  bool Active() const { return active_; }

 private:
  void Restore() { std::setlocale(LC_ALL, saved_.c_str()); }

  std::string saved_;
  bool active_ = false;
};

}  // namespace ktr::test

// Opens a comma locale for the rest of the scope, or skips the test.
#define KTR_USE_COMMA_LOCALE(var)                                          \
  ::ktr::test::cCommaLocale var;                                           \
  if (!var.Active()) GTEST_SKIP() << "no locale with a decimal comma here"
