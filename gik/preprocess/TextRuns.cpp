#include "gik/preprocess/TextRuns.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace gik {

namespace {

bool IsText(pugi::xml_node node) {
  const pugi::xml_node_type type = node.type();
  return type == pugi::node_pcdata || type == pugi::node_cdata;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// True when the markup before `at` (white space skipped) ends an element
// tag, so that no text run precedes `at`. A '>' can also end a comment or
// a processing instruction, or stand in text, or in an attribute value;
// each of those answers false, which is only cautious.
bool TagEndsBefore(const char* data, const char* at) {
  const char* p = at;
  while (p > data && IsBlank(p[-1])) --p;
  if (p == data || p[-1] != '>') return false;
  // "-->", "?>" and "]]>" end no tag (a comment may hold a '<' of its own).
  if (p - 1 > data && (p[-2] == '-' || p[-2] == '?' || p[-2] == ']')) return false;
  for (const char* q = p - 1; q > data;) {
    --q;
    if (*q == '>') return false;
    if (*q == '<') return q[1] != '!' && q[1] != '?';
  }
  return false;
}

// True when a quote comes right before `at` (white space skipped): the
// markup there may stand in an attribute value, which the parser tolerates
// even though XML does not.
bool QuoteBefore(const char* data, const char* at) {
  while (at > data && IsBlank(at[-1])) --at;
  return at > data && (at[-1] == '"' || at[-1] == '\'');
}

const char* Find(const char* at, const char* stop, char c) {
  return static_cast<const char*>(std::memchr(at, c, size_t(stop - at)));
}

// True when an element tag follows `at` (white space skipped).
bool TagStartsAfter(const char* at, const char* stop) {
  while (at < stop && IsBlank(*at)) ++at;
  return stop - at >= 2 && at[0] == '<' && at[1] != '!' && at[1] != '?';
}

}  // namespace

bool TextMayBeSplit(const char* data, size_t size) {
  if (!data) return true;
  if (size >= 2) {
    const auto a = static_cast<unsigned char>(data[0]), b = static_cast<unsigned char>(data[1]);
    if ((a == 0xff && b == 0xfe) || (a == 0xfe && b == 0xff) || a == 0 || b == 0) return true;
  }
  // Text split in two needs a second run after the markup: either a CDATA
  // section (a run of its own) or plain text right after a comment or a
  // processing instruction. Only "<!" and "<?" open those, and '!' and '?'
  // are rare enough in a description to look for them alone. The markup is
  // taken in document order, each construct skipped whole, so that a
  // comment's or a section's contents are never taken for markup.
  const char* const stop = data + size;
  const char* at = data;
  const char* bang = Find(at, stop, '!');
  const char* question = Find(at, stop, '?');
  for (;;) {
    if (bang && bang < at) bang = Find(at, stop, '!');
    if (question && question < at) question = Find(at, stop, '?');
    const char* open = !bang ? question : !question ? bang : bang < question ? bang : question;
    if (!open) break;
    at = open + 1;
    if (open == data || open[-1] != '<') continue;
    if (QuoteBefore(data, open - 1)) return true;
    std::string_view close;
    if (*open == '?') {
      close = "?>";
    } else if (stop - open >= 3 && open[1] == '-' && open[2] == '-') {
      close = "-->";
    } else if (stop - open >= 8 && std::memcmp(open, "![CDATA[", 8) == 0) {
      // A section that an element holds alone, the common case, is one
      // run: <Formula><![CDATA[A < B]]></Formula>.
      const void* end = memmem(open, size_t(stop - open), "]]>", 3);
      if (!end) return true;
      at = static_cast<const char*>(end) + 3;
      if (!TagEndsBefore(data, open - 1) || !TagStartsAfter(at, stop)) return true;
      continue;
    } else {
      continue;  // a declaration such as DOCTYPE, outside any element
    }
    const void* end = memmem(at, size_t(stop - at), close.data(), close.size());
    if (!end) return true;  // unterminated: the parser will judge
    at = static_cast<const char*>(end) + close.size();
    const char* next = at;
    while (next < stop && IsBlank(*next)) ++next;
    if (next < stop && *next != '<') return true;
  }
  return false;
}

namespace {

bool JoinTextRunsOrThrow(pugi::xml_node root) {
  std::string joined;
  // Document order without recursion: nesting depth is the document's.
  pugi::xml_node node = root.first_child();
  while (node) {
    if (IsText(node)) {
      pugi::xml_node next = node.next_sibling();
      if (IsText(next)) {
        joined.assign(node.value());
        do {
          joined.append(next.value());
          pugi::xml_node after = next.next_sibling();
          node.parent().remove_child(next);
          next = after;
        } while (IsText(next));
        if (!node.set_value(joined.c_str())) return false;
      }
    } else if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  return true;
}

}  // namespace

bool JoinTextRuns(pugi::xml_node root) {
  try {
    return JoinTextRunsOrThrow(root);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace gik
