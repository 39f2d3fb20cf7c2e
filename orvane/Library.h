// What the component's own library tells beyond the interface: why its last
// save failed.
#pragma once

#include "SymbolLib.h"

#include <string>

namespace orvane {

// Why the last SaveSymbolLib of `pLib` returned 0, e.g. "flush failed: No
// space left on device". Empty before any save, after a save that wrote and
// checked the whole file, and for a library that is not the component's own
// (one put behind CreateSymbolLib by a test).
std::string LastSaveError(MapSymbolLib* pLib);

}  // namespace orvane
