// The buffers that conversions lease from their converter's session: who
// gets a set back with its room, and who gets a set of its own.
#include "kit/ConvertSession.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct Buffers {
    std::vector<int> v;
};
struct OtherBuffers {
    std::vector<int> v;
};

using mwconv::ScratchSets;

TEST(ReusedBuffersTest, ALaterLeaseGetsTheSetBackWithItsRoom) {
    ScratchSets sets;
    const Buffers* first = nullptr;
    {
        ScratchSets::Lease<Buffers> lease(sets);
        first = &*lease;
        lease->v.assign(1000, 7);
    }
    ScratchSets::Lease<Buffers> again(sets);
    EXPECT_EQ(&*again, first);
    EXPECT_GE(again->v.capacity(), 1000u) << "the room grown by the first record is kept";
}

TEST(ReusedBuffersTest, ALeaseWhileTheSetIsLeasedHasItsOwnAndBothAreKept) {
    ScratchSets sets;
    const Buffers* outerSet = nullptr;
    const Buffers* innerSet = nullptr;
    {
        ScratchSets::Lease<Buffers> outer(sets);
        outerSet = &*outer;
        {
            ScratchSets::Lease<Buffers> inner(sets);  // a conversion started from inside another
            innerSet = &*inner;
            EXPECT_NE(innerSet, outerSet);
            // Another kind of buffers never gets either set.
            ScratchSets::Lease<OtherBuffers> other(sets);
            EXPECT_NE(static_cast<const void*>(&*other), static_cast<const void*>(outerSet));
            EXPECT_NE(static_cast<const void*>(&*other), static_cast<const void*>(innerSet));
        }
        EXPECT_EQ(sets.Free(), 2u) << "the inner set and the other kind's are back";
    }
    EXPECT_EQ(sets.Free(), 3u);
    // Two leases at once get the two sets made before, and no third.
    ScratchSets::Lease<Buffers> a(sets);
    ScratchSets::Lease<Buffers> b(sets);
    const std::set<const Buffers*> got{&*a, &*b};
    EXPECT_EQ(got, (std::set<const Buffers*>{outerSet, innerSet}));
    EXPECT_EQ(sets.Free(), 1u);
}

TEST(ReusedBuffersTest, WorkersGetASetEachAndSessionsShareNone) {
    ScratchSets sets;
    ScratchSets others;  // another converter's
    const Buffers* theirs = nullptr;
    {
        ScratchSets::Lease<Buffers> lease(others);
        theirs = &*lease;
    }
    constexpr int kWorkers = 4;
    for (int round = 0; round < 3; ++round) {
        std::vector<const Buffers*> got(kWorkers, nullptr);
        {
            // Every worker holds its lease until all of them have one.
            ScratchSets::Lease<Buffers> caller(sets);
            std::vector<std::thread> workers;
            std::vector<std::unique_ptr<ScratchSets::Lease<Buffers>>> held(kWorkers);
            for (int i = 0; i < kWorkers; ++i) {
                workers.emplace_back([&, i] {
                    held[static_cast<size_t>(i)] = std::make_unique<ScratchSets::Lease<Buffers>>(sets);
                    got[static_cast<size_t>(i)] = &**held[static_cast<size_t>(i)];
                });
            }
            for (std::thread& t : workers) t.join();
            got.push_back(&*caller);
        }
        const std::set<const Buffers*> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct.size(), got.size()) << "round " << round;
        EXPECT_EQ(distinct.count(theirs), 0u);
        // Later rounds reuse the sets of the first: none is made or lost.
        EXPECT_EQ(sets.Free(), static_cast<size_t>(kWorkers + 1)) << "round " << round;
    }
}

}  // namespace
