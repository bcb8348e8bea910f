// Text columns aligned to their widest cell.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace ktrtool {

class cTable {
 public:
  explicit cTable(std::vector<std::string> header, std::string indent = "")
      : header_(std::move(header)), indent_(std::move(indent)) {}
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  bool Empty() const { return rows_.empty(); }
  // The last column is not padded; cells never hold line breaks.
  void Print(std::FILE* out) const;

 private:
  std::vector<std::string> header_;
  std::string indent_;
  std::vector<std::vector<std::string>> rows_;
};

// The text on one line: control characters shown as escapes, long texts
// cut with "..." after `limit` bytes (0: no limit).
std::string OneLine(const std::string& text, size_t limit = 0);

// The items separated by ", "; "" for none.
std::string Joined(const std::vector<std::string>& items);

}  // namespace ktrtool
