/*
 * Prints rows of text as aligned columns and brings strings and lists into single-line form. Print
 * measures the header and all rows before it writes anything, since a column is as wide as its
 * longest cell.
 */
#include "cTable.h"

#include <algorithm>

namespace ktrtool {

void cTable::Print(std::FILE* out) const {
  std::vector<size_t> widths(header_.size(), 0);
  // A row of one cell (a heading) does not widen the first column.
  auto measure = [&](const std::vector<std::string>& row) {
    if (row.size() < 2) return;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  auto print = [&](const std::vector<std::string>& row) {
    std::string line = indent_;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Pads to the column width plus two blanks: width 8 and a cell of 5 bytes give 5 blanks. The
      // last cell gets none.
      if (i + 1 < row.size()) line.append(widths[i] - std::min(widths[i], row[i].size()) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  };
  if (std::any_of(header_.begin(), header_.end(), [](const std::string& h) { return !h.empty(); })) print(header_);
  for (const auto& row : rows_) print(row);
}

std::string OneLine(const std::string& text, size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else out += static_cast<char>(c);
  }
  // The limit counts bytes after escaping and the dots come on top: limit 5 turns "abcdefg" into
  // "abcde...". With 0 nothing is cut.
  if (limit && out.size() > limit) out = out.substr(0, limit) + "...";
  return out;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace ktrtool
