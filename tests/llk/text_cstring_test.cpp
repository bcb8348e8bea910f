// The string object: borrowing and copy on write, capacity rules, reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"

namespace {

using llk::cString;
using llk::Ref;

// Checks how the string object borrows, owns, grows and reads its text. A string starts on the
// caller's bytes or on a buffer of its own, and a changing call moves a borrowed one to its own
// buffer before writing. Assign and Append then grow the buffer to the exact length needed, while
// Format cuts the text to fit. Strings made by the create calls stay with the fixture's pool,
// whereas Copy and Substring hand over a reference that the test adopts.
class StringTest : public ::testing::Test {
 protected:
  llk::ScopedPool pool_;
};

TEST_F(StringTest, PlainCreationAndKind) {
  cString* s = llk::CreateAutoreleased<cString>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Capacity(), 64u);
  EXPECT_EQ(s->Length(), 0u);
  EXPECT_STREQ(s->Text(), "");
  EXPECT_EQ(s->KindCode(), 0x1fu);
  EXPECT_STREQ(s->ClassName(), "cString");
}

TEST_F(StringTest, BorrowedTextIsCopiedOnFirstChange) {
  // A writable array, so that a stray write would show up in the comparisons below.
  char bytes[] = "camera";
  cString* s = cString::WithText(bytes, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Text(), bytes);
  // A borrowed string has no spare room: its capacity is the length of the text.
  EXPECT_EQ(s->Capacity(), 6u);
  // A copy of a borrowed string points at the same bytes.
  Ref<cString> copy = Ref<cString>::Adopt(s->Copy());
  EXPECT_EQ(copy->Text(), bytes);
  EXPECT_TRUE(copy->IsBorrowed());

  EXPECT_TRUE(s->Append("s"));
  EXPECT_NE(s->Text(), bytes);
  EXPECT_FALSE(s->IsBorrowed());
  EXPECT_STREQ(s->Text(), "cameras");
  EXPECT_STREQ(bytes, "camera");  // the caller's bytes are never written
  EXPECT_EQ(copy->Text(), bytes);

  // Every changing operation copies first, even one that keeps the text.
  cString* t = cString::WithText(bytes, true);
  EXPECT_TRUE(t->Reserve(t->Capacity()));
  EXPECT_FALSE(t->IsBorrowed());
  cString* u = cString::WithText(bytes, true);
  ASSERT_TRUE(u->Format("%s", "x"));  // capacity 6 leaves room for 5 bytes
  EXPECT_STREQ(u->Text(), "x");
  EXPECT_STREQ(bytes, "camera");
}

TEST_F(StringTest, CopiedTextOwnsItsBytes) {
  char bytes[] = "abc";
  cString* s = cString::WithText(bytes, false);
  EXPECT_NE(s->Text(), bytes);
  EXPECT_EQ(s->Capacity(), 3u);
  // Changing the source after creation would show through if the string still pointed at it.
  bytes[0] = 'z';
  EXPECT_STREQ(s->Text(), "abc");
}

TEST_F(StringTest, ReserveSetsTheCapacityExactlyButNeverBelowTheLength) {
  cString* s = cString::WithText("hello", false);
  // Five bytes are in use, so 4 is refused and the capacity stays as it was.
  EXPECT_FALSE(s->Reserve(4));
  EXPECT_EQ(s->Capacity(), 5u);
  EXPECT_TRUE(s->Reserve(100));
  EXPECT_EQ(s->Capacity(), 100u);
  EXPECT_TRUE(s->Reserve(5));
  EXPECT_EQ(s->Capacity(), 5u);
  EXPECT_STREQ(s->Text(), "hello");
}

TEST_F(StringTest, AssignAndAppendGrowToTheExactLength) {
  cString* s = cString::Create(4);
  // Growth adds no reserve: 8 bytes raise the capacity from 4 to 8, and two more raise it to 10.
  EXPECT_TRUE(s->Assign("abcdefgh"));
  EXPECT_EQ(s->Capacity(), 8u);
  EXPECT_EQ(s->Length(), 8u);
  EXPECT_TRUE(s->Append("ij"));
  EXPECT_EQ(s->Capacity(), 10u);
  EXPECT_STREQ(s->Text(), "abcdefghij");

  // Empty texts: append changes nothing, assign empties and keeps the buffer.
  EXPECT_TRUE(s->Append(""));
  EXPECT_STREQ(s->Text(), "abcdefghij");
  EXPECT_TRUE(s->Assign(""));
  EXPECT_EQ(s->Length(), 0u);
  EXPECT_STREQ(s->Text(), "");
  EXPECT_EQ(s->Capacity(), 10u);
  // A shorter text keeps the capacity.
  EXPECT_TRUE(s->Assign("xy"));
  EXPECT_EQ(s->Capacity(), 10u);
  EXPECT_EQ(s->Length(), 2u);
}

TEST_F(StringTest, AppendingItsOwnTextWorksAcrossAGrowth) {
  cString* s = cString::WithText("ab", false);
  // The argument points into the very buffer that must grow from 2 to 4 bytes, so the old bytes
  // have to stay readable until they are copied.
  EXPECT_TRUE(s->Append(s->Text()));
  EXPECT_STREQ(s->Text(), "abab");
}

TEST_F(StringTest, FormatCutsAtCapacityMinusOneAndNeverGrows) {
  cString* s = cString::Create(64);
  const std::string hundred(100, 'q');
  EXPECT_TRUE(s->Format("%s", hundred.c_str()));
  // Format counts its terminator within the capacity, so 64 leaves 63 bytes of text. Assign, in
  // contrast, can fill the capacity completely.
  EXPECT_EQ(s->Length(), 63u);
  EXPECT_EQ(s->Capacity(), 64u);
  EXPECT_EQ(std::string(s->Text()), hundred.substr(0, 63));

  EXPECT_TRUE(s->Format("%d-%s", 7, "x"));
  EXPECT_STREQ(s->Text(), "7-x");
  EXPECT_EQ(s->Length(), 3u);
  // Nothing written reports failure.
  EXPECT_FALSE(s->Format("%s", ""));
  EXPECT_EQ(s->Length(), 0u);
  // With a capacity of 0 there is no room even for the terminator.
  EXPECT_FALSE(cString::Create(0)->Format("x"));
}

TEST_F(StringTest, UpdateLengthFollowsDirectWrites) {
  cString* s = cString::Create(8);
  char* buffer = s->MutableText();
  ASSERT_NE(buffer, nullptr);
  // A capacity of 8 means 8 bytes of text plus the terminator, hence the limit of 9.
  std::snprintf(buffer, 9, "%s", "abcd");
  // Writing through the pointer bypasses the string, so the stored length has to be refreshed
  // afterwards.
  s->UpdateLength();
  EXPECT_EQ(s->Length(), 4u);
}

TEST_F(StringTest, SubstringRules) {
  // Both positions are inclusive: 1 to 3 takes "elt". The last valid position is 5, so a range
  // ending at 6 yields null instead of being cut.
  cString* s = cString::WithText("keltra", false);
  struct {
    uint64_t first, last;
    const char* expected;  // null: no substring
  } const cases[] = {
      {0, 5, "keltra"}, {1, 3, "elt"}, {5, 5, "a"},
      {3, 2, nullptr},  {0, 6, nullptr}, {6, 6, nullptr},
  };
  for (const auto& c : cases) {
    Ref<cString> part = Ref<cString>::Adopt(s->Substring(c.first, c.last));
    if (!c.expected) {
      EXPECT_FALSE(part) << c.first << ".." << c.last;
      continue;
    }
    ASSERT_TRUE(part) << c.first << ".." << c.last;
    EXPECT_STREQ(part->Text(), c.expected);
    EXPECT_EQ(part->Length(), std::string(c.expected).size());
    EXPECT_EQ(part->RetainCount(), 1u);  // owned by the caller, not pooled
  }
}

TEST_F(StringTest, CompareAndHasPrefix) {
  cString* s = cString::WithText("abc", false);
  EXPECT_EQ(s->CompareText("abc"), 0);
  EXPECT_EQ(s->CompareText("abd"), -1);
  EXPECT_EQ(s->CompareText("ab"), 1);
  EXPECT_EQ(s->CompareText("\xe9"), -1);  // bytes compare as unsigned values
  EXPECT_EQ(s->Compare(cString::WithText("abc", true)), 0);

  EXPECT_EQ(s->HasPrefix("ab"), 0);
  EXPECT_EQ(s->HasPrefix(""), 0);
  // The result is an ordering, not a yes or no: 0 means the prefix matches, and -1 or 1 tells
  // which side is lower at the first difference.
  EXPECT_EQ(s->HasPrefix("b"), -1);
  EXPECT_EQ(s->HasPrefix("aa"), 1);
  EXPECT_EQ(s->HasPrefix("abcd"), -1);  // longer than the string, though it starts with it
}

TEST_F(StringTest, FindCharSplitsAList) {
  cString* s = cString::WithText("a;bc;;d", false);
  std::string pieces;
  uint64_t start = 0;
  for (;;) {
    uint64_t at = start;
    // The position is the start of the search on entry and the match on success. Here the
    // separators are found at 1, 4 and 5, and the last piece ends at the length, 7.
    const bool found = s->FindChar(';', &at);
    const uint64_t end = found ? at : s->Length();
    // Skips empty pieces. Between the separators at 4 and 5, start and end are both 5, and a range
    // of 5 to 4 has no substring.
    if (end > start) {
      Ref<cString> piece = Ref<cString>::Adopt(s->Substring(start, end - 1));
      pieces += piece->Text();
    }
    pieces += '|';
    if (!found) break;
    start = at + 1;
  }
  EXPECT_EQ(pieces, "a|bc||d|");

  uint64_t position = 7;
  EXPECT_FALSE(s->FindChar('a', &position));  // at the end
  // The search only runs forward, so the 'a' at position 0 isn't found from 2.
  position = 2;
  EXPECT_FALSE(s->FindChar('a', &position));
}

TEST_F(StringTest, DescribeNamesTheClassAndTheAddress) {
  cString* s = cString::WithText("x", false);
  cString* d = s->Describe();
  ASSERT_NE(d, nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "<cString: 0x%lX>", reinterpret_cast<unsigned long>(s));
  EXPECT_STREQ(d->Text(), expected);
  EXPECT_EQ(d->Capacity(), 64u);
}

}  // namespace
