// Replacing a file that another program holds for a moment (Windows only: a
// virus scanner or an indexer opens a file without letting others delete
// it, and the rename over it fails until it lets go). The replacement tries
// again after growing waits, then gives up and says so, the target kept.
// The waits are the tests': the holder lets go at a given try, so nothing
// here waits on a clock.
#include "platform/AtomicFile.h"
#include "platform/Faults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Another program's hold on a file, from a thread of its own: the file open
// for reading and writing, shared for both but not for deleting (so that no
// rename can replace it), until it is told to let go.
class Holder {
public:
    explicit Holder(const std::string& path) : m_path(mwtest::PathOf(path).wstring()) {
        m_thread = std::thread([this] { Hold(); });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_holding || m_failed; });
    }
    ~Holder() {
        LetGo();
        m_thread.join();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool Holding() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_holding;
    }
    // Returns once the file is closed.
    void LetGo() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_letGo = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding; });
    }

private:
    void Hold() {
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::unique_lock<std::mutex> lock(m_lock);
        if (h == INVALID_HANDLE_VALUE) {
            m_failed = true;
            m_changed.notify_all();
            return;
        }
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_letGo; });
        CloseHandle(h);
        m_holding = false;
        m_changed.notify_all();
    }

    std::wstring m_path;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_failed = false;
    bool m_letGo = false;
};

// The test's waits: counts them, and lets the holder go at try `letGoAt`
// (0: never).
struct Waits {
    Holder* holder = nullptr;
    unsigned letGoAt = 0;
    unsigned count = 0;

    static void Wait(void* context, unsigned tries) {
        Waits& w = *static_cast<Waits*>(context);
        ++w.count;
        if (tries == w.letGoAt) w.holder->LetGo();
    }
};

class HeldReplaceTest : public ::testing::Test {
protected:
    void SetUp() override { mwtest::WriteText(target, "earlier"); }
    void TearDown() override { mwfault::SetRetryWait(nullptr, nullptr); }

    // Replaces the target with "new", as every writer of the project does.
    mwfs::Status Replace() {
        mwfs::AtomicFile out("the test file");
        if (mwfs::Status begun = out.Begin(target); !begun) return begun;
        if (mwfs::Status wrote = out.Write(std::string("new")); !wrote) return wrote;
        return out.Commit();
    }

    mwtest::TempDir dir;
    const std::string target = dir.File("held.txt");
};

TEST_F(HeldReplaceTest, HeldForAMomentIsReplacedOnceItIsLetGo) {
    Holder holder(target);
    ASSERT_TRUE(holder.Holding());
    Waits waits{&holder, 3};
    mwfault::SetRetryWait(&Waits::Wait, &waits);
    const mwfs::Status replaced = Replace();
    EXPECT_TRUE(replaced.Ok()) << replaced.Reason();
    EXPECT_EQ(waits.count, 3u) << "tried again until the holder let go";
    EXPECT_EQ(mwtest::ReadText(target), "new");
}

TEST_F(HeldReplaceTest, HeldLongerGivesUpSaysSoAndKeepsTheTarget) {
    Holder holder(target);
    ASSERT_TRUE(holder.Holding());
    Waits waits{&holder, 0};
    mwfault::SetRetryWait(&Waits::Wait, &waits);
    const mwfs::Status replaced = Replace();
    ASSERT_FALSE(replaced.Ok());
    EXPECT_EQ(waits.count, 8u) << "every wait of the bound taken";
    const std::string& reason = replaced.Reason();
    EXPECT_NE(reason.find("cannot replace the test file"), std::string::npos) << reason;
    EXPECT_NE(reason.find("tried 9 times over 1.5 s"), std::string::npos) << reason;
    holder.LetGo();
    EXPECT_EQ(mwtest::ReadText(target), "earlier");
    size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mwtest::PathOf(dir.Path()))) names += entry.exists();
    EXPECT_EQ(names, 1u) << "the temporary file is removed";
}

// The real waits (1.5 s in all), once: the same end.
TEST_F(HeldReplaceTest, RealWaitsGiveUpTheSameWay) {
    Holder holder(target);
    ASSERT_TRUE(holder.Holding());
    const mwfs::Status replaced = Replace();
    ASSERT_FALSE(replaced.Ok());
    EXPECT_NE(replaced.Reason().find("tried 9 times"), std::string::npos) << replaced.Reason();
    holder.LetGo();
    EXPECT_EQ(mwtest::ReadText(target), "earlier");
}

// A failure that is no hold (here a file that is not there to be put in
// place) is not waited for.
TEST_F(HeldReplaceTest, OtherFailuresAreNotWaitedFor) {
    Waits waits;
    mwfault::SetRetryWait(&Waits::Wait, &waits);
    const mwfs::Status renamed = mwfs::Rename(dir.File("absent.txt"), target);
    ASSERT_FALSE(renamed.Ok());
    EXPECT_EQ(renamed.Code(), mwfs::Errc::kMissing) << renamed.Reason();
    EXPECT_EQ(waits.count, 0u);
    EXPECT_EQ(renamed.Reason().find("tried"), std::string::npos) << renamed.Reason();
    EXPECT_EQ(mwtest::ReadText(target), "earlier");
}

}  // namespace

#endif  // _WIN32
