// Helpers shared by the tests: a scratch folder per test, whole-file reads
// and writes, and the library reader.
#pragma once

#include "MessageSink.h"
#include "orvane/LibFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mwtest {

// A fresh folder, removed with everything in it when the object goes: in the
// system's folder for temporary files, or in `parent`.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // The path of `name` (UTF-8, may hold folders) inside the folder.
    std::string File(const std::string& name) const;

private:
    std::string m_path;
};

// Paths in these helpers are char* paths as the library takes them: UTF-8
// on Linux, and on Windows in the process code page, which the tests'
// manifest makes UTF-8 too.

// A path as the file system library takes it, from such a path.
std::filesystem::path PathOf(const std::string& path);

// `path` without its drive and with '/' between its parts: the spelling that
// begins with '/', as Wine hands Linux paths on and as a Windows user writes
// a path from the root of the current drive.
std::string RootRelative(const std::string& path);

// The system's text for a file that does not exist (in a folder that does).
std::string MissingFileText();

std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);

// A path beside `target` named exactly as the file layer names the files that
// runs leave there for `marker` (platform/LeftBehind.h), free when it is made:
// what a killed run would have left.
std::string LeftBehindPath(const std::string& target, const char* marker);

// Loads a library file; fails the test (ADD_FAILURE) when it does not load.
std::vector<orvane::StoredSymbol> LoadLib(const std::string& path);

// Catches the library's one user message while it lives (a test that makes
// a library fail prints nothing); the sink before is restored at the end.
class CaughtMessages {
public:
    CaughtMessages();
    ~CaughtMessages();
    CaughtMessages(const CaughtMessages&) = delete;
    CaughtMessages& operator=(const CaughtMessages&) = delete;
    // The messages shown meanwhile, in order.
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    static void MARKWEAVE_CALL Catch(const char* pszUtf8, unsigned int nStyle, void* pContext);
    std::vector<std::string> m_texts;
    MW_MESSAGE_SINK m_previous;
};

// A mutable C string for the char* parameters of the exported classes.
class CStr {
public:
    explicit CStr(const std::string& s) : m_buf(s.begin(), s.end()) { m_buf.push_back('\0'); }
    operator char*() { return m_buf.data(); }

private:
    std::vector<char> m_buf;
};

// Runs the command line in-process; returns the exit code.
struct CliResult {
    int code;
    std::string out;
    std::string err;
};
CliResult RunCli(const std::vector<std::string>& args);

bool RunningAsRoot();

// Platform facilities some tests need; where the platform lacks them the
// test skips.

// While alive, no file of this process may grow past `bytes`: a write beyond
// fails as on a full disk. Active() is false where this cannot be done.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    unsigned long long m_previous = 0;
    void (*m_previousHandler)(int) = nullptr;
};

// A device whose every write fails with "no space", or empty.
std::string FullDevicePath();

// A path in a folder that takes no new file, not even from root, or empty.
std::string UncreatablePath();

// True where the C runtime's cos and sin reduce every argument exactly and
// round within an ulp (GNU libc), so that they can serve as a reference.
bool RuntimeTrigIsAReference();

}  // namespace mwtest
