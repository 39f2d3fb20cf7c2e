// Why the component's last save of a library failed, beyond the fixed
// interface's result: the text the converter passes on to its observer.
#pragma once

#include "SymbolLib.h"

#include <string>

namespace orvane {

// Empty when the last save succeeded, when none was made, or when the
// library is not the component's own (a test's stand-in).
std::string LastSaveError(MapSymbolLib* pLib);

}  // namespace orvane
