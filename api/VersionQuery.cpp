#include "KeltraC.h"

// Answers at any time: no start-up gate, no pool, no status mapping.
extern "C" KTR_API KtrStatus KTR_CALL KtrVersionQuery(KtrVersionInfo* pVersionInfo,
                                                      uint32_t sizeofVersionInfo) {
  if (sizeofVersionInfo != sizeof(KtrVersionInfo)) return KtrStatusSizeMismatch;
  if (!pVersionInfo) return KtrStatusNullPointer;
  pVersionInfo->major = 1;
  pVersionInfo->minor = 8;
  pVersionInfo->patch = 3;
  return KtrStatusOk;
}
