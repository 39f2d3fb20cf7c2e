/*
 * Puts a symbol library that calls the test's hook behind the factory. The hook sits in a global
 * because the factory function has no parameter to carry it. Each scope saves the hook and factory
 * it replaces and puts them back at its end, so nested scopes must end in reverse order.
 */
#include "support/TestLibrary.h"

namespace mwtest {
namespace {

ScopedTestLibrary::AppendHook g_hook;

class HookLibrary final : public MapSymbolLib {
public:
    long AppendSymbol(CMapSymbol* pSymbol) override { return g_hook(pSymbol); }
    long GetSymbolCount() override { return 0; }
    long ReleaseSymbolLib() override {
        // The object frees itself here; the private destructor stops outside code from deleting a
        // HookLibrary.
        delete this;
        return 1;
    }
    long SaveSymbolLib() override { return 1; }

private:
    ~HookLibrary() = default;
};

long MakeHookLibrary(char*, MapSymbolLib** ppLib) {
    if (!g_hook) return 0;
    *ppLib = new HookLibrary;
    return 1;
}

void Quiet(const char*, unsigned int, void*) {}

}  // namespace

ScopedTestLibrary::ScopedTestLibrary(AppendHook append)
    : m_previousHook(std::move(g_hook)),
      m_previousFactory(orvane::SetSymbolLibFactory(&MakeHookLibrary)),
      m_previousSink(MarkweaveSetMessageSink(&Quiet, nullptr)) {
    g_hook = std::move(append);
}

ScopedTestLibrary::~ScopedTestLibrary() {
    g_hook = std::move(m_previousHook);
    orvane::SetSymbolLibFactory(m_previousFactory);
    MarkweaveSetMessageSink(m_previousSink, nullptr);
}

}  // namespace mwtest
