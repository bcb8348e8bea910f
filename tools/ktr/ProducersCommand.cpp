// ktr producers: every producer file the library found, loaded or refused and
// why. It answers also when no producer loads, which is when it is needed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Commands.h"
#include "StatusText.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// A std::string must not be built from a null pointer, so null becomes an empty cell.
std::string Text(const char* text) { return text ? text : ""; }

std::string VersionText(const KtrProducerInfo& p) {
  // Major version 0 is taken as no version known and leaves the field empty, instead of showing
  // "0.x".
  if (p.gentlVersionMajor == 0) return "";
  return std::to_string(p.gentlVersionMajor) + "." + std::to_string(p.gentlVersionMinor);
}

}  // namespace

int RunProducersCommand(cCommandLine& line) {
  line.Declare({}, {});
  if (!line.Positionals().empty()) throw cUsageError("'producers' takes no arguments");
  cLibrarySession session(line.Sim(), true);
  const std::vector<KtrProducerInfo> producers = cLibrarySession::Producers();
  const char* searchPath = std::getenv("GENICAM_GENTL64_PATH");
  // Settled before any output because it decides the exit code of both forms. An empty list counts
  // as none loaded.
  bool anyLoaded = false;
  for (const KtrProducerInfo& p : producers) anyLoaded = anyLoaded || p.loaded;
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("searchPath", searchPath);
    json.Key("producers");
    json.BeginArray();
    for (const KtrProducerInfo& p : producers) {
      json.BeginObject();
      json.Field("path", p.path);
      json.Field("file", p.fileName);
      json.Field("loaded", p.loaded != KtrBoolFalse);
      // Name and number are both written, so a script can compare the code while a reader sees the
      // name.
      json.Field("status", StatusName(p.status));
      json.Field("statusCode", static_cast<int64_t>(p.status));
      json.Field("reason", p.reason);
      json.Field("transportType", p.transportType);
      json.Field("gentlVersion", VersionText(p));
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  } else {
    std::printf("Search path: ./ then GENICAM_GENTL64_PATH=%s\n", searchPath ? searchPath : "(unset)");
    std::printf("Producers (%zu)\n", producers.size());
    cTable table({"FILE", "STATE", "TYPE", "GENTL", "PATH", "REASON"}, "  ");
    // The reason column is filled only for refused files, as "reason (status)", whereas the JSON
    // form passes the reason on for loaded ones as well.
    for (const KtrProducerInfo& p : producers)
      table.Add({OneLine(Text(p.fileName)), p.loaded ? "loaded" : "refused", OneLine(Text(p.transportType)),
                 VersionText(p), OneLine(Text(p.path)),
                 p.loaded ? "" : OneLine(Text(p.reason)) + " (" + StatusName(p.status) + ")"});
    // With no producer file found, the output ends after "Producers (0)".
    if (!table.Empty()) table.Print(stdout);
  }
  // Refused files alone still give kExitNoProducer, although the list was printed in full.
  return anyLoaded ? kExitOk : kExitNoProducer;
}

}  // namespace ktrtool
