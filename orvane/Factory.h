// Lets a test put a library implementation of its own behind
// CreateSymbolLib (for instance one that refuses appends, or one that fails
// to be created). Null restores the component's own library.
#pragma once

#include "SymbolLib.h"

namespace orvane {

typedef long (*SymbolLibFactory)(char* pszPath, MapSymbolLib** ppLib);

// Returns the previous factory.
SymbolLibFactory SetSymbolLibFactory(SymbolLibFactory factory);

}  // namespace orvane
