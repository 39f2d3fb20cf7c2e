// Export macro of the markweave library: dllexport while building the DLL,
// dllimport for its users, nothing for the static test build. On Linux the
// library is built with hidden visibility; only what carries this macro is
// exported.
#pragma once

#if defined(MARKWEAVE_STATIC)
#  define MARKWEAVE_API
#elif defined(_WIN32)
#  if defined(MARKWEAVE_BUILDING)
#    define MARKWEAVE_API __declspec(dllexport)
#  else
#    define MARKWEAVE_API __declspec(dllimport)
#  endif
#else
#  define MARKWEAVE_API __attribute__((visibility("default")))
#endif
