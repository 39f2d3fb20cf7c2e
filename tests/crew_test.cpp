// The worker threads a conversion keeps for its phases: phases on one crew
// share the same threads, a job's exception reaches the caller, every
// thread has ended once the crew has, and a converter's session keeps one
// crew for its outermost call.
#include "kit/ConvertSession.h"
#include "kit/OrderedWork.h"
#include "platform/Crew.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Counts the threads that ended after touching their mark.
std::atomic<int> g_ended{0};
struct EndMark {
    bool touched = false;
    ~EndMark() {
        if (touched) g_ended.fetch_add(1);
    }
};
thread_local EndMark t_mark;

struct NoLocal {};

// One phase: 400 tasks on `workers` workers; records which threads worked
// and checks that every task is finished in order on the calling thread.
void Phase(int workers, std::mutex& lock, std::set<std::thread::id>& seen, mwcrew::Crew* crew) {
    int next = 0, expected = 0;
    const std::thread::id caller = std::this_thread::get_id();
    mwconv::RunOrdered<int, int, NoLocal>(
        workers,
        [&](int& t) {
            if (next == 400) return false;
            t = next++;
            return true;
        },
        [&](const int& t, int& r, NoLocal&) {
            r = t * 3;
            t_mark.touched = true;
            std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
        },
        [&](const int& t, int& r) {
            EXPECT_EQ(t, expected++);
            EXPECT_EQ(r, t * 3);
            EXPECT_EQ(std::this_thread::get_id(), caller);
        },
        crew);
    EXPECT_EQ(expected, 400);
}

TEST(CrewTest, PhasesOnOneCrewShareTheirThreadsAndItsEndJoinsThem) {
    for (const int workers : {2, 4, 8}) {
        SCOPED_TRACE(workers);
        g_ended = 0;
        std::mutex lock;
        std::set<std::thread::id> seen;
        size_t started = 0;
        {
            mwcrew::Crew crew;
            for (int phase = 0; phase < 3; ++phase) Phase(workers, lock, seen, &crew);
            started = crew.Threads();
        }
        seen.erase(std::this_thread::get_id());
        EXPECT_GE(seen.size(), 1u);
        EXPECT_LE(seen.size(), static_cast<size_t>(workers));
        EXPECT_LE(started, static_cast<size_t>(workers));
        // Every crew thread that worked has ended, not merely been told to.
        EXPECT_EQ(g_ended.load(), static_cast<int>(seen.size()));
    }
}

TEST(CrewTest, WithoutACrewEachPhaseHasThreadsOfItsOwn) {
    g_ended = 0;
    std::mutex lock;
    std::set<std::thread::id> seen;
    Phase(4, lock, seen, nullptr);
    seen.erase(std::this_thread::get_id());
    // The phase's own threads are joined when it returns.
    EXPECT_EQ(g_ended.load(), static_cast<int>(seen.size()));
}

TEST(CrewTest, AJobsExceptionReachesTheCallerAndTheCrewGoesOn) {
    mwcrew::Crew crew;
    {
        mwcrew::JobGroup jobs(&crew);
        std::atomic<int> ran{0};
        ASSERT_TRUE(jobs.Start([&] { ++ran; }));
        ASSERT_TRUE(jobs.Start([] { throw std::runtime_error("job failed"); }));
        ASSERT_TRUE(jobs.Start([&] { ++ran; }));
        try {
            jobs.Wait();
            ADD_FAILURE() << "the job's exception was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job failed");
        }
        EXPECT_EQ(ran.load(), 2);
        jobs.Wait();  // thrown once
    }
    // A failing task of an ordered run, on the crew's threads: the tasks
    // before it are finished, and the threads take the next phase.
    int next = 0, finished = 0;
    EXPECT_THROW((mwconv::RunOrdered<int, int, NoLocal>(
                     4,
                     [&](int& t) {
                         if (next == 300) return false;
                         t = next++;
                         return true;
                     },
                     [](const int& t, int&, NoLocal&) {
                         if (t == 150) throw std::runtime_error("task failed");
                     },
                     [&](const int&, int&) { ++finished; }, &crew)),
                 std::runtime_error);
    EXPECT_EQ(finished, 150);
    const size_t before = crew.Threads();
    std::mutex lock;
    std::set<std::thread::id> seen;
    Phase(4, lock, seen, &crew);
    EXPECT_EQ(crew.Threads(), before);
}

// The threads a crew starts follow from the jobs handed out alone: a job
// that has already ended still keeps its thread until its group is waited
// for. Otherwise how many threads (and allocations) a run makes would
// depend on how fast its threads got back, and a test that fails the N-th
// allocation of a run would miss its mark.
TEST(CrewTest, TheThreadsStartedFollowFromTheJobsNotFromHowSoonTheyEnd) {
    mwcrew::Crew crew;
    {
        mwcrew::JobGroup jobs(&crew);
        std::promise<void> firstRan;
        ASSERT_TRUE(jobs.Start([&] { firstRan.set_value(); }));
        firstRan.get_future().wait();
        // Room for the first job's thread to get back to the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(jobs.Start([] {}));
        ASSERT_TRUE(jobs.Start([] {}));
        jobs.Wait();
    }
    EXPECT_EQ(crew.Threads(), 3u);
    // Phases after it take the same threads, and start more only for more jobs.
    const auto phase = [&crew](int n) {
        mwcrew::JobGroup jobs(&crew);
        std::atomic<int> ran{0};
        for (int i = 0; i < n; ++i) ASSERT_TRUE(jobs.Start([&] { ++ran; }));
        jobs.Wait();
        EXPECT_EQ(ran.load(), n);
    };
    phase(2);
    EXPECT_EQ(crew.Threads(), 3u);
    phase(5);
    EXPECT_EQ(crew.Threads(), 5u);
    phase(3);
    EXPECT_EQ(crew.Threads(), 5u);
}

// A converter's session keeps one crew for its outermost call: a call made
// from inside it (an observer's callback) takes the same threads, the crew
// ends with the outer call, and another converter's session has its own.
TEST(CrewTest, ASessionKeepsOneCrewForItsOutermostCall) {
    mwconv::ConvertSession session, other;
    EXPECT_EQ(session.Crew(), nullptr);
    g_ended = 0;
    std::mutex lock;
    std::set<std::thread::id> seen;
    {
        const mwconv::ConvertSession::CrewHold outer(session);
        mwcrew::Crew* const crew = session.Crew();
        ASSERT_NE(crew, nullptr);
        Phase(4, lock, seen, session.Crew());
        const size_t started = crew->Threads();
        {
            const mwconv::ConvertSession::CrewHold inner(session);
            EXPECT_EQ(session.Crew(), crew);
            Phase(4, lock, seen, session.Crew());
            EXPECT_EQ(crew->Threads(), started) << "the nested call took the outer call's threads";
            const mwconv::ConvertSession::CrewHold theirs(other);
            ASSERT_NE(other.Crew(), nullptr);
            EXPECT_NE(other.Crew(), crew);
        }
        EXPECT_EQ(session.Crew(), crew) << "the nested call's end leaves the crew to the outer call";
        EXPECT_EQ(other.Crew(), nullptr);
    }
    EXPECT_EQ(session.Crew(), nullptr);
    seen.erase(std::this_thread::get_id());
    EXPECT_GE(seen.size(), 1u);
    EXPECT_EQ(g_ended.load(), static_cast<int>(seen.size())) << "every thread of the call has ended with it";
}

// A job spells paths as the thread that started it: a conversion started by
// the C interface (UTF-8) opens nothing on a worker in the code page, and
// the crew's threads, shared across phases, take each phase's spelling.
TEST(CrewTest, JobsSpellPathsAsTheThreadThatStartedThem) {
    {
        // Without a crew: threads of the group's own.
        const mwfs::Utf8Paths spelling(true);
        std::atomic<bool> seen{false};
        mwcrew::JobGroup group(nullptr);
        ASSERT_TRUE(group.Start([&] { seen = mwfs::PathsInUtf8(); }));
        group.Wait();
        EXPECT_TRUE(seen.load());
    }
    mwcrew::Crew crew;
    for (const bool utf8 : {true, false, true}) {
        const mwfs::Utf8Paths spelling(utf8);
        std::atomic<int> same{0};
        mwcrew::JobGroup group(&crew);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(group.Start([&] { same.fetch_add(mwfs::PathsInUtf8() == utf8 ? 1 : 0); }));
        group.Wait();
        EXPECT_EQ(same.load(), 3) << (utf8 ? "UTF-8" : "code page");
    }
    EXPECT_FALSE(mwfs::PathsInUtf8()) << "the spelling ends with its block";
}

}  // namespace
