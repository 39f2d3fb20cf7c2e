// The framework's file object for the symbol index file. Its declaration
// stands in include/MarkweaveFile.h, because the exported converter embeds
// it; File.cpp implements it for the two platforms. Readers honour its
// exclusive hold (see ../symindex).
#pragma once

#include "MarkweaveFile.h"
