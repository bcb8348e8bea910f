/* Compiled as strict C11: the public header's layout checks run here too, and
 * the version query answers through the shared library. The feature exports'
 * prototypes are checked at compile time only (the operands of _Generic are
 * not evaluated, so nothing here links against them). */
#include "KeltraC.h"

#include <stdio.h>

/* _Generic compares the type of the function's address with the expected pointer type and yields 1
   only on a match, so any difference in result, parameters or calling convention the compiler
   tracks stops the build. The commas inside a signature do no harm, because its parentheses keep
   it a single macro argument. */
#define EXPECT_SIGNATURE(function, type) \
  _Static_assert(_Generic(&function, type: 1, default: 0), #function " has its documented prototype")

/* The callback is a type and not a function, so there is no address to take. Casting 0 to it gives
   an expression of that type for _Generic to examine. */
_Static_assert(_Generic((KtrInvalidationCallback)0,
                        void (KTR_CALL*)(KtrHandle, const char*, void*): 1, default: 0),
               "KtrInvalidationCallback has its documented prototype");
/* Each line repeats the signature by hand instead of deriving it from the header, so a change to a
   prototype has to be made here as well before this file compiles again. */
EXPECT_SIGNATURE(KtrFeaturesList, KtrStatus (KTR_CALL*)(KtrHandle, KtrFeatureInfo*, uint32_t, uint32_t*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureInfoQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrFeatureInfo*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureListAffected, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrFeatureInfo*, uint32_t, uint32_t*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureListSelected, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrFeatureInfo*, uint32_t, uint32_t*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureAccessQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrBool*, KtrBool*));
EXPECT_SIGNATURE(KtrFeatureIntGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, int64_t*));
EXPECT_SIGNATURE(KtrFeatureIntSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, int64_t));
EXPECT_SIGNATURE(KtrFeatureIntRangeQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, int64_t*, int64_t*));
EXPECT_SIGNATURE(KtrFeatureIntIncrementQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, int64_t*));
EXPECT_SIGNATURE(KtrFeatureFloatGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, double*));
EXPECT_SIGNATURE(KtrFeatureFloatSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, double));
EXPECT_SIGNATURE(KtrFeatureFloatRangeQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, double*, double*));
EXPECT_SIGNATURE(KtrFeatureFloatIncrementQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrBool*, double*));
/* The two levels of pointer matter here: the function hands back a string through its last
   parameter, while KtrFeatureEnumSet below takes the string itself. */
EXPECT_SIGNATURE(KtrFeatureEnumGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char**));
EXPECT_SIGNATURE(KtrFeatureEnumSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char*));
EXPECT_SIGNATURE(KtrFeatureEnumRangeQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char**, uint32_t, uint32_t*));
EXPECT_SIGNATURE(KtrFeatureEnumIsAvailable, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char*, KtrBool*));
EXPECT_SIGNATURE(KtrFeatureEnumAsInt, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char*, int64_t*));
EXPECT_SIGNATURE(KtrFeatureEnumAsString, KtrStatus (KTR_CALL*)(KtrHandle, const char*, int64_t, const char**));
EXPECT_SIGNATURE(KtrFeatureEnumEntryGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char*, KtrFeatureEnumEntry*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureStringGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, char*, uint32_t, uint32_t*));
EXPECT_SIGNATURE(KtrFeatureStringSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const char*));
EXPECT_SIGNATURE(KtrFeatureStringMaxlengthQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, uint32_t*));
EXPECT_SIGNATURE(KtrFeatureBoolGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrBool*));
EXPECT_SIGNATURE(KtrFeatureBoolSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrBool));
EXPECT_SIGNATURE(KtrFeatureCommandRun, KtrStatus (KTR_CALL*)(KtrHandle, const char*));
EXPECT_SIGNATURE(KtrFeatureCommandIsDone, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrBool*));
/* A const on the data pointed to is part of the type. Reading fills a void* buffer and writing
   takes a const void*, so exchanging the two would fail to compile. */
EXPECT_SIGNATURE(KtrFeatureRawGet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, void*, uint32_t, uint32_t*));
EXPECT_SIGNATURE(KtrFeatureRawSet, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const void*, uint32_t));
EXPECT_SIGNATURE(KtrFeatureRawLengthQuery, KtrStatus (KTR_CALL*)(KtrHandle, const char*, uint32_t*));
EXPECT_SIGNATURE(KtrFeatureInvalidationRegister, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrInvalidationCallback, void*));
EXPECT_SIGNATURE(KtrFeatureInvalidationUnregister, KtrStatus (KTR_CALL*)(KtrHandle, const char*, KtrInvalidationCallback));
EXPECT_SIGNATURE(KtrCameraSettingsSave, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const KtrCameraSettingsRecord*, uint32_t));
EXPECT_SIGNATURE(KtrCameraSettingsLoad, KtrStatus (KTR_CALL*)(KtrHandle, const char*, const KtrCameraSettingsRecord*, uint32_t));
EXPECT_SIGNATURE(KtrAncillaryDataOpen, KtrStatus (KTR_CALL*)(const KtrFrame*, KtrHandle*));
EXPECT_SIGNATURE(KtrAncillaryDataClose, KtrStatus (KTR_CALL*)(KtrHandle));
EXPECT_SIGNATURE(KtrMemoryRead, KtrStatus (KTR_CALL*)(KtrHandle, uint64_t, uint32_t, void*, uint32_t*));
EXPECT_SIGNATURE(KtrMemoryWrite, KtrStatus (KTR_CALL*)(KtrHandle, uint64_t, uint32_t, const void*, uint32_t*));
/* Reading and writing differ only in the second uint64_t array, which is const when writing. The
   addresses are const in both. */
EXPECT_SIGNATURE(KtrRegistersRead, KtrStatus (KTR_CALL*)(KtrHandle, uint32_t, const uint64_t*, uint64_t*, uint32_t*));
EXPECT_SIGNATURE(KtrRegistersWrite, KtrStatus (KTR_CALL*)(KtrHandle, uint32_t, const uint64_t*, const uint64_t*, uint32_t*));
/* Fixes the record's size at compile time, since a new field or different padding would change the
   layout that already compiled callers rely on. */
_Static_assert(sizeof(KtrCameraSettingsRecord) == 12, "KtrCameraSettingsRecord is 12 bytes");

/* Counts failed checks over the whole run and decides the exit code of main. */
static int failures = 0;

/* Reports a failure and carries on, so that one run shows all the failed checks and not just the
   first. */
static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  KtrVersionInfo info = {0, 0, 0};
  /* Both arguments are wrong here, and the size error must win: the size is judged before the
     pointer. This fixes the order of the two checks. */
  expect(KtrVersionQuery(NULL, 11) == KtrStatusSizeMismatch, "size 11, null pointer gives -8");
  /* The pointer is valid this time, so only the size can be at fault. A size that is too large is
     refused like one that is too small, which means that it must match exactly. */
  expect(KtrVersionQuery(&info, 13) == KtrStatusSizeMismatch, "size 13 gives -8");
  /* With the right size the call gets as far as the pointer check, so the same null pointer now
     gives -7 instead of -8. */
  expect(KtrVersionQuery(NULL, sizeof info) == KtrStatusNullPointer, "null pointer gives -7");
  expect(KtrVersionQuery(&info, sizeof info) == KtrStatusOk, "version query succeeds");
  /* This relies on the successful call just above. The structure started out as zeros, so these
     numbers can only have come from the library. */
  expect(info.major == 1 && info.minor == 8 && info.patch == 3, "version is 1.8.3");
  /* The whole program counts as one test in this summary. After a failure the line is left out,
     and the messages on stderr and the exit code 1 tell the result. */
  if (failures == 0) printf("1 passed, 0 failed\n");
  return failures == 0 ? 0 : 1;
}
