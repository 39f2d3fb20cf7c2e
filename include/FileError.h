// The exception that the index file object throws when a write fails (a full
// disk, or a write while no file is open). It carries the file's path and the
// operating system's reason. The converter never catches it.
#pragma once

#include "MarkweaveExport.h"

#include <stdexcept>
#include <string>

class MARKWEAVE_API CFileWriteError : public std::runtime_error {
public:
    CFileWriteError(const std::string& path, const std::string& reason);
    ~CFileWriteError() override;
    const std::string& Path() const { return m_path; }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};
