#include "ktr/EmbeddedDocuments.h"

#include <cstring>

// The build generates one source per document and the table below (see
// cmake/EmbedResources.cmake).
#define KTR_EMBEDDED_DOCUMENT(name, symbol) \
  extern const unsigned char symbol[];      \
  extern const std::size_t symbol##Size;
namespace ktr::embedded {
#include "EmbeddedDocumentTable.inc"
}  // namespace ktr::embedded
#undef KTR_EMBEDDED_DOCUMENT

namespace ktr {

namespace {

struct cDocument {
  const char* name;
  const unsigned char* text;
  const std::size_t* size;
};

#define KTR_EMBEDDED_DOCUMENT(name, symbol) {name, embedded::symbol, &embedded::symbol##Size},
// A closing entry keeps the table valid when no document is embedded.
const cDocument kDocuments[] = {
#include "EmbeddedDocumentTable.inc"
    {nullptr, nullptr, nullptr},
};
#undef KTR_EMBEDDED_DOCUMENT

}  // namespace

const char* EmbeddedDocument(const char* name, std::size_t* size) {
  if (!name) return nullptr;
  for (const cDocument& document : kDocuments) {
    if (document.name && std::strcmp(document.name, name) == 0) {
      if (size) *size = *document.size;
      return reinterpret_cast<const char*>(document.text);
    }
  }
  return nullptr;
}

const char* EmbeddedDocument(const char* name) { return EmbeddedDocument(name, nullptr); }

}  // namespace ktr
