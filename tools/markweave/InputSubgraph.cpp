// The point-symbol and pattern inputs of `markweave convert` (not built yet).
#include "tools/markweave/ConvertInputs.h"

bool ConvertPointsInput(ConvertContext&, const std::string&, std::string& error) {
    error = "converting point-symbol files is not available in this build yet";
    return false;
}

bool ConvertPatternsInput(ConvertContext&, const std::string&, std::string& error) {
    error = "converting pattern files is not available in this build yet";
    return false;
}
