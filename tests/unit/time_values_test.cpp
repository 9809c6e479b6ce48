#include <gtest/gtest.h>

#include "timeval/packed_date_time.h"

TEST(PackDateTime, KnownValues) {
    EXPECT_EQ(PackDateTime({2000, 1, 1, 0, 0, 0}), 0x28210000u);
    EXPECT_EQ(PackDateTime({2024, 3, 15, 14, 30, 45}), 0x586F73D6u);
}
