// Machine-readable output: JSON written as it is produced, indented. Texts
// are written as UTF-8; where a text is no valid UTF-8, each ill-formed
// sequence (as many bytes as a strict decoder rejects at once) is written as
// the escape \ufffd, so the output is valid JSON whatever a camera reports.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ktrtool {

class cJsonWriter {
 public:
  // oneLine: the whole document on one line (a record of a stream of them,
  // one per line), values separated by ", ".
  explicit cJsonWriter(std::FILE* out, bool oneLine = false) : out_(out), oneLine_(oneLine) {}
  // Ends the document with a newline.
  ~cJsonWriter();

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value inside an object.
  void Key(const std::string& key);

  void String(const std::string& value);
  void Integer(int64_t value);
  void Unsigned(uint64_t value);
  // Non-finite numbers have no JSON form: they are written as null.
  void Float(double value);
  void Bool(bool value);
  void Null();

  // Key and value in one.
  void Field(const std::string& key, const std::string& value) { Key(key), String(value); }
  void Field(const std::string& key, const char* value) { Key(key), value ? String(value) : Null(); }
  void Field(const std::string& key, int64_t value) { Key(key), Integer(value); }
  void Field(const std::string& key, bool value) { Key(key), Bool(value); }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void Quoted(const std::string& text);

  std::FILE* out_;
  bool oneLine_ = false;
  struct cLevel {
    bool empty = true;
  };
  std::vector<cLevel> levels_;
  bool afterKey_ = false;
  bool wroteAnything_ = false;
};

}  // namespace ktrtool
