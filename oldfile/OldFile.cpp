// Old library files held in memory under small integer handles.
#include "oldfile/OldFile.h"

#include "platform/Files.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
std::map<HFILE, std::unique_ptr<std::vector<uint8_t>>> g_files;
HFILE g_nextHandle = 1;

bool ReadWhole(const char* path, std::vector<uint8_t>& out, std::string& reason) {
    mwfs::Result<std::vector<uint8_t>> bytes = mwfs::ReadWholeFile(path);
    if (bytes) {
        out = std::move(*bytes);
        return true;
    }
    reason = bytes.Code() == mwfs::Errc::kNotPlain ? "not a regular file"
             : bytes.Code() == mwfs::Errc::kTooLarge ? "larger than 2 GiB"
                                                       : bytes.Reason();
    return false;
}

}  // namespace

HFILE OldFileOpen(const char* pszPath, std::string* pReason) {
    std::string reason;
    if (pszPath == nullptr || *pszPath == '\0') {
        if (pReason) *pReason = "no path given";
        return HFILE_ERROR;
    }
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    if (!ReadWhole(pszPath, *bytes, reason)) {
        if (pReason) *pReason = reason;
        return HFILE_ERROR;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    HFILE h = g_nextHandle;
    g_nextHandle = (g_nextHandle == 0x7fffffff) ? 1 : g_nextHandle + 1;
    g_files[h] = std::move(bytes);
    return h;
}

void OldFileClose(HFILE hFile) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_files.erase(hFile);
}

OldFileBytes OldFileView(HFILE hFile) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_files.find(hFile);
    if (it == g_files.end()) return {nullptr, 0};
    return {it->second->data(), it->second->size()};
}
