// The line-style input of `markweave convert` (not built yet).
#include "tools/markweave/ConvertInputs.h"

bool ConvertLinesInput(ConvertContext&, const std::string&, std::string& error) {
    error = "converting line-style files is not available in this build yet";
    return false;
}
