// Fill-pattern conversion (not built yet).
#include "Markweave.h"

short CMarkweave::ConvertPattern(char*) { return 0; }
short CMarkweave::ConvertAPattern(short) { return 0; }
