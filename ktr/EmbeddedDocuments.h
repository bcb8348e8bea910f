// The register descriptions compiled into the library: every resources/*.xml,
// found by its file name without ".xml" ("KeltraSystem" for the system
// document).
#pragma once
#include <cstddef>

namespace ktr {

// The document's text, terminated by a zero byte, valid as long as the
// library is loaded; null for a name that is not embedded (or a null name).
const char* EmbeddedDocument(const char* name);
// The same with its length in bytes (without the terminator) in *size.
const char* EmbeddedDocument(const char* name, std::size_t* size);

}  // namespace ktr
