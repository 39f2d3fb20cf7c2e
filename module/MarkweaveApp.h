// The library's application object. It has no behaviour of its own.
#pragma once

#include "framework/App.h"

class CMarkweaveApp : public CWinApp {
public:
    CMarkweaveApp();
};

extern CMarkweaveApp theApp;
