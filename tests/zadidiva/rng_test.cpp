#include <gtest/gtest.h>

#include "zadidiva/rng.h"

TEST(Rng, placeholder) { LcgRandom r = lcgSetSeed(0); EXPECT_EQ(lcgNextBits(&r, 32), -1155484576); }
