// The one error convention of the file layer: every call that can fail
// returns a Status (or a Result holding a value), never an empty string, a
// bool with an out-string or a null pointer. A failure carries what kind of
// failure it is, for the callers that act on it (a file held by another run,
// a name that is taken, a file system without hard links), and the reason in
// words, the system's own where the system refused (see SystemErrorText).
#pragma once

#include <string>
#include <utility>

namespace mwfs {

enum class Errc {
    kOk,
    kMissing,      // nothing at the path, or its folder does not exist
    kExists,       // the name is taken
    kHeld,         // another run or program holds the file
    kNotPlain,     // a folder, device, pipe or socket where a plain file is needed
    kTooLarge,     // larger than the limit asked for
    kNoLinks,      // the file system makes no second names (hard links)
    kBadLink,      // a link that leads nowhere, or a loop of links
    kNameTooLong,  // a name or path longer than the file system takes
    kInjected,     // a test made this call fail (platform/Faults.h)
    kSystem,       // any other refusal of the system
};

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    Status(Errc code, std::string reason) : m_code(code), m_reason(std::move(reason)) {}

    bool Ok() const { return m_code == Errc::kOk; }
    explicit operator bool() const { return Ok(); }
    Errc Code() const { return m_code; }
    // Empty on success.
    const std::string& Reason() const { return m_reason; }

    // The same failure with `what` put before its reason ("flush failed: ...").
    Status Prefixed(const std::string& what) const {
        return Ok() ? *this : Status(m_code, what + ": " + m_reason);
    }
    // For a failure that is deliberately let go (a clean-up that the next run
    // redoes): says so where the call stands.
    void Ignore() const {}

private:
    Errc m_code = Errc::kOk;
    std::string m_reason;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}  // NOLINT: a value is a success
    Result(Status failure) : m_status(std::move(failure)) {}  // NOLINT: only failures are passed

    bool Ok() const { return m_status.Ok(); }
    explicit operator bool() const { return Ok(); }
    const Status& GetStatus() const { return m_status; }
    Errc Code() const { return m_status.Code(); }
    const std::string& Reason() const { return m_status.Reason(); }

    T& Value() { return m_value; }
    const T& Value() const { return m_value; }
    T& operator*() { return m_value; }
    const T& operator*() const { return m_value; }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    Status m_status;
};

}  // namespace mwfs
