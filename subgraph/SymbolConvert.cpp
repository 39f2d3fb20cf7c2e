// Point-symbol conversion (not built yet).
#include "Markweave.h"

short CMarkweave::Markweave(char*) { return 0; }
short CMarkweave::ConvertASymbol(short) { return 0; }
short CMarkweave::_GetSubGraphRect(short, D_RECT*) { return 0; }
