// The table of in-memory files.
#include "oldfile/MemoryFiles.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace mwmem {
namespace {

// Holds whole files as byte vectors in one map keyed by the path string, shared by the process and
// touched only under g_lock. Bytes are copied in and out, so a caller's buffer stays its own when
// another thread replaces the entry. The flag decides only what IsMemoryPath answers; storing and
// fetching do not look at it.
std::atomic<bool> g_enabled{false};
std::mutex g_lock;

std::map<std::string, std::vector<uint8_t>>& Table() {
    static std::map<std::string, std::vector<uint8_t>> table;
    return table;
}

}  // namespace

void Enable() { g_enabled.store(true); }

bool IsMemoryPath(const char* path) {
    return g_enabled.load(std::memory_order_relaxed) && path != nullptr && std::strncmp(path, "mem:", 4) == 0;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<uint8_t>& bytes = Table()[path];
    bytes.assign(data, data + size);
}

void Append(const std::string& path, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> hold(g_lock);
    // A path not yet in the table gets an empty entry here, so an append needs no Put before it.
    std::vector<uint8_t>& bytes = Table()[path];
    bytes.insert(bytes.end(), p, p + size);
}

bool Get(const std::string& path, std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Table().find(path);
    if (it == Table().end()) return false;
    bytes = it->second;
    return true;
}

void Remove(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    Table().erase(path);
}

void Clear() {
    std::lock_guard<std::mutex> hold(g_lock);
    Table().clear();
}

}  // namespace mwmem
