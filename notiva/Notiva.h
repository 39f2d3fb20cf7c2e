// The message component: shows string nStringID of the module hInst.
#pragma once

#include "framework/App.h"

// nParam is passed through unused; nStyle is the Win32 message-box style.
// Returns 1 when the message was delivered, 0 when the text was not found.
long vDoMessage(MW_HINSTANCE hInst, unsigned int nStringID, long nParam, unsigned int nStyle);
