/*
 * The XML file is parsed once at creation, and later reads only search the tree in memory. A read
 * takes the optional lock, walks the path one segment at a time to an element, picks up its
 * leading text and converts or copies it. The lock stays held until that is done, because the text
 * is a pointer into the document. A missing element travels through these steps as an empty node
 * and ends as a plain false.
 */
#include "llk/system/cXMLBundle.h"

#include <cstring>
#include <new>
#include <pugixml.hpp>

#include "llk/system/cMutex.h"
#include "llk/text/TextNumbers.h"
#include "llk/text/cString.h"

namespace llk {
namespace {

// Holds the bundle's lock, when it has one, for one read.
class ReadGuard {
 public:
  // The mutex is re-entrant, so a caller that already holds it may read without blocking itself.
  explicit ReadGuard(cMutex* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~ReadGuard() {
    if (lock_) lock_->Unlock();
  }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  cMutex* lock_;
};

}  // namespace

cXMLBundle* cXMLBundle::Create(const char* path, cMutex* lock) {
  return CreateAutoreleased<cXMLBundle>(path, lock);
}

cXMLBundle::cXMLBundle() = default;

cXMLBundle::~cXMLBundle() { ReleaseIf(lock_); }

Status cXMLBundle::Init(const char* path, cMutex* lock) {
  if (!path) return kNoMemory;
  document_.reset(new (std::nothrow) pugi::xml_document);
  if (!document_) return kNoMemory;
  // White space around a value is layout, not part of it: "<Enable> true
  // </Enable>" reads as true.
  const pugi::xml_parse_result result =
      document_->load_file(path, pugi::parse_default | pugi::parse_trim_pcdata);
  switch (result.status) {
    case pugi::status_ok:
      break;
    case pugi::status_file_not_found:
      return kNotFound;
    case pugi::status_out_of_memory:
      return kNoMemory;
    default:
      return kRefused;
  }
  // Taken only after a successful parse, so a bundle whose load failed holds no reference to the
  // lock.
  lock_ = Retained(lock);
  return kOk;
}

// Walks down without backtracking: for "Settings/Log/Enable", if the first Log has no Enable, a
// second Log is not tried. The segments are 8, 3 and 6 bytes long, each copied out because child()
// wants a terminated name.
pugi::xml_node cXMLBundle::Find(const char* path) const {
  if (!path || !*path) return {};
  pugi::xml_node node = *document_;
  char segment[kMaxSegment + 1];
  const char* rest = path;
  for (;;) {
    const char* slash = std::strchr(rest, '/');
    const size_t length = slash ? static_cast<size_t>(slash - rest) : std::strlen(rest);
    // An empty segment ends the search, so a leading, doubled or trailing slash finds nothing.
    if (length == 0 || length > kMaxSegment) return {};
    std::memcpy(segment, rest, length);
    segment[length] = '\0';
    node = node.child(segment);
    // child() compares names alone and processing instructions have names too, hence the check of
    // the type.
    if (!node || node.type() != pugi::node_element) return {};
    if (!slash) return node;
    rest = slash + 1;
  }
}

const char* cXMLBundle::TextOf(const char* path) const {
  // An empty node has no first child, and a null node's type is neither of the two below, so a
  // failed search needs no test of its own. An element with no content, or with a child element
  // first, gives null as well.
  const pugi::xml_node first = Find(path).first_child();
  if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) return nullptr;
  return first.value();
}

bool cXMLBundle::Has(const char* path, const char* attribute) const {
  ReadGuard hold(lock_);
  const pugi::xml_node node = Find(path);
  if (!node) return false;
  // Presence is what counts: an attribute with an empty value is still found.
  return !attribute || node.attribute(attribute);
}

bool cXMLBundle::GetBool(const char* path, bool* value) const {
  if (!value) return false;
  ReadGuard hold(lock_);
  const char* text = TextOf(path);
  if (!text) return false;
  if (std::strcmp(text, "True") == 0 || std::strcmp(text, "true") == 0) {
    *value = true;
    return true;
  }
  if (std::strcmp(text, "False") == 0 || std::strcmp(text, "false") == 0) {
    *value = false;
    return true;
  }
  return false;
}

bool cXMLBundle::GetUInt32(const char* path, uint32_t* value) const {
  if (!value) return false;
  ReadGuard hold(lock_);
  const char* text = TextOf(path);
  return text && ParseUInt32(text, value);
}

bool cXMLBundle::GetString(const char* path, cString** value) const {
  if (!value) return false;
  ReadGuard hold(lock_);
  const char* text = TextOf(path);
  if (!text) return false;
  cString* copy = cString::WithText(text, false);
  // The caller's pointer is written only once the copy exists, so a failed copy leaves it as it
  // was.
  if (!copy) return false;
  *value = copy;
  return true;
}

}  // namespace llk
