/* The demo: loads the library and reports what it finds. */
#include <stdio.h>

#include "KeltraC.h"

int main(void) {
  KtrVersionInfo version;
  KtrStatus status = KtrVersionQuery(&version, sizeof version);
  if (status != KtrStatusOk) {
    fprintf(stderr, "KtrVersionQuery failed: %d\n", (int)status);
    return 1;
  }
  printf("KeltraC %u.%u.%u\n", version.major, version.minor, version.patch);
  return 0;
}
