/* Export macro of the markweave library: dllexport while building the DLL,
 * dllimport for its users, nothing for the static build. On Linux the
 * library is built with hidden visibility and a version script; only the
 * public interface is exported. MARKWEAVE_CALL is the calling convention of
 * the C interface (__cdecl on Windows, whatever the host's default).
 * Plain C comments: the C headers include this one. */
#ifndef MARKWEAVE_EXPORT_H
#define MARKWEAVE_EXPORT_H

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

#if defined(_WIN32)
#  define MARKWEAVE_CALL __cdecl
#else
#  define MARKWEAVE_CALL
#endif

#endif
