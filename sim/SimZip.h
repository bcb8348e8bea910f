// A real ZIP archive with one deflated entry, as "Local:" URLs with a .zip name expect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Empty on failure.
std::vector<uint8_t> MakeZipArchive(const std::string &entryName, const std::string &content);

} // namespace sim
