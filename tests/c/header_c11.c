/* Compiled as strict C11: the public header's layout checks run here too, and
 * the version query answers through the shared library. */
#include "KeltraC.h"

#include <stdio.h>

static int failures = 0;

static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  KtrVersionInfo info = {0, 0, 0};
  expect(KtrVersionQuery(NULL, 11) == KtrStatusSizeMismatch, "size 11, null pointer gives -8");
  expect(KtrVersionQuery(&info, 13) == KtrStatusSizeMismatch, "size 13 gives -8");
  expect(KtrVersionQuery(NULL, sizeof info) == KtrStatusNullPointer, "null pointer gives -7");
  expect(KtrVersionQuery(&info, sizeof info) == KtrStatusOk, "version query succeeds");
  expect(info.major == 1 && info.minor == 8 && info.patch == 3, "version is 1.8.3");
  if (failures == 0) printf("1 passed, 0 failed\n");
  return failures == 0 ? 0 : 1;
}
