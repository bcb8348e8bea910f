#pragma once
#include "gik/EngineStatus.h"

namespace gik {

// A short English text for an engine or kernel result code, for tools and
// diagnostics ("unknown error" for codes without a meaning).
const char* StatusText(Status status);

}  // namespace gik
