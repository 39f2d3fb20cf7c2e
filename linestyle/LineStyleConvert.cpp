// Line-style conversion (not built yet).
#include "Markweave.h"

short CMarkweave::ConvertLineSty(char*) { return 0; }
short CMarkweave::ConvertALineSty(short, short) { return 0; }
