// Every internal result maps to exactly one public status.
#include <gtest/gtest.h>

#include "PublicStatus.h"

namespace {

struct Case {
  int64_t internal;
  KtrStatus expected;
};

TEST(ToPublicStatus, MapsKernelEngineGenTLAndPublicValues) {
  const Case cases[] = {
      {0, 0},
      // already public values pass through
      {-1, -1}, {-7, -7}, {-13, -13}, {-20, -20}, {-1000, -1000},
      // kernel and engine statuses
      {1, -13}, {2, -14}, {3, -14}, {4, -1}, {5, -3}, {6, -12}, {7, -13}, {8, -17},
      {9, -11}, {10, -11}, {11, -19}, {12, -1}, {13, -13}, {14, -13}, {15, -11},
      {16, -19}, {17, -13}, {18, -9}, {19, -13}, {21, -13}, {101, -13}, {102, -13},
      {104, -13}, {105, -10}, {106, -6}, {107, -6}, {108, -6}, {109, -13}, {0xFFFFFFFF, -13},
      // GenTL codes
      {-1001, -13},  // GC_ERR_ERROR
      {-1002, -1}, {-1003, -1}, {-1004, -6}, {-1005, -6}, {-1006, -4}, {-1007, -3},
      {-1008, -13},  // GC_ERR_NO_DATA
      {-1009, -7}, {-1010, -20}, {-1011, -12}, {-1012, -19}, {-1013, -9}, {-1014, -6},
      {-1015, -13},  // GC_ERR_INVALID_ADDRESS
      {-1016, -9}, {-1017, -7},
      {-1018, -13},  // GC_ERR_PARSING_CHUNK_DATA
      {-1019, -11}, {-1020, -14}, {-1021, -14},
      {-1022, -13},  // GC_ERR_BUSY
      {-10000, -19}, {-10001, -13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ktr::ToPublicStatus(c.internal), c.expected) << "internal value " << c.internal;
  }
}

}  // namespace
