// The feature exports through the call frame, the proxy and the actor against
// a simulated camera's description: argument checks and statuses, and what
// each export writes back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "CallLog.h"
#include "ExportModule.h"
#include "KeltraC.h"
#include "LibraryState.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/FeatureRequest.h"
#include "llk/system/cLogFile.h"
#include "llk/system/cXMLBundle.h"

namespace ktr_test {
namespace {

// Runs two tables of calls, one with bad arguments and one with good ones, against a library that
// is not started, a module and an unknown handle. The statuses show the order of the checks:
// arguments first, then whether the library is started, then the handle. The fixture tests then
// follow single features through set, get, range and list calls, with outputs often preset to a
// marker so that an untouched output can be told from a written one. Two tests go below the
// exports, sending requests straight to a module or closing its actor, and the last one installs a
// call log and reads the file back.
void KTR_CALL Ignore(KtrHandle, const char*, void*) {}

// 4242 stands for a handle that no module has. The call log test spells the same number out again
// for its expected text, so the two must change together.
KtrHandle Bogus() { return reinterpret_cast<KtrHandle>(uintptr_t{4242}); }

struct cCheck {
  const char* what;
  // Takes the handle as a parameter so that one row can run against an unknown handle before the
  // start and against a real module later.
  std::function<KtrStatus(KtrHandle)> call;
  KtrStatus bad;  // the argument check's answer, started or not
};

// Every export with arguments its checks refuse, then with good arguments.
std::vector<cCheck> BadArguments() {
  // The lambdas run after this function has returned, so their outputs need static storage. That
  // also lets them name the variables without a capture. The values carry over from row to row,
  // which is harmless because only the statuses are compared.
  static KtrFeatureInfo info;
  static KtrFeatureEnumEntry entry;
  static double f64;
  static uint32_t u32;
  static KtrBool flag;
  static char buffer[8];
  // Each row spoils one thing and keeps the rest plausible, so the status points at that check. A
  // missing pointer answers -7 and a wrong record size -8: 95 and 97 sit on either side of the
  // accepted 96, and 48 misses the 56 of an enum entry. Where an export has two optional outputs,
  // the row leaves out both, since the good rows show that one alone is enough.
  return {
      {"list: no list, no count", [](KtrHandle h) { return KtrFeaturesList(h, nullptr, 1, nullptr, 96); }, -7},
      {"list: record size", [](KtrHandle h) { return KtrFeaturesList(h, &info, 1, &u32, 95); }, -8},
      {"info: no name", [](KtrHandle h) { return KtrFeatureInfoQuery(h, nullptr, &info, 96); }, -7},
      {"info: no record", [](KtrHandle h) { return KtrFeatureInfoQuery(h, "Width", nullptr, 96); }, -7},
      {"info: record size", [](KtrHandle h) { return KtrFeatureInfoQuery(h, "Width", &info, 97); }, -8},
      {"affected: no list, no count", [](KtrHandle h) { return KtrFeatureListAffected(h, "Width", nullptr, 0, nullptr, 96); }, -7},
      {"affected: no name", [](KtrHandle h) { return KtrFeatureListAffected(h, nullptr, nullptr, 0, &u32, 96); }, -7},
      {"selected: record size", [](KtrHandle h) { return KtrFeatureListSelected(h, "Width", &info, 1, &u32, 0); }, -8},
      {"access: no output", [](KtrHandle h) { return KtrFeatureAccessQuery(h, "Width", nullptr, nullptr); }, -7},
      {"int get: no value", [](KtrHandle h) { return KtrFeatureIntGet(h, "Width", nullptr); }, -7},
      {"int set: no name", [](KtrHandle h) { return KtrFeatureIntSet(h, nullptr, 1); }, -7},
      {"int range: no output", [](KtrHandle h) { return KtrFeatureIntRangeQuery(h, "Width", nullptr, nullptr); }, -7},
      {"int increment: no value", [](KtrHandle h) { return KtrFeatureIntIncrementQuery(h, "Width", nullptr); }, -7},
      {"float get: no name", [](KtrHandle h) { return KtrFeatureFloatGet(h, nullptr, &f64); }, -7},
      {"float set: no name", [](KtrHandle h) { return KtrFeatureFloatSet(h, nullptr, 1.0); }, -7},
      {"float range: no output", [](KtrHandle h) { return KtrFeatureFloatRangeQuery(h, "Gain", nullptr, nullptr); }, -7},
      {"float increment: no output", [](KtrHandle h) { return KtrFeatureFloatIncrementQuery(h, "Gain", nullptr, nullptr); }, -7},
      {"enum get: no value", [](KtrHandle h) { return KtrFeatureEnumGet(h, "PixelFormat", nullptr); }, -7},
      {"enum set: no value", [](KtrHandle h) { return KtrFeatureEnumSet(h, "PixelFormat", nullptr); }, -7},
      {"enum range: no outputs", [](KtrHandle h) { return KtrFeatureEnumRangeQuery(h, "PixelFormat", nullptr, 0, nullptr); }, -7},
      {"enum available: no symbol", [](KtrHandle h) { return KtrFeatureEnumIsAvailable(h, "PixelFormat", nullptr, &flag); }, -7},
      {"enum as int: no output", [](KtrHandle h) { return KtrFeatureEnumAsInt(h, "PixelFormat", "Mono8", nullptr); }, -7},
      {"enum as string: no output", [](KtrHandle h) { return KtrFeatureEnumAsString(h, "PixelFormat", 1, nullptr); }, -7},
      {"enum entry: no entry name", [](KtrHandle h) { return KtrFeatureEnumEntryGet(h, "PixelFormat", nullptr, &entry, 56); }, -7},
      {"enum entry: record size", [](KtrHandle h) { return KtrFeatureEnumEntryGet(h, "PixelFormat", "Mono8", &entry, 48); }, -8},
      {"string get: no buffer, no size", [](KtrHandle h) { return KtrFeatureStringGet(h, "DeviceUserID", nullptr, 8, nullptr); }, -7},
      {"string set: no value", [](KtrHandle h) { return KtrFeatureStringSet(h, "DeviceUserID", nullptr); }, -7},
      {"string length: no output", [](KtrHandle h) { return KtrFeatureStringMaxlengthQuery(h, "DeviceUserID", nullptr); }, -7},
      {"bool get: no value", [](KtrHandle h) { return KtrFeatureBoolGet(h, "LUTEnable", nullptr); }, -7},
      {"bool set: no name", [](KtrHandle h) { return KtrFeatureBoolSet(h, nullptr, 1); }, -7},
      {"command: no name", [](KtrHandle h) { return KtrFeatureCommandRun(h, nullptr); }, -7},
      {"command done: no output", [](KtrHandle h) { return KtrFeatureCommandIsDone(h, "AcquisitionStart", nullptr); }, -7},
      {"raw get: no size output", [](KtrHandle h) { return KtrFeatureRawGet(h, "DeviceUserID", buffer, 8, nullptr); }, -7},
      {"raw set: no buffer", [](KtrHandle h) { return KtrFeatureRawSet(h, "DeviceUserID", nullptr, 8); }, -7},
      {"raw length: no output", [](KtrHandle h) { return KtrFeatureRawLengthQuery(h, "DeviceUserID", nullptr); }, -7},
      {"register: no callback", [](KtrHandle h) { return KtrFeatureInvalidationRegister(h, "Width", nullptr, nullptr); }, -7},
      {"unregister: no name", [](KtrHandle h) { return KtrFeatureInvalidationUnregister(h, nullptr, &Ignore); }, -7},
  };
}

// Good arguments for every export: what each answers on a module.
struct cGood {
  // Holds the export's exact name. The module test compares it to pick out the float increment
  // query, so renaming that row would change the status expected of it.
  const char* what;
  // No expected status is stored beside the call, because with good arguments the answer depends
  // on the state of the library and the handle, which each test knows.
  std::function<KtrStatus(KtrHandle)> call;
};

// The rows run in order on one module and change it. The unregister row comes after the register
// row and passes the same name and the same callback address, so it has a registration to remove.
std::vector<cGood> GoodArguments() {
  static KtrFeatureInfo info;
  static KtrFeatureEnumEntry entry;
  static int64_t i64;
  static double f64;
  static uint32_t u32;
  static KtrBool flag;
  static const char* text;
  // Has to hold every PixelFormat symbol: with a capacity below the number of entries the range
  // query answers KtrStatusTruncated and the row would fail.
  static const char* symbols[16];
  static char buffer[64];
  // The list rows ask only for the count, with no list and a capacity of 0. The record size is not
  // checked then, so 0 passes here, while a bad row that hands in a list with size 0 is refused.
  return {
      {"KtrFeaturesList", [](KtrHandle h) { return KtrFeaturesList(h, nullptr, 0, &u32, 0); }},
      {"KtrFeatureInfoQuery", [](KtrHandle h) { return KtrFeatureInfoQuery(h, "Width", &info, 96); }},
      {"KtrFeatureListAffected", [](KtrHandle h) { return KtrFeatureListAffected(h, "Width", nullptr, 0, &u32, 0); }},
      {"KtrFeatureListSelected", [](KtrHandle h) { return KtrFeatureListSelected(h, "Width", nullptr, 0, &u32, 0); }},
      {"KtrFeatureAccessQuery", [](KtrHandle h) { return KtrFeatureAccessQuery(h, "Width", &flag, nullptr); }},
      {"KtrFeatureIntGet", [](KtrHandle h) { return KtrFeatureIntGet(h, "Width", &i64); }},
      {"KtrFeatureIntSet", [](KtrHandle h) { return KtrFeatureIntSet(h, "Width", 640); }},
      {"KtrFeatureIntRangeQuery", [](KtrHandle h) { return KtrFeatureIntRangeQuery(h, "Width", &i64, nullptr); }},
      {"KtrFeatureIntIncrementQuery", [](KtrHandle h) { return KtrFeatureIntIncrementQuery(h, "Width", &i64); }},
      {"KtrFeatureFloatGet", [](KtrHandle h) { return KtrFeatureFloatGet(h, "ExposureTime", &f64); }},
      {"KtrFeatureFloatSet", [](KtrHandle h) { return KtrFeatureFloatSet(h, "ExposureTime", 1000.0); }},
      {"KtrFeatureFloatRangeQuery", [](KtrHandle h) { return KtrFeatureFloatRangeQuery(h, "ExposureTime", nullptr, &f64); }},
      {"KtrFeatureFloatIncrementQuery", [](KtrHandle h) { return KtrFeatureFloatIncrementQuery(h, "ExposureTime", &flag, nullptr); }},
      {"KtrFeatureEnumGet", [](KtrHandle h) { return KtrFeatureEnumGet(h, "PixelFormat", &text); }},
      {"KtrFeatureEnumSet", [](KtrHandle h) { return KtrFeatureEnumSet(h, "PixelFormat", "Mono8"); }},
      {"KtrFeatureEnumRangeQuery", [](KtrHandle h) { return KtrFeatureEnumRangeQuery(h, "PixelFormat", symbols, 16, &u32); }},
      {"KtrFeatureEnumIsAvailable", [](KtrHandle h) { return KtrFeatureEnumIsAvailable(h, "PixelFormat", "Mono8", &flag); }},
      {"KtrFeatureEnumAsInt", [](KtrHandle h) { return KtrFeatureEnumAsInt(h, "PixelFormat", "Mono8", &i64); }},
      {"KtrFeatureEnumAsString", [](KtrHandle h) {
         // Asks the module for the number behind Mono8 instead of fixing it here. The status of
         // this first call is dropped: without a started library or a known handle it fails too,
         // and the second call still returns the status under test.
         int64_t value = 0;
         KtrFeatureEnumAsInt(h, "PixelFormat", "Mono8", &value);
         return KtrFeatureEnumAsString(h, "PixelFormat", value, &text);
       }},
      {"KtrFeatureEnumEntryGet", [](KtrHandle h) { return KtrFeatureEnumEntryGet(h, "PixelFormat", "Mono8", &entry, 56); }},
      {"KtrFeatureStringGet", [](KtrHandle h) { return KtrFeatureStringGet(h, "DeviceUserID", buffer, 64, &u32); }},
      {"KtrFeatureStringSet", [](KtrHandle h) { return KtrFeatureStringSet(h, "DeviceUserID", "cam"); }},
      {"KtrFeatureStringMaxlengthQuery", [](KtrHandle h) { return KtrFeatureStringMaxlengthQuery(h, "DeviceUserID", &u32); }},
      {"KtrFeatureBoolGet", [](KtrHandle h) { return KtrFeatureBoolGet(h, "LUTEnable", &flag); }},
      {"KtrFeatureBoolSet", [](KtrHandle h) { return KtrFeatureBoolSet(h, "LUTEnable", 0); }},
      {"KtrFeatureCommandRun", [](KtrHandle h) { return KtrFeatureCommandRun(h, "AcquisitionStart"); }},
      {"KtrFeatureCommandIsDone", [](KtrHandle h) { return KtrFeatureCommandIsDone(h, "AcquisitionStart", &flag); }},
      {"KtrFeatureRawGet", [](KtrHandle h) { return KtrFeatureRawGet(h, "DeviceUserID", buffer, 16, &u32); }},
      {"KtrFeatureRawSet", [](KtrHandle h) { return KtrFeatureRawSet(h, "DeviceUserID", "raw\0", 4); }},
      {"KtrFeatureRawLengthQuery", [](KtrHandle h) { return KtrFeatureRawLengthQuery(h, "DeviceUserID", &u32); }},
      {"KtrFeatureInvalidationRegister", [](KtrHandle h) { return KtrFeatureInvalidationRegister(h, "Width", &Ignore, nullptr); }},
      {"KtrFeatureInvalidationUnregister", [](KtrHandle h) { return KtrFeatureInvalidationUnregister(h, "Width", &Ignore); }},
  };
}

// A plain TEST without the fixture, because it needs the library not to be started.
TEST(FeatureExportsUnstarted, CheckArgumentsFirstThenAnswerNotStarted) {
  // The handle is unknown and the library is not started, yet the argument's own status comes
  // back, so the argument check runs before both of those.
  for (const cCheck& check : BadArguments()) {
    EXPECT_EQ(check.call(Bogus()), check.bad) << check.what;
  }
  // With good arguments even an unknown handle answers KtrStatusNotStarted and not
  // KtrStatusInvalidHandle, so the start is checked before the handle is looked up. The system
  // handle gets no exception.
  for (const cGood& good : GoodArguments()) {
    EXPECT_EQ(good.call(Bogus()), KtrStatusNotStarted) << good.what;
    EXPECT_EQ(good.call(KtrSystemHandle), KtrStatusNotStarted) << good.what;
  }
}

using FeatureExports = cExportFixture;

TEST_F(FeatureExports, EveryExportWorksOnAModuleAndRefusesUnknownHandles) {
  const KtrHandle module = AddModule();
  // Each row runs on the module first and then on the unknown handle, so a refusal in the second
  // call can only come from the handle: the same arguments have just been accepted.
  for (const cGood& good : GoodArguments()) {
    EXPECT_EQ(good.call(module), KtrStatusOk) << good.what;
    const KtrStatus unresolved = good.call(Bogus());
    // The float increment query answers an unknown id for an unknown handle.
    const bool floatIncrement = std::strcmp(good.what, "KtrFeatureFloatIncrementQuery") == 0;
    EXPECT_EQ(unresolved, floatIncrement ? KtrStatusUnknownId : KtrStatusInvalidHandle)
        << good.what;
  }
  // The same table as in the unstarted test, now with a live module. The statuses must not change,
  // which shows that the argument check does not depend on the library's state.
  for (const cCheck& check : BadArguments()) {
    EXPECT_EQ(check.call(module), check.bad) << check.what;
  }
}

TEST_F(FeatureExports, AModuleWithoutFeaturesAnswersIncomplete) {
  // The second argument leaves the module without features. Its handle still resolves, so the
  // answer is KtrStatusIncomplete and not KtrStatusInvalidHandle.
  const KtrHandle bare = AddModule(ktr::pProxy::kInterfaceKind, false);
  int64_t value = 0;
  EXPECT_EQ(KtrFeatureIntGet(bare, "Width", &value), KtrStatusIncomplete);
  uint32_t count = 0;
  // Counting needs the features as well, so it fails in the same way instead of reporting a count
  // of 0.
  EXPECT_EQ(KtrFeaturesList(bare, nullptr, 0, &count, 96), KtrStatusIncomplete);
}

TEST_F(FeatureExports, HandleOneReachesTheSystemModule) {
  // The system module has its own set of features: a camera feature such as Width is unknown
  // there, while ActionGroupKey can be written and read.
  EXPECT_EQ(KtrFeatureIntSet(KtrSystemHandle, "Width", 640), KtrStatusUnknownId);
  ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, "ActionGroupKey", 320), KtrStatusOk);
  int64_t key = 0;
  ASSERT_EQ(KtrFeatureIntGet(KtrSystemHandle, "ActionGroupKey", &key), KtrStatusOk);
  EXPECT_EQ(key, 320);
}

TEST_F(FeatureExports, UnknownFeaturesAndWrongTypes) {
  const KtrHandle h = AddModule();
  int64_t i64 = 0;
  double f64 = 0;
  const char* text = nullptr;
  KtrBool flag = 0;
  uint32_t u32 = 0;
  // A name that does not exist is reported as an unknown id by get, set and register alike. A
  // wrong type is reported only for a feature that does exist, as in the calls below.
  EXPECT_EQ(KtrFeatureIntGet(h, "NoSuchFeature", &i64), KtrStatusUnknownId);
  EXPECT_EQ(KtrFeatureIntSet(h, "NoSuchFeature", 1), KtrStatusUnknownId);
  EXPECT_EQ(KtrFeatureInvalidationRegister(h, "NoSuchFeature", &Ignore, nullptr), KtrStatusUnknownId);
  // The types are not converted: a float feature cannot be read as an integer, nor an integer as a
  // float, an enum or a bool.
  EXPECT_EQ(KtrFeatureIntGet(h, "ExposureTime", &i64), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureFloatGet(h, "Width", &f64), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureEnumGet(h, "Width", &text), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureBoolSet(h, "Width", 1), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureIntRangeQuery(h, "ExposureTime", &i64, nullptr), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureIntIncrementQuery(h, "ExposureTime", &i64), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureCommandIsDone(h, "Width", &flag), KtrStatusTypeMismatch);
  // Length queries: a string must be a string; a computed text has no register.
  EXPECT_EQ(KtrFeatureStringMaxlengthQuery(h, "Width", &u32), KtrStatusTypeMismatch);
  // A marker that neither of the next two calls may overwrite. Both fail, and the check after them
  // expects 77 still to be there.
  u32 = 77;
  EXPECT_EQ(KtrFeatureStringMaxlengthQuery(h, "TestText", &u32), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureRawLengthQuery(h, "TestText", &u32), KtrStatusTypeMismatch);
  EXPECT_EQ(u32, 77u);
}

TEST_F(FeatureExports, ValuesRoundTripAndAreWrittenBack) {
  const KtrHandle h = AddModule();
  int64_t i64 = 0, minimum = 0, maximum = 0;
  ASSERT_EQ(KtrFeatureIntSet(h, "Width", 800), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(h, "Width", &i64), KtrStatusOk);
  EXPECT_EQ(i64, 800);
  // Preset below any value the next check accepts, so a maximum above 800 must have come from the
  // query. The call also shows that the minimum may be left out.
  maximum = -1;
  ASSERT_EQ(KtrFeatureIntRangeQuery(h, "Width", nullptr, &maximum), KtrStatusOk);
  EXPECT_GT(maximum, 800);
  ASSERT_EQ(KtrFeatureIntRangeQuery(h, "Width", &minimum, &maximum), KtrStatusOk);
  EXPECT_LT(minimum, maximum);
  // One past the reported maximum is the smallest value above the range. The name and the type are
  // right, so the refusal is about the value.
  EXPECT_EQ(KtrFeatureIntSet(h, "Width", maximum + 1), KtrStatusValueRejected);
  // Without an increment every integer is a step.
  i64 = 0;
  ASSERT_EQ(KtrFeatureIntIncrementQuery(h, "TestPolled", &i64), KtrStatusOk);
  EXPECT_EQ(i64, 1);

  double f64 = 0;
  ASSERT_EQ(KtrFeatureFloatSet(h, "ExposureTime", 1234.5), KtrStatusOk);
  ASSERT_EQ(KtrFeatureFloatGet(h, "ExposureTime", &f64), KtrStatusOk);
  EXPECT_DOUBLE_EQ(f64, 1234.5);
  // Starts as 1 so that the expected 0 has to be written by the query. The increment starts as -1
  // and must stay so, because TestRatio has none to report.
  KtrBool has = 1;
  f64 = -1;
  ASSERT_EQ(KtrFeatureFloatIncrementQuery(h, "TestRatio", &has, &f64), KtrStatusOk);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(f64, -1);  // nothing to report

  const char* symbol = nullptr;
  ASSERT_EQ(KtrFeatureEnumSet(h, "PixelFormat", "Mono16"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumGet(h, "PixelFormat", &symbol), KtrStatusOk);
  EXPECT_STREQ(symbol, "Mono16");
  // An unknown symbol counts as a bad value for a known feature, so the answer is
  // KtrStatusValueRejected and not KtrStatusUnknownId.
  EXPECT_EQ(KtrFeatureEnumSet(h, "PixelFormat", "Mono99"), KtrStatusValueRejected);
  uint32_t count = 0;
  // The usual two steps: ask for the count without a list, then size the list by it and call
  // again.
  ASSERT_EQ(KtrFeatureEnumRangeQuery(h, "PixelFormat", nullptr, 0, &count), KtrStatusOk);
  // At least two symbols are needed for the truncation check below, where a capacity of 1 has to
  // be too small.
  ASSERT_GE(count, 2u);
  std::vector<const char*> symbols(count);
  uint32_t filled = 0;
  ASSERT_EQ(KtrFeatureEnumRangeQuery(h, "PixelFormat", symbols.data(), count, &filled), KtrStatusOk);
  EXPECT_EQ(filled, count);
  // On truncation the count is not written, so the caller cannot learn the needed size from the
  // failed call and has to ask with a null list.
  filled = 99;
  EXPECT_EQ(KtrFeatureEnumRangeQuery(h, "PixelFormat", symbols.data(), 1, &filled), KtrStatusTruncated);
  EXPECT_EQ(filled, 99u);
  // Goes from the symbol to its number and back, so the test relies on no particular numeric
  // value. The enum entry further down must report the same number.
  int64_t mono16 = 0;
  ASSERT_EQ(KtrFeatureEnumAsInt(h, "PixelFormat", "Mono16", &mono16), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumAsString(h, "PixelFormat", mono16, &symbol), KtrStatusOk);
  EXPECT_STREQ(symbol, "Mono16");
  KtrBool available = 0;
  ASSERT_EQ(KtrFeatureEnumIsAvailable(h, "PixelFormat", "Mono16", &available), KtrStatusOk);
  EXPECT_EQ(available, 1);
  KtrFeatureEnumEntry entry{};
  // The size comes from sizeof here, while the tables at the top spell it as 56. A change to the
  // record's layout would have to be carried into those tables.
  ASSERT_EQ(KtrFeatureEnumEntryGet(h, "PixelFormat", "Mono16", &entry, sizeof entry), KtrStatusOk);
  EXPECT_STREQ(entry.name, "Mono16");
  EXPECT_EQ(entry.value, mono16);

  KtrBool flag = 0;
  ASSERT_EQ(KtrFeatureBoolSet(h, "LUTEnable", 1), KtrStatusOk);
  ASSERT_EQ(KtrFeatureBoolGet(h, "LUTEnable", &flag), KtrStatusOk);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(KtrFeatureCommandRun(h, "AcquisitionStart"), KtrStatusOk);
  // Only the status counts here. The flag still holds the 1 read from LUTEnable, and its new value
  // is not compared.
  ASSERT_EQ(KtrFeatureCommandIsDone(h, "AcquisitionStart", &flag), KtrStatusOk);
  // The start values differ from the expected ones, 0 against 1 and 7 against 0, so both outputs
  // must really be written.
  KtrBool readable = 0, writable = 7;
  ASSERT_EQ(KtrFeatureAccessQuery(h, "SensorWidth", &readable, &writable), KtrStatusOk);
  EXPECT_EQ(readable, 1);
  EXPECT_EQ(writable, 0);
}

TEST_F(FeatureExports, StringsAndRawBytes) {
  const KtrHandle h = AddModule();
  // The text has 13 characters, which gives the size of 14 below with its terminator and fits the
  // feature's 16-byte register.
  ASSERT_EQ(KtrFeatureStringSet(h, "DeviceUserID", "line 3 camera"), KtrStatusOk);
  uint32_t size = 0;
  // A null buffer with size 0 asks for the size needed. The same size with a real buffer, further
  // down, is a copy that does not fit and answers KtrStatusTruncated.
  ASSERT_EQ(KtrFeatureStringGet(h, "DeviceUserID", nullptr, 0, &size), KtrStatusOk);
  EXPECT_EQ(size, 14u);  // length + 1
  // Filled with 'x' and without a terminator, so the string comparison below is valid only because
  // the truncated copy ends its text: three characters and a zero in four bytes.
  char small[4] = {'x', 'x', 'x', 'x'};
  size = 55;
  EXPECT_EQ(KtrFeatureStringGet(h, "DeviceUserID", small, sizeof small, &size), KtrStatusTruncated);
  EXPECT_STREQ(small, "lin");
  EXPECT_EQ(size, 55u);  // not written on failure
  // A buffer of size 0 gets nothing at all.
  char none[2] = {'q', 'q'};
  EXPECT_EQ(KtrFeatureStringGet(h, "DeviceUserID", none, 0, &size), KtrStatusTruncated);
  EXPECT_EQ(none[0], 'q');
  char text[32] = {};
  ASSERT_EQ(KtrFeatureStringGet(h, "DeviceUserID", text, sizeof text, &size), KtrStatusOk);
  EXPECT_STREQ(text, "line 3 camera");
  EXPECT_EQ(size, 32u);  // the buffer size given
  uint32_t length = 0;
  ASSERT_EQ(KtrFeatureStringMaxlengthQuery(h, "DeviceUserID", &length), KtrStatusOk);
  EXPECT_EQ(length, 16u);
  // The raw length counts the bytes of the register and not the digits of the value, so an integer
  // feature answers too.
  ASSERT_EQ(KtrFeatureRawLengthQuery(h, "Width", &length), KtrStatusOk);
  EXPECT_EQ(length, 4u);

  // Raw writes take the bytes as they are, so the terminator is part of the data and of the size
  // of 4.
  const char bytes[4] = {'a', 'b', 'c', '\0'};
  ASSERT_EQ(KtrFeatureRawSet(h, "DeviceUserID", bytes, sizeof bytes), KtrStatusOk);
  // Larger than the register, so the filled size shows the limit: 16 of the 64 bytes. The text
  // comparison stops at the zero written as the fourth byte, so whatever the register holds after
  // it does not matter.
  char raw[64] = {};
  uint32_t filled = 0;
  ASSERT_EQ(KtrFeatureRawGet(h, "DeviceUserID", raw, sizeof raw, &filled), KtrStatusOk);
  EXPECT_EQ(filled, 16u);  // never more than the register
  EXPECT_STREQ(raw, "abc");
}

TEST_F(FeatureExports, ListsCountFirstAndTruncate) {
  const KtrHandle h = AddModule();
  uint32_t count = 0;
  ASSERT_EQ(KtrFeaturesList(h, nullptr, 0, &count, 12345), KtrStatusOk);  // size ignored
  // Makes sure that the capacity of 2 used below is really too small.
  ASSERT_GT(count, 3u);
  std::vector<KtrFeatureInfo> infos(count);
  uint32_t found = 0;
  ASSERT_EQ(KtrFeaturesList(h, infos.data(), count, &found, sizeof(KtrFeatureInfo)), KtrStatusOk);
  EXPECT_EQ(found, count);
  // As with the enum symbols, a truncated list leaves the count output alone, so the marker 99
  // must survive.
  found = 99;
  EXPECT_EQ(KtrFeaturesList(h, infos.data(), 2, &found, sizeof(KtrFeatureInfo)), KtrStatusTruncated);
  EXPECT_EQ(found, 99u);
  EXPECT_NE(infos[1].name, nullptr);
  uint32_t affected = 0;
  ASSERT_EQ(KtrFeatureListAffected(h, "Width", nullptr, 0, &affected, 0), KtrStatusOk);
  EXPECT_GT(affected, 0u);
  KtrFeatureInfo info{};
  // Reads a single record by name, so the polling time and the type can be compared without
  // searching the list.
  ASSERT_EQ(KtrFeatureInfoQuery(h, "TestPolled", &info, sizeof info), KtrStatusOk);
  EXPECT_EQ(info.pollingTime, kPolledPeriod);
  EXPECT_EQ(info.dataType, uint32_t{KtrTypeInteger});
}

// Requests no actor answers finish with 11; an unknown feature tag also
// leaves one trace line naming the actor's class.
TEST_F(FeatureExports, RequestsTheActorDoesNotKnow) {
  const KtrHandle h = AddModule();
  // Has no output pointer, which is fine here because the requests that carry it are expected to
  // be refused and not served.
  ktr::cGetPayload payload{"Width", KtrTypeInteger, nullptr, 0};
  ::testing::internal::CaptureStderr();
  // Goes straight to the module, because this is how a tag that no export uses can be sent. The
  // trace prints the tag in hexadecimal: 99 is 0x63, hence the "(63)" in the expected text.
  EXPECT_EQ(Module(h)->Request(ktr::kFeatureRequest, 99, &payload, 0), 11u);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("[T] cFeatureModuleActor::OnRequest - unknown tag (63) for request"),
            std::string::npos)
      << trace;
  EXPECT_EQ(Module(h)->RequestCaptureStart(&payload), 11u);
  // A range query without outputs needs no feature at all.
  ktr::cRangePayload range{"NoSuchFeature", KtrTypeInteger, nullptr, nullptr, nullptr, 0};
  // With all outputs null there is nothing to look up, so even an unknown name finishes with 0.
  // Through the exports this case does not arise, since their argument check refuses a range query
  // without outputs.
  EXPECT_EQ(Module(h)->Request(ktr::kFeatureRequest, ktr::kTagRange, &range, 0), 0u);
}

// A request whose serving cannot be scheduled is withdrawn and answered at
// once instead of waiting for ever.
TEST_F(FeatureExports, ARequestThatCannotBeScheduledIsAnsweredAtOnce) {
  const KtrHandle h = AddModule();
  // Closes only the actor. The module and its handle stay, so the next calls get past the handle
  // lookup and fail when their request is to be served. If such a request were not withdrawn, the
  // test would hang instead of failing.
  ASSERT_EQ(Environment()->Helper()->Close(Module(h)->GetActor()), 0u);
  int64_t value = 0;
  EXPECT_EQ(KtrFeatureIntGet(h, "Width", &value), KtrStatusIncomplete);
  EXPECT_EQ(KtrFeatureIntSet(h, "Width", 320), KtrStatusIncomplete);
}

// The call log as the configuration document asks for it: a failing call
// writes its "called", input and "returned" lines and no output lines.
TEST_F(FeatureExports, TheCallLogRecordsEveryCall) {
  const KtrHandle h = AddModule();
  const std::string dir = ::testing::TempDir();
  const std::string log = dir + "ktr_calls.log";
  const std::string document = dir + "ktr_calls.xml";
  // The stream is a temporary, so it is closed and its text written out at the end of this
  // statement, before the document is opened for reading below.
  std::ofstream(document) << "<Settings><Log><Enable>true</Enable><FileName>" << log
                          << "</FileName></Log></Settings>";
  {
    // The configuration lives only in this block. The calls below are logged after it has been
    // released.
    llk::Ref<llk::cXMLBundle> configuration = llk::cXMLBundle::Create(document.c_str(), nullptr);
    ASSERT_TRUE(configuration);
    ktr::SetCallLog(ktr::OpenConfiguredCallLog(configuration));
    ASSERT_NE(ktr::CallLog(), nullptr);
  }
  int64_t value = 0;
  // Must be the first call after the log is installed, since the checks below address its lines by
  // index: one "called" line, three inputs and one "returned" line, at 0 to 4. The name is only
  // two characters long, to show that the preview ends with the string.
  EXPECT_EQ(KtrFeatureIntGet(Bogus(), "Wi", &value), KtrStatusInvalidHandle);
  ASSERT_EQ(KtrFeatureIntSet(h, "Width", 640), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(h, "Width", &value), KtrStatusOk);
  // One successful read for each kind of output, so that the log holds a double, a bool, a symbol
  // and a size to search for.
  double exposure = 0;
  KtrBool flag = 0;
  const char* symbol = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(KtrFeatureFloatGet(h, "ExposureTime", &exposure), KtrStatusOk);
  ASSERT_EQ(KtrFeatureBoolGet(h, "LUTEnable", &flag), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumGet(h, "PixelFormat", &symbol), KtrStatusOk);
  ASSERT_EQ(KtrFeatureStringGet(h, "DeviceUserID", nullptr, 0, &size), KtrStatusOk);
  // The flush comes before the log is taken away, because afterwards CallLog() no longer gives
  // access to it. Without it the lines could still be in a buffer when the file is read.
  ktr::CallLog()->Flush();
  ktr::SetCallLog(nullptr);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // After the time stamp: "YYYY-MM-DD HH:MM:SS.mmm:  " and the message.
    ASSERT_GT(line.size(), 26u) << line;
    // The prefix is 10 characters of date, a space, 12 of time, a colon and two spaces, 26 in all.
    // Cutting it off makes the lines comparable, as the time differs on every run.
    lines.push_back(line.substr(26));
  }
  // The checks below use the indexes 0 to 5, so fewer than six lines has to end the test here.
  ASSERT_GE(lines.size(), 6u);
  char handleText[32];
  // Builds the handle's text as the log prints it, with 16 upper-case hexadecimal digits: 4242
  // becomes 0x0000000000001092.
  std::snprintf(handleText, sizeof handleText, "0x%016llX", 4242ULL);
  EXPECT_EQ(lines[0], "KtrFeatureIntGet called");
  EXPECT_EQ(lines[1], std::string("  KtrFeatureIntGet: Input Parameter handle = Handle ") + handleText);
  EXPECT_NE(lines[2].find("  KtrFeatureIntGet: Input Parameter name = Pointer 0x"), std::string::npos);
  EXPECT_NE(lines[2].find(" to Char (Wi...)"), std::string::npos);  // never past the end
  EXPECT_NE(lines[3].find("  KtrFeatureIntGet: Input Parameter pValue = Pointer 0x"), std::string::npos);
  // The hexadecimal part is the 32-bit two's complement of the status: -4 is 0xFFFFFFFC.
  EXPECT_EQ(lines[4], "  KtrFeatureIntGet returned Int32 -4 (0xFFFFFFFC)");
  EXPECT_EQ(lines[5], "KtrFeatureIntSet called");  // no output lines for the failure
  // From here on the lines are joined and searched as one text, because the pointer values in them
  // cannot be predicted and the exact position of a line no longer matters.
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("KtrFeatureIntSet: Input Parameter value = Int64 640 (0x00000280)"), std::string::npos);
  // The " to " belongs to a value shown through a pointer, so this matches the output of the get
  // call and not the plain input of the set call above. 640 is 0x280.
  EXPECT_NE(all.find(" to Int64 640 (0x00000280)\n"), std::string::npos);
  EXPECT_NE(all.find("KtrFeatureFloatGet: Output Parameter pValue = Pointer 0x"), std::string::npos);
  EXPECT_NE(all.find(" to Double "), std::string::npos);
  EXPECT_NE(all.find("KtrFeatureBoolGet: Output Parameter pValue = Pointer 0x"), std::string::npos);
  EXPECT_NE(all.find(" to Pointer 0x"), std::string::npos);  // the enum symbol through a pointer
  EXPECT_NE(all.find("KtrFeatureStringGet: Output Parameter pSizeFilled = Pointer 0x"), std::string::npos);
  EXPECT_NE(all.find(" to UInt32 "), std::string::npos);
  std::remove(log.c_str());
  std::remove(document.c_str());
}

}  // namespace
}  // namespace ktr_test
