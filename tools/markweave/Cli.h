// The markweave command line, callable in-process (the tests drive it so).
#pragma once

#include <ostream>

// Exit codes: 0 success, 1 failure (or "not found" for lookup), 2 usage error.
int RunMarkweave(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
