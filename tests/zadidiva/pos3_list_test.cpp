/*
 * Checks Pos3List. createPos3List reserves a starting capacity, appendPos3List doubles it when
 * full and keeps entries in order, and freePos3List empties the list and can be called twice. A
 * list already at INT32_MAX cannot double, so an append returns 0 and leaves buffer, count and
 * capacity unchanged.
 */
#include "zadidiva/pos3_list.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Pos3List, GrowsByDoublingAndKeepsOrder) {
    Pos3List l;
    ASSERT_EQ(createPos3List(&l, 8), 1);
    struct Step {
        int32_t appended, capacity;
    };
    // Capacity starts at 8, doubles to 16 on the 9th append and to 32 on the 17th.
    const Step steps[] = {{8, 8}, {9, 16}, {16, 16}, {17, 32}};
    int32_t n = 0;
    for (const auto& s : steps) {
        while (n < s.appended) {
            Pos3 p{n, -n, n * 2};
            ASSERT_EQ(appendPos3List(&l, &p), 1);
            n++;
        }
        EXPECT_EQ(l.capacity, s.capacity) << "after " << s.appended;
    }
    for (int32_t i = 0; i < l.count; i++) {
        EXPECT_EQ(l.buffer[i].x, i);
        EXPECT_EQ(l.buffer[i].y, -i);
        EXPECT_EQ(l.buffer[i].z, i * 2);
    }
    freePos3List(&l);
    EXPECT_EQ(l.buffer, nullptr);
    EXPECT_EQ(l.capacity, 0);
    EXPECT_EQ(l.count, 0);
    freePos3List(&l);  // a second release frees nothing
}

TEST(Pos3List, GrowthPastTheLimitAnswersErrorAndKeepsList) {
    Pos3 storage[1] = {{1, 2, 3}};
    // The storage holds one element while the list claims INT32_MAX, so the append must give up
    // without writing anything.
    Pos3List l{storage, INT32_MAX, INT32_MAX};  // a full list that cannot double
    Pos3 p{4, 5, 6};
    EXPECT_EQ(appendPos3List(&l, &p), 0);
    EXPECT_EQ(l.buffer, storage);
    EXPECT_EQ(l.count, INT32_MAX);
    EXPECT_EQ(l.capacity, INT32_MAX);
}

}  // namespace
