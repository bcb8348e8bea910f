// ktr list: the interfaces and the cameras they reach.
#include <cstdio>

#include "Commands.h"
#include "cCamera.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

// Both lists are fetched before the first output, so a listing that fails throws while stdout is
// still empty, and no half-written JSON or table is left behind.
int RunListCommand(cCommandLine& line) {
  line.Declare({}, {});
  if (!line.Positionals().empty()) throw cUsageError("'list' takes no arguments");
  // Created ahead of the two listing calls and alive until the function returns, after the last
  // output.
  cLibrarySession session(line.Sim());
  const auto interfaces = ListInterfaces();
  const auto cameras = ListCameras();
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Key("interfaces");
    json.BeginArray();
    for (const auto& i : interfaces) {
      json.BeginObject();
      json.Field("id", i.id);
      json.Field("transport", TransportText(i.transportKind));
      json.Field("displayName", i.displayText);
      json.EndObject();
    }
    json.EndArray();
    json.Key("cameras");
    json.BeginArray();
    // The index is the position in the order ListCameras returned, and a selector of digits is
    // looked up in that same order. It holds only while the order does: with a camera gone from
    // the front, the former 1 becomes 0.
    for (size_t n = 0; n < cameras.size(); ++n) {
      const auto& c = cameras[n];
      json.BeginObject();
      json.Field("index", static_cast<int64_t>(n));
      json.Field("id", c.id);
      json.Field("model", c.model);
      json.Field("serialNumber", c.serialNumber);
      json.Field("interface", c.interfaceId);
      json.Field("access", AccessModesText(c.accessModes));
      json.Field("displayName", c.displayText);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return 0;
  }
  std::printf("Interfaces (%zu)\n", interfaces.size());
  cTable ifTable({"ID", "TRANSPORT", "NAME"}, "  ");
  // Table cells go through OneLine, while the JSON branch passes the same texts to the writer as
  // they are.
  for (const auto& i : interfaces) ifTable.Add({OneLine(i.id), TransportText(i.transportKind), OneLine(i.displayText)});
  if (!ifTable.Empty()) ifTable.Print(stdout);
  std::printf("Cameras (%zu)\n", cameras.size());
  cTable camTable({"#", "ID", "MODEL", "SERIAL", "INTERFACE", "ACCESS"}, "  ");
  for (size_t n = 0; n < cameras.size(); ++n) {
    const auto& c = cameras[n];
    camTable.Add({std::to_string(n), OneLine(c.id), OneLine(c.model), OneLine(c.serialNumber), OneLine(c.interfaceId),
                  AccessModesText(c.accessModes)});
  }
  // With no cameras the heading "Cameras (0)" is followed by a line saying so, whereas "Interfaces
  // (0)" stands alone.
  if (!camTable.Empty()) camTable.Print(stdout);
  else std::printf("  none found\n");
  return 0;
}

}  // namespace ktrtool
