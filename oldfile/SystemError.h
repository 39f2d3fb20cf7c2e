// The operating system's own words for why a call failed, on both platforms:
// the message text Windows has for a GetLastError code, the C library's text
// for an errno value on Linux. Every layer that reports a failed system call
// shows this text, never a bare number.
#pragma once

#include <string>

// The text for `code` (a GetLastError code on Windows, an errno value on
// Linux), without a trailing full stop or line end. A code the system has no
// text for gives "system error <code>". On Windows the text is in the
// process's code page, as its paths are.
std::string SystemErrorText(unsigned long code);

// The text for the calling thread's last error: GetLastError() on Windows,
// errno on Linux. Call it straight after the failed call.
std::string LastSystemErrorText();

// The calling thread's last error code: GetLastError() on Windows, errno on
// Linux. ClearSystemError sets it to 0, so that a code read after a failure
// that made no system call is 0.
unsigned long LastSystemErrorCode();
void ClearSystemError();
