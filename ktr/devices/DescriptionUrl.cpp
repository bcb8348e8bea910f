#include "ktr/devices/DescriptionUrl.h"

#include <strings.h>

#include <new>

#include "llk/platform/Files.h"
#include "llk/text/TextNumbers.h"

namespace ktr {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (strncasecmp(text.data() + i, part.data(), part.size()) == 0) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Hexadecimal digits with blanks anywhere. `strict`: every other character,
// no digit at all, or more than 64 bits make it invalid. Otherwise reading
// stops at the first other character and the value saturates.
bool ParseHex(std::string_view text, bool strict, uint64_t* value) {
  uint64_t result = 0;
  bool digits = false, overflow = false;
  for (char c : text) {
    if (IsBlank(c)) continue;
    const int digit = llk::HexDigitValue(c);
    if (digit < 0) {
      if (strict) return false;
      break;
    }
    if (result >> 60) overflow = true;
    result = (result << 4) | static_cast<uint64_t>(digit);
    digits = true;
  }
  if (strict && (!digits || overflow)) return false;
  *value = overflow ? UINT64_MAX : result;
  return true;
}

llk::Status ParseLocal(std::string_view url, cDescriptionLocation* location) {
  const size_t first = url.find(';');
  if (first == std::string_view::npos) return llk::kRejected;
  const std::string_view name = url.substr(0, first);
  if (EndsWithNoCase(name, ".zip")) {
    location->zipped = true;
  } else if (EndsWithNoCase(name, ".xml")) {
    location->zipped = false;
  } else {
    return llk::kRejected;
  }
  const size_t second = url.find(';', first + 1);
  if (second == std::string_view::npos || first + 1 == url.size() || second + 1 == url.size()) {
    return llk::kRejected;
  }
  location->kind = cDescriptionLocation::kLocal;
  std::string_view lengthText = url.substr(second + 1);
  lengthText = lengthText.substr(0, lengthText.find('?'));
  location->addressValid = ParseHex(url.substr(first + 1, second - first - 1), true, &location->address);
  if (!location->addressValid) return llk::kOk;
  ParseHex(lengthText, false, &location->length);
  // The length comes from the device: an empty description, one whose
  // terminator would not fit the size type, or an absurd one is refused
  // before anybody allocates for it.
  if (location->length == 0 || location->length > kMaxDescriptionSize) return llk::kRejected;
  return llk::kOk;
}

llk::Status ParseFile(std::string_view url, cDescriptionLocation* location) {
  const size_t slashes = url.find("///");
  if (slashes == std::string_view::npos) return llk::kRejected;
  std::string_view encoded = url.substr(slashes + 3);
  encoded = encoded.substr(0, encoded.find('?'));
  std::string path;
  path.reserve(encoded.size() + 1);
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%' && i + 2 < encoded.size()) {
      const int high = llk::HexDigitValue(encoded[i + 1]);
      const int low = llk::HexDigitValue(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    path.push_back(c == '|' ? ':' : c);
  }
  // The path comes from the device: it must not smuggle a terminator that
  // cuts it short, nor reach another host or a device namespace.
  if (path.find('\0') != std::string::npos) return llk::kRejected;
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return llk::kRejected;
  // The final extension decides; a name that ends in neither falls back to
  // what it contains.
  if (EndsWithNoCase(path, ".zip")) {
    location->zipped = true;
  } else if (EndsWithNoCase(path, ".xml")) {
    location->zipped = false;
  } else if (ContainsNoCase(path, ".zip")) {
    location->zipped = true;
  } else if (ContainsNoCase(path, ".xml")) {
    location->zipped = false;
  } else {
    return llk::kRejected;
  }
  // "///" ends the host part of a file URL: what follows is absolute.
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  location->kind = cDescriptionLocation::kFile;
  location->path = std::move(path);
  return llk::kOk;
}

}  // namespace

llk::Status ParseDescriptionUrl(std::string_view url, cDescriptionLocation* location) {
  if (!location) return llk::kNoMemory;
  *location = cDescriptionLocation{};
  try {
    if (url.size() >= 7 && StartsWithNoCase(url, "Local:")) return ParseLocal(url, location);
    if (url.size() >= 6 && StartsWithNoCase(url, "File:")) return ParseFile(url, location);
  } catch (const std::bad_alloc&) {
    return llk::kNoMemory;
  }
  return llk::kRejected;
}

llk::Status ReadDescriptionFile(const std::string& path, void* buffer, uint64_t* size) {
  if (!size) return llk::kNoMemory;
  const uint64_t capacity = buffer ? *size : 0;
  *size = 0;
  uint64_t length = 0;
  llk::Status status = llk::platform::ReadRegularFile(path.c_str(), nullptr, &length);
  if (status == llk::kNotFound) return llk::kOk;
  if (status != llk::kOk || length > kMaxDescriptionSize) return llk::kRejected;
  if (!buffer) {
    *size = length;
    return llk::kOk;
  }
  uint64_t read = capacity;
  status = llk::platform::ReadRegularFile(path.c_str(), buffer, &read);
  if (status == llk::kNotFound) return llk::kOk;
  if (status != llk::kOk) return status;
  *size = read;
  return llk::kOk;
}

}  // namespace ktr
