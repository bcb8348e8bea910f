// Value boxes: cData, cNumber64, cPointer.
#include <gtest/gtest.h>

#include <cstring>

#include "llk/containers/cData.h"
#include "llk/containers/cNumber64.h"
#include "llk/containers/cPointer.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

// Checks the objects that box a byte buffer, a 64-bit number and an address. The fixture keeps an
// autorelease pool open for the whole test body. One buffer is followed through growing, shrinking
// and wiping, numbers are compared by kind and by raw bits separately, and the pointer box must
// return the exact 64 bits it was given.
class BoxesTest : public ::testing::Test {
 protected:
  llk::ScopedPool pool_;
};

// The range excludes its end, and an empty range is true without reading a byte.
bool AllZero(const uint8_t* bytes, uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST_F(BoxesTest, DataSizesAndUsedLength) {
  llk::cData* data = llk::cData::Create(16);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->KindCode(), 0x07u);
  EXPECT_STREQ(data->ClassName(), "cData");
  EXPECT_EQ(data->Used(), 0u);
  EXPECT_TRUE(AllZero(data->Bytes(), 0, 16));
  data->SetUsed(40);
  EXPECT_EQ(data->Used(), 16u);  // clamped to the size

  std::memset(data->Bytes(), 0xAB, 16);
  // Growing moves only the size: the used length and the 16 bytes written before must carry over.
  ASSERT_EQ(data->Resize(32), llk::kOk);
  EXPECT_EQ(data->Size(), 32u);
  EXPECT_EQ(data->Used(), 16u);
  EXPECT_EQ(data->Bytes()[15], 0xAB);
  EXPECT_TRUE(AllZero(data->Bytes(), 16, 32));  // the grown part is zero-filled
  // Shrinking below the used length pulls it down too, here from 16 to 8.
  ASSERT_EQ(data->Resize(8), llk::kOk);
  EXPECT_EQ(data->Used(), 8u);
  // Wiping clears contents and used length but keeps the buffer, so its 8 bytes can still be read.
  data->Wipe();
  EXPECT_EQ(data->Used(), 0u);
  EXPECT_TRUE(AllZero(data->Bytes(), 0, 8));
  ASSERT_EQ(data->Resize(0), llk::kOk);
  EXPECT_EQ(data->Bytes(), nullptr);
}

TEST_F(BoxesTest, DataWithBytesCopies) {
  const char bytes[] = {1, 2, 3};
  llk::cData* data = llk::cData::WithBytes(bytes, sizeof bytes);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Used(), 3u);
  EXPECT_EQ(std::memcmp(data->Bytes(), bytes, 3), 0);
  EXPECT_NE(static_cast<const void*>(data->Bytes()), static_cast<const void*>(bytes));
  // A null source with a nonzero length yields no object, while a size of zero is still a valid
  // empty box.
  EXPECT_EQ(llk::cData::WithBytes(nullptr, 4), nullptr);
  EXPECT_NE(llk::cData::Create(0), nullptr);
}

TEST_F(BoxesTest, NumberKeepsKindAndRawBits) {
  llk::cNumber64* n = llk::cNumber64::Create();
  EXPECT_EQ(n->KindCode(), 0x15u);
  EXPECT_STREQ(n->ClassName(), "cNumber64");
  EXPECT_EQ(n->Kind(), llk::cNumber64::kUInt64);  // a fresh number is unsigned 0
  EXPECT_EQ(n->AsUInt64(), 0u);

  struct {
    llk::cNumber64* number;
    uint32_t kind;
  } const cases[] = {
      {llk::cNumber64::FromBool(true), llk::cNumber64::kBool},
      {llk::cNumber64::FromInt64(-2), llk::cNumber64::kInt64},
      {llk::cNumber64::FromUInt64(UINT64_MAX), llk::cNumber64::kUInt64},
      {llk::cNumber64::FromDouble(2.5), llk::cNumber64::kDouble},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.number, nullptr);
    EXPECT_EQ(c.number->Kind(), c.kind);
    // Copy hands over one reference and Adopt takes it without adding another, so the count must
    // be exactly 1.
    llk::Ref<llk::cNumber64> copy = llk::Ref<llk::cNumber64>::Adopt(c.number->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->RetainCount(), 1u);
    EXPECT_EQ(copy->Kind(), c.kind);
    EXPECT_EQ(copy->AsUInt64(), c.number->AsUInt64());
  }
  EXPECT_EQ(cases[0].number->AsByte(), 1u);
  EXPECT_EQ(cases[1].number->AsInt64(), -2);
  // -2 is 0xFFFFFFFFFFFFFFFE in two's complement, which ends in 0xFE.
  EXPECT_EQ(cases[1].number->AsByte(), 0xFEu);  // no conversion: the low byte
  EXPECT_EQ(cases[3].number->AsDouble(), 2.5);
  // As an IEEE 754 double, 1.0 has a biased exponent of 1023 (0x3FF) and a zero fraction.
  n->SetDouble(1.0);
  EXPECT_EQ(n->AsUInt64(), 0x3FF0000000000000ull);
  // The setter must overwrite all 64 bits; writing only the low byte would leave 0x3FF0 from the
  // double at the top.
  n->SetBool(false);
  EXPECT_EQ(n->Kind(), llk::cNumber64::kBool);
  EXPECT_EQ(n->AsInt64(), 0);
}

TEST_F(BoxesTest, PointerReadsBackUnchanged) {
  int target = 0;
  llk::cPointer* p = llk::cPointer::WithAddress(&target);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Address(), &target);
  EXPECT_EQ(p->KindCode(), 0x29u);
  EXPECT_STREQ(p->ClassName(), "cPointer");
  EXPECT_EQ(llk::cPointer::Create(0xFFFFFFFFFFFFFFF0ull)->Value(), 0xFFFFFFFFFFFFFFF0ull);
}

}  // namespace
