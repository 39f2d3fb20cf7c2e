/*
 * Gives tests surroundings they can change and then drop: scratch folders, caught messages, a file
 * size limit, and the command line run inside the test process. The scoped objects change state of
 * the whole process or the disk in their constructors and undo it in their destructors, so those
 * of one kind must end in the reverse order of their making. The path helpers go through PathOf,
 * which makes UTF-8 names work alike on both platforms. The text reader and writer rest on the
 * byte ones, so no line end is translated.
 */
#include "support/TestSupport.h"

#include "platform/Files.h"
#include "tools/markweave/Cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <cerrno>
#  include <csignal>
#  include <sys/resource.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace mwtest {

// Hands the sink this object's address as its context, so the object must stay where it is while
// it lives.
CaughtMessages::CaughtMessages() : m_previous(MarkweaveSetMessageSink(&CaughtMessages::Catch, this)) {}

CaughtMessages::~CaughtMessages() { MarkweaveSetMessageSink(m_previous, nullptr); }

// A static member, since the sink is a plain function pointer; the object comes back through
// pContext. The text is copied into a string, so the pointer need not outlive the call.
void MARKWEAVE_CALL CaughtMessages::Catch(const char* pszUtf8, unsigned int, void* pContext) {
    static_cast<CaughtMessages*>(pContext)->m_texts.emplace_back(pszUtf8);
}

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

// The process id keeps test processes running side by side apart, and the counter keeps apart the
// folders of one process. Test Suite.Name in process 123 gets "mwtest-123-0-Suite.Name" first.
TempDir::TempDir(const fs::path& parent) {
    static std::atomic<int> counter{0};
#if defined(_WIN32)
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    // Null outside a running test; the folder's name then ends in "mw".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "mw";
    // Parameterised tests have '/' in their names, which would otherwise make nested folders.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    fs::path p = parent / ("mwtest-" + std::to_string(pid) + "-" + std::to_string(counter++) + "-" + name.substr(0, 60));
    // Process ids come round again, so a killed run may have left a folder of this very name.
    fs::remove_all(p);
    fs::create_directories(p);
    m_path = p.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports failure without throwing, as a throw from a destructor would end
    // the process.
    fs::remove_all(PathOf(m_path), ec);
}

std::string TempDir::File(const std::string& name) const { return (PathOf(m_path) / PathOf(name)).string(); }

fs::path PathOf(const std::string& path) {
    // From UTF-8 on both platforms: on Windows the library would otherwise
    // take a narrow string in the C locale's encoding.
    return fs::path(std::u8string(path.begin(), path.end()));
}

// Appended piece by piece: GCC 12 takes "/" + ... for an overlapping copy
// (-Wrestrict) when inlined.
std::string RootRelative(const std::string& path) {
    // relative_path() drops both drive and root: on Windows "C:\a\b" becomes "/a/b". A path that
    // was relative gains the slash too, "a/b" becoming "/a/b".
    std::string rooted = "/";
    rooted += PathOf(path).relative_path().generic_string();
    return rooted;
}

std::string MissingFileText() {
#if defined(_WIN32)
    return mwfs::SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
    return mwfs::SystemErrorText(ENOENT);
#endif
}

// A file that cannot be opened reads as empty, just like one of no bytes; Exists tells the two
// apart.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string LeftBehindPath(const std::string& target, const char* marker) {
    return mwfs::FreeNameBeside(target, marker);
}

bool Exists(const std::string& path) { return fs::exists(PathOf(path)); }

void MakeFolder(const std::string& path) { fs::create_directories(PathOf(path)); }

// ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with whatever the
// vector holds.
std::vector<orvane::StoredSymbol> LoadLib(const std::string& path) {
    std::vector<orvane::StoredSymbol> symbols;
    std::string error;
    if (!orvane::LoadLibraryFile(path, symbols, error)) ADD_FAILURE() << path << ": " << error;
    return symbols;
}

CliResult RunCli(const std::vector<std::string>& args) {
    // Holds pointers into the strings of args, which outlive the call. The first entry is the
    // program's name, so the count passed is args.size() + 1.
    std::vector<const char*> argv{"markweave"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int code = RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

// Root passes over permission bits, so a test that expects a refused write has to know.
bool RunningAsRoot() {
#if defined(_WIN32)
    return false;
#else
    return geteuid() == 0;
#endif
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
#if !defined(_WIN32)
    struct rlimit lim;
    if (getrlimit(RLIMIT_FSIZE, &lim) != 0) return;
    m_previous = lim.rlim_cur;
    // Past the limit the kernel also sends SIGXFSZ; the write's error is what
    // the code under test must see.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the soft limit alone. The hard one stays, and that is what lets an ordinary user
    // raise the soft limit again at the end.
    lim.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &lim) == 0;
#else
    (void)bytes;
#endif
}

FileSizeLimit::~FileSizeLimit() {
#if !defined(_WIN32)
    if (!m_active) return;
    struct rlimit lim;
    // Reads the limits afresh to hand the hard limit back unchanged.
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(m_previous);
    setrlimit(RLIMIT_FSIZE, &lim);
    // Comes after the limit is lifted: the other way round, a write in between could still raise
    // the signal with its old handling, by default the end of the process.
    std::signal(SIGXFSZ, m_previousHandler);
#endif
}

std::string FullDevicePath() {
#if defined(_WIN32)
    return {};
#else
    return "/dev/full";
#endif
}

std::string UncreatablePath() {
#if defined(_WIN32)
    return {};
#else
    return "/proc/markweave-test.lib";
#endif
}

bool RuntimeTrigIsAReference() {
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

}  // namespace mwtest
