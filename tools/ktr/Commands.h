// The tool's subcommands. Each takes its command line, prints its results
// on stdout, and returns the exit status or throws cToolError.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "cCamera.h"
#include "cCommandLine.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"

namespace ktrtool {

// Runs the command the line names; an unknown one is a usage error.
int RunCommand(cCommandLine& line);
// The names RunCommand runs (each has its entry in CommandHelps()).
std::vector<std::string> CommandNames();

int RunListCommand(cCommandLine& line);
int RunInfoCommand(cCommandLine& line);
int RunFeaturesCommand(cCommandLine& line);
int RunGetCommand(cCommandLine& line);
int RunSetCommand(cCommandLine& line);
int RunStreamCommand(cCommandLine& line);
int RunSnapshotCommand(cCommandLine& line);
int RunSaveCommand(cCommandLine& line);
int RunLoadCommand(cCommandLine& line);
int RunEventsCommand(cCommandLine& line);
int RunChunkCommand(cCommandLine& line);
int RunDemoCommand(cCommandLine& line);
int RunDescribeCommand(cCommandLine& line);
int RunXmlCommand(cCommandLine& line);
int RunMemCommand(cCommandLine& line);
int RunRegCommand(cCommandLine& line);
int RunProducersCommand(cCommandLine& line);
int RunResetCommand(cCommandLine& line);

// The optional CAMERA positional of commands whose other positionals are
// fixed in number: the first positional when there are more than `others`,
// else "" (the first camera). Too many positionals are a usage error, and so
// is a CAMERA given as "": it names no camera.
std::string CameraArgument(const cCommandLine& line, size_t others);
// Throws the usage error for a CAMERA given as "".
void RefuseEmptyCamera(const std::string& word);
// The camera of commands taking [CAMERA] NAME...: with more than one word
// the first may name the camera, and is then taken off the words; else the
// first camera. Opened read-only when the camera refuses control; *named
// (unless null) tells whether a word named it.
cCamera OpenCameraBeforeNames(std::vector<std::string>& names, bool* named = nullptr);

// Writes NAME=VALUE words (a command's NAME alone runs it) as 'ktr set'
// does, with its messages; each result is printed on report unless null.
void ApplySettings(KtrHandle camera, const std::vector<std::string>& words, std::FILE* report);
// The --set NAME=VALUE options of a command, applied after the camera opened.
inline void ApplySetOptions(const cCommandLine& line, KtrHandle camera) {
  ApplySettings(camera, line.Values("set"), line.Json() ? nullptr : stdout);
}

// A feature value in JSON by its type: integers and floats as numbers,
// booleans as true/false, the rest as strings; an unreadable one as null.
// An integer shown by its representation (IPv4, MAC, hex) is the object
// {"value": <the integer>, "text": "<as shown>"}.
void JsonFeatureValue(cJsonWriter& json, KtrFeatureDataType type, const cFeatureReading& reading);

}  // namespace ktrtool
