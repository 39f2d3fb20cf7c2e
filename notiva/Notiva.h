// The message component: shows string nStringID of the module hInst.
#pragma once

#include "framework/App.h"

// nParam is passed through unused; nStyle is the Win32 message-box style.
// Returns 1 when the message was delivered, 0 when the text was not found.
long vDoMessage(MW_HINSTANCE hInst, unsigned int nStringID, long nParam, unsigned int nStyle);

#include <string>

namespace notiva {

// While one lives, the messages that vDoMessage shows on its thread come to
// it instead of the installed sink (or the message box): a caller that says
// what went wrong in its own words (the library's migration) keeps them,
// without changing the sink of other threads.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    bool Shown() const { return m_shown; }
    const std::string& Text() const { return m_text; }  // the last one shown

private:
    friend long ::vDoMessage(MW_HINSTANCE, unsigned int, long, unsigned int);
    MessageCapture* m_previous;
    bool m_shown = false;
    std::string m_text;
};

}  // namespace notiva
