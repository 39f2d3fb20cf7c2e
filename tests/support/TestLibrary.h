// A symbol library of the test's own behind CreateSymbolLib, for as long as
// the scope lives: its AppendSymbol runs the test's hook (which may look at
// the converter from inside a conversion, or throw); its other calls do
// nothing. With no hook, creating the library fails. The converter's message
// goes to a silent sink meanwhile. Both are restored when the scope ends,
// also when an assertion leaves the test early.
#pragma once

#include "MessageSink.h"
#include "SymbolLib.h"
#include "orvane/Factory.h"

#include <functional>

namespace mwtest {

class ScopedTestLibrary {
public:
    using AppendHook = std::function<long(CMapSymbol*)>;

    explicit ScopedTestLibrary(AppendHook append);
    ~ScopedTestLibrary();
    ScopedTestLibrary(const ScopedTestLibrary&) = delete;
    ScopedTestLibrary& operator=(const ScopedTestLibrary&) = delete;

private:
    AppendHook m_previousHook;
    orvane::SymbolLibFactory m_previousFactory;
    MW_MESSAGE_SINK m_previousSink;
};

}  // namespace mwtest
