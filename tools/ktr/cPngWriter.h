// One delivered frame written as a PNG file.
#pragma once
#include <string>

#include "KeltraC.h"

namespace ktrtool {

// Mono8, Mono16, RGB8 and BGR8 are written (Mono16 as 16-bit grey, BGR8
// reordered to RGB); other pixel formats throw cToolError naming the format
// and the ones supported, before the file is touched.
void WritePng(const std::string& path, const KtrFrame& frame);

// The pixel format's name ("Mono8", ...) or its code in hex.
std::string PixelFormatName(uint32_t pixelFormat);

}  // namespace ktrtool
