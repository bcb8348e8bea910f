// Read-only values from an XML document, addressed by slash-separated element
// paths that start at the document: in "Settings/Log/Enable" the root element is
// Settings, which holds Log, which holds Enable. Each segment picks the first
// child element of that name. A value is the element's text (its first child
// when that is text or CDATA, with surrounding white space removed).
//
// Reads take the lock given at creation, when there is one. The bundle never
// writes the file.
#pragma once
#include <cstdint>
#include <memory>

#include "llk/core/pObject.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace llk {

class cMutex;
class cString;

class cXMLBundle : public pObject {
 public:
  static constexpr uint32_t kKind = 0x48;
  // Longer segments never match an element.
  static constexpr size_t kMaxSegment = 127;

  // Loads the file; null when it does not exist (status 5 inside) or does not
  // parse (status 7 inside). lock may be null; it is retained.
  static cXMLBundle* Create(const char* path, cMutex* lock);

  cXMLBundle();
  ~cXMLBundle() override;
  Status Init() override { return kNotSupported; }
  Status Init(const char* path, cMutex* lock);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cXMLBundle"; }

  // The element exists and, when attribute is not null, carries it.
  bool Has(const char* path, const char* attribute) const;
  // Only the texts "True", "true", "False" and "false" count; anything else
  // leaves *value unchanged and answers false. The same holds for every getter
  // when the element or its text is missing or does not parse.
  bool GetBool(const char* path, bool* value) const;
  // Decimal, or hexadecimal after "0x".
  bool GetUInt32(const char* path, uint32_t* value) const;
  // A new autoreleased copy of the element's text.
  bool GetString(const char* path, cString** value) const;

 private:
  pugi::xml_node Find(const char* path) const;
  // The element's text, or null.
  const char* TextOf(const char* path) const;

  std::unique_ptr<pugi::xml_document> document_;
  cMutex* lock_ = nullptr;  // retained, may be null
};

}  // namespace llk
