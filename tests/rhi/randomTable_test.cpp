// The fixed random table and its cyclic reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rhi/randomTable.h"

namespace {

TEST(RHIRandomTable, FilledBeforeMainFromTheLibraryGenerator) {
    // Nothing else in this program draws from rand() during start-up, so the
    // table holds the library's sequence from its initial seed.
    std::srand(1);
    int zeros = 0;
    for (int i = 0; i < zavRandomTable::SIZE; i++) {
        const float expected = static_cast<float>(std::rand() % 32768) / 32768.0f;
        const float value = zavRandomTable::Entry(i);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        if (i == 0 || i == 1024 || i == 2048) {
            EXPECT_EQ(value, 0.0f) << i;
        } else {
            EXPECT_EQ(value, expected) << i;
        }
        zeros += value == 0.0f;
    }
    EXPECT_GE(zeros, 3);
}

TEST(RHIRandomTable, NextCyclesThroughTheTable) {
    EXPECT_EQ(zavRandomTable::Cursor(), 0);
    EXPECT_EQ(zavRandomTable::Next(), 0.0f);
    EXPECT_EQ(zavRandomTable::Next(), zavRandomTable::Entry(1));
    for (int i = 2; i < zavRandomTable::SIZE; i++) {
        zavRandomTable::Next();
    }
    EXPECT_EQ(zavRandomTable::Cursor(), zavRandomTable::SIZE);
    EXPECT_EQ(zavRandomTable::Next(), zavRandomTable::Entry(0));
    EXPECT_EQ(zavRandomTable::Cursor(), 1);
    EXPECT_EQ(zavRandomTable::Entry(-1), 0.0f);
    EXPECT_EQ(zavRandomTable::Entry(zavRandomTable::SIZE), 0.0f);
}

}  // namespace
