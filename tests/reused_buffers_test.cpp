// The buffers that single conversions lease from their whole-file
// conversion: who gets the kept set and who gets a set of its own.
#include "kit/ReusedBuffers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Buffers {
    std::vector<int> v;
};

TEST(ReusedBuffersTest, LeasesUnderOneKeeperShareItsSetAndKeepItsRoom) {
    ScratchKeeper<Buffers> keeper;
    const Buffers* first = nullptr;
    {
        ScratchLease<Buffers> lease;
        first = &*lease;
        lease->v.assign(1000, 7);
    }
    ScratchLease<Buffers> again;
    EXPECT_EQ(&*again, first);
    EXPECT_GE(again->v.capacity(), 1000u) << "the room grown by the first record is kept";
}

TEST(ReusedBuffersTest, ALeaseWhileTheSetIsLeasedOrWithoutKeeperHasItsOwn) {
    {
        ScratchLease<Buffers> alone;
        ScratchKeeper<Buffers> keeper;
        ScratchLease<Buffers> outer;
        {
            ScratchLease<Buffers> inner;  // a conversion started from inside another
            EXPECT_NE(&*inner, &*outer);
            EXPECT_NE(&*inner, &*alone);
        }
        {
            // A whole-file conversion nested inside: its own kept set, and the
            // outer one is back once it ends.
            ScratchKeeper<Buffers> nested;
            ScratchLease<Buffers> a;
            const Buffers* nestedSet = &*a;
            EXPECT_NE(nestedSet, &*outer);
        }
    }
    // Every keeper has gone: a lease has a set of its own.
    ScratchLease<Buffers> after;
    ScratchLease<Buffers> second;
    EXPECT_NE(&*after, &*second);
}

TEST(ReusedBuffersTest, KeepersOnOtherThreadsAreNotSeen) {
    ScratchKeeper<Buffers> keeper;
    const Buffers* mine = nullptr;
    {
        ScratchLease<Buffers> lease;
        mine = &*lease;
    }
    const Buffers* theirs = nullptr;
    std::thread t([&] {
        ScratchLease<Buffers> lease;
        theirs = &*lease;
    });
    t.join();
    EXPECT_NE(theirs, mine);
}

}  // namespace
