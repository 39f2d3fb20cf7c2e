"""markweave for Python: the C interface of the markweave library
(markweave_c.h) through ctypes, with Python exceptions for its error codes.

The shared library is found, in this order: the path in the environment
variable MARKWEAVE_LIBRARY; the system's search for "markweave"
(ctypes.util.find_library); the plain names libmarkweave.so.0 (Linux) and
markweave.dll (Windows, with its MinGW runtime DLLs beside it; a 32-bit
Python, as the DLL is 32-bit).

    import markweave
    with markweave.Converter("new.lib") as conv:
        conv.open_index("new.idx")
        conv.convert_points("old.sym")
        conv.convert_patterns("old.pat")
        conv.convert_lines("old.lin")
        conv.write_lib_id(7)
        conv.save()
    with markweave.Index("new.idx") as index:
        index.new_id(markweave.POINT, 17)    # None when not found
"""

import ctypes
import ctypes.util
import os
import sys

__all__ = [
    "POINT", "PATTERN",
    "Converter", "Lookup", "Index",
    "MarkweaveError", "IndexOpenError", "ArgumentError", "LibraryError", "WriteError",
    "OutOfMemoryError", "IndexReadError", "InternalError", "SaveError",
]

# Line kinds of the symbol index file, as the lookups take them.
POINT = 1
PATTERN = 2

_DONE = 1
_NONE = 0


class MarkweaveError(Exception):
    """A negative result of the C interface: .code and the library's message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


class IndexOpenError(MarkweaveError):
    """The symbol index file cannot be opened for writing (MW_E_INDEX_OPEN)."""


class ArgumentError(MarkweaveError, ValueError):
    """A path the library refuses (MW_E_ARGUMENT)."""


class LibraryError(MarkweaveError):
    """The target library cannot be created (MW_E_LIBRARY)."""


class WriteError(MarkweaveError, OSError):
    """A write to the symbol index file failed (MW_E_WRITE)."""


class OutOfMemoryError(MarkweaveError, MemoryError):
    """Out of memory (MW_E_NO_MEMORY)."""


class IndexReadError(MarkweaveError, OSError):
    """The symbol index file cannot be read (MW_E_INDEX_READ)."""


class InternalError(MarkweaveError):
    """Any other failure inside the library (MW_E_INTERNAL)."""


class SaveError(MarkweaveError, OSError):
    """The target library could not be written (MW_E_SAVE)."""


_ERRORS = {
    -1: IndexOpenError, -2: ArgumentError, -3: LibraryError, -4: WriteError,
    -5: OutOfMemoryError, -6: IndexReadError, -7: InternalError, -8: SaveError,
}


def _load():
    names = []
    if os.environ.get("MARKWEAVE_LIBRARY"):
        names.append(os.environ["MARKWEAVE_LIBRARY"])
    found = ctypes.util.find_library("markweave")
    if found:
        names.append(found)
    names.append("markweave.dll" if sys.platform == "win32" else "libmarkweave.so.0")
    errors = []
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            errors.append("%s: %s" % (name, e))
    raise ImportError("markweave: the shared library cannot be loaded (set MARKWEAVE_LIBRARY): " + "; ".join(errors))


_lib = _load()

_c_int, _p = ctypes.c_int, ctypes.c_void_p
_i16, _i32 = ctypes.c_int16, ctypes.c_int32
_P16, _P32 = ctypes.POINTER(ctypes.c_int16), ctypes.POINTER(ctypes.c_int32)
_PP = ctypes.POINTER(ctypes.c_void_p)
_s = ctypes.c_char_p

for _name, _res, _args in [
    ("mw_last_error", _s, []),
    ("mw_converter_create", _c_int, [_s, _PP]),
    ("mw_converter_open_index", _c_int, [_p, _s]),
    ("mw_converter_convert_points", _c_int, [_p, _s]),
    ("mw_converter_convert_patterns", _c_int, [_p, _s]),
    ("mw_converter_convert_lines", _c_int, [_p, _s]),
    ("mw_converter_write_lib_id", _c_int, [_p, _i16]),
    ("mw_converter_save", _c_int, [_p]),
    ("mw_converter_free", None, [_p]),
    ("mw_lookup_open", _c_int, [_s, _PP]),
    ("mw_lookup_new_id", _c_int, [_p, _i16, _i32, _P32]),
    ("mw_lookup_old_id", _c_int, [_p, _i16, _i32, _P32]),
    ("mw_lookup_line_new_id", _c_int, [_p, _i16, _i16, _P32]),
    ("mw_lookup_line_old", _c_int, [_p, _i32, _P16, _P16]),
    ("mw_lookup_lib_id", _c_int, [_p, _P16]),
    ("mw_lookup_free", None, [_p]),
    ("mw_index_load", _c_int, [_s, _PP]),
    ("mw_index_new_id", _c_int, [_p, _i16, _i32, _P32]),
    ("mw_index_old_id", _c_int, [_p, _i16, _i32, _P32]),
    ("mw_index_line_new_id", _c_int, [_p, _i16, _i16, _P32]),
    ("mw_index_line_old", _c_int, [_p, _i32, _P16, _P16]),
    ("mw_index_lib_id", _c_int, [_p, _P16]),
    ("mw_index_free", None, [_p]),
]:
    _f = getattr(_lib, _name)
    _f.restype = _res
    _f.argtypes = _args


def _check(result):
    if result < 0:
        message = (_lib.mw_last_error() or b"").decode("utf-8", "replace")
        raise _ERRORS.get(result, MarkweaveError)(result, message)
    return result


def _path(p):
    """A path as the library takes it: bytes in the process's code page."""
    if isinstance(p, bytes):
        return p
    p = os.fspath(p)
    return p.encode("mbcs") if sys.platform == "win32" else os.fsencode(p)


def _int16(v, what):
    v = int(v)
    if not -32768 <= v <= 32767:
        raise ValueError("%s %d is outside -32768 to 32767" % (what, v))
    return v


def _int32(v, what):
    v = int(v)
    if not -2147483648 <= v <= 2147483647:
        raise ValueError("%s %d is outside the 32-bit range" % (what, v))
    return v


class _Handle:
    _free = None

    def __init__(self):
        self._h = None

    def close(self):
        """Frees the handle (for a converter: closes the index file). Idempotent."""
        if self._h is not None:
            type(self)._free(self._h)
            self._h = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def _handle(self):
        if self._h is None:
            raise ValueError("markweave: the handle is closed")
        return self._h


class Converter(_Handle):
    """CMarkweave: a new target library at lib_path. Order: open_index; the
    conversions in any order (the order decides the new ids); write_lib_id
    once; save; close. Raises LibraryError when the library cannot be
    created."""

    _free = _lib.mw_converter_free

    def __init__(self, lib_path):
        super().__init__()
        h = ctypes.c_void_p()
        _check(_lib.mw_converter_create(_path(lib_path), ctypes.byref(h)))
        self._h = h.value

    def open_index(self, index_path):
        """Creates or empties the symbol index file and holds it until close().
        Raises IndexOpenError."""
        _check(_lib.mw_converter_open_index(self._handle(), _path(index_path)))

    def _convert(self, f, path):
        return _check(f(self._handle(), _path(path))) == _DONE

    def convert_points(self, path):
        """Converts an old point-symbol file. True done, False the file cannot
        be opened. Raises WriteError when an index line cannot be written."""
        return self._convert(_lib.mw_converter_convert_points, path)

    def convert_patterns(self, path):
        """As convert_points, for an old fill-pattern file."""
        return self._convert(_lib.mw_converter_convert_patterns, path)

    def convert_lines(self, path):
        """As convert_points, for an old line-style file."""
        return self._convert(_lib.mw_converter_convert_lines, path)

    def write_lib_id(self, lib_id):
        """Writes the trailer "LibID: <id>". Raises WriteError."""
        _check(_lib.mw_converter_write_lib_id(self._handle(), _int16(lib_id, "library id")))

    def save(self):
        """Writes the target library. Raises SaveError."""
        _check(_lib.mw_converter_save(self._handle()))


class _Questions(_Handle):
    """The questions of CGetNewSym. Each answers None when not found."""

    _q = {}

    def new_id(self, kind, old_id):
        """The new id of old shape old_id of kind POINT or PATTERN."""
        out = ctypes.c_int32()
        r = _check(self._q["new_id"](self._handle(), _int16(kind, "kind"), _int32(old_id, "old id"), ctypes.byref(out)))
        return out.value if r == _DONE else None

    def old_id(self, kind, new_id):
        """The old index of new id new_id of kind POINT or PATTERN."""
        out = ctypes.c_int32()
        r = _check(self._q["old_id"](self._handle(), _int16(kind, "kind"), _int32(new_id, "new id"), ctypes.byref(out)))
        return out.value if r == _DONE else None

    def line_new_id(self, style, sub):
        """The new id of line style style, sub-style sub."""
        out = ctypes.c_int32()
        r = _check(self._q["line_new_id"](self._handle(), _int16(style, "style"), _int16(sub, "sub-style"),
                                          ctypes.byref(out)))
        return out.value if r == _DONE else None

    def line_old(self, new_id):
        """(style, sub-style) of new id new_id."""
        style, sub = ctypes.c_int16(), ctypes.c_int16()
        r = _check(self._q["line_old"](self._handle(), _int32(new_id, "new id"), ctypes.byref(style),
                                       ctypes.byref(sub)))
        return (style.value, sub.value) if r == _DONE else None

    def lib_id(self):
        """The library id of the trailer (0 when there is none or the file
        cannot be read)."""
        out = ctypes.c_int16()
        _check(self._q["lib_id"](self._handle(), ctypes.byref(out)))
        return out.value


class Lookup(_Questions):
    """CGetNewSym: reads the index file for every question (for a few)."""

    _free = _lib.mw_lookup_free
    _q = {"new_id": _lib.mw_lookup_new_id, "old_id": _lib.mw_lookup_old_id,
          "line_new_id": _lib.mw_lookup_line_new_id, "line_old": _lib.mw_lookup_line_old,
          "lib_id": _lib.mw_lookup_lib_id}

    def __init__(self, index_path):
        super().__init__()
        h = ctypes.c_void_p()
        _check(_lib.mw_lookup_open(_path(index_path), ctypes.byref(h)))
        self._h = h.value


class Index(_Questions):
    """CSymIndex: the index file loaded once, each question in constant time
    (for the ids of a whole map). Raises IndexReadError when the file cannot
    be read."""

    _free = _lib.mw_index_free
    _q = {"new_id": _lib.mw_index_new_id, "old_id": _lib.mw_index_old_id,
          "line_new_id": _lib.mw_index_line_new_id, "line_old": _lib.mw_index_line_old,
          "lib_id": _lib.mw_index_lib_id}

    def __init__(self, index_path):
        super().__init__()
        h = ctypes.c_void_p()
        _check(_lib.mw_index_load(_path(index_path), ctypes.byref(h)))
        self._h = h.value
