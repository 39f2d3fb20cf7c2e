"""markweave for Python: the C interface of the markweave library
(markweave_c.h) through ctypes, with Python exceptions for its error codes.

The shared library is found, in this order: the path in the environment
variable MARKWEAVE_LIBRARY; the system's search for "markweave"
(ctypes.util.find_library); the plain names libmarkweave.so.0 (Linux) and
markweave.dll (Windows, with its MinGW runtime DLLs beside it; a 32-bit
Python, as the DLL is 32-bit).

    import markweave

    class Skips:
        def on_record(self, e):
            if e.outcome == markweave.SKIPPED:
                print(e.index, e.skip_name, e.text)

    with markweave.Converter("new.lib", observer=Skips()) as conv:
        conv.open_index("new.idx")
        conv.convert_points("old.sym")
        conv.convert_patterns("old.pat")
        conv.convert_lines("old.lin")
        conv.write_lib_id(7)
        conv.save()
    with markweave.Index("new.idx") as index:
        index.new_id(markweave.POINT, 17)    # None when not found

Arguments are checked before the library is called: a number must be an int
(TypeError otherwise; ValueError outside its 16, 32 or 64 bits), a path a
str, bytes or os.PathLike (TypeError) without a NUL character (ValueError).
The errors that come from a file (IndexOpenError, LibraryError, WriteError,
IndexReadError, SaveError) are OSErrors with errno (the system's reason,
None when there was no system error) and filename.

A converter is used by one thread at a time; the message sink
(set_message_sink) is one for the process.
"""

import collections
import ctypes
import ctypes.util
import operator
import os
import sys
import threading

__version__ = "0.1.0"

__all__ = [
    "__version__", "library_version",
    "POINT", "PATTERN", "LINE",
    "COMMITTED", "SKIPPED", "REFUSED",
    "FILE_OPENED", "FILE_NOT_OPENED", "FILE_TOO_SHORT", "FILE_TOO_LARGE",
    "FileEvent", "StyleEvent", "RecordEvent", "SaveEvent",
    "Converter", "Lookup", "Index", "set_message_sink",
    "MarkweaveError", "IndexOpenError", "ArgumentError", "LibraryError", "WriteError",
    "OutOfMemoryError", "IndexReadError", "InternalError", "SaveError",
]

# Line kinds of the symbol index file, as the lookups take them; LINE is the
# kind of a line-style file in the observer's events.
POINT = 1
PATTERN = 2
LINE = 3

# What became of a record (RecordEvent.outcome).
COMMITTED = 1
SKIPPED = 2
REFUSED = 3

# How a conversion met its file (FileEvent.state).
FILE_OPENED = 1
FILE_NOT_OPENED = 2
FILE_TOO_SHORT = 3
FILE_TOO_LARGE = 4

_DONE = 1
_NONE = 0


class MarkweaveError(Exception):
    """A negative result of the C interface: .code and the library's message.
    The subclasses that are OSErrors carry errno and filename as well."""

    def __init__(self, code, message, errno=None, filename=None):
        if isinstance(self, OSError):
            if errno:
                OSError.__init__(self, errno, message, filename)
            else:
                OSError.__init__(self, message)
                self.filename = filename
        else:
            super().__init__(message)
        self.code = code


class IndexOpenError(MarkweaveError, OSError):
    """The symbol index file cannot be opened for writing (MW_E_INDEX_OPEN)."""


class ArgumentError(MarkweaveError, ValueError):
    """A path the library refuses (MW_E_ARGUMENT)."""


class LibraryError(MarkweaveError, OSError):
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


# The verdicts on a whole old file, by their numbers (MW_VERDICT_*).
VERDICTS = ("none", "sound", "empty", "damaged", "other-kind", "not-old")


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
_i16, _i32, _i64, _u64 = ctypes.c_int16, ctypes.c_int32, ctypes.c_int64, ctypes.c_uint64
_P16, _P32 = ctypes.POINTER(ctypes.c_int16), ctypes.POINTER(ctypes.c_int32)
_PP = ctypes.POINTER(ctypes.c_void_p)
_s = ctypes.c_char_p


# The events of markweave_c.h, as ctypes sees them.
class _CFileEvent(ctypes.Structure):
    _fields_ = [("kind", _i16), ("path", _s), ("state", _i16), ("slot_count", _i16), ("size", _i64), ("text", _s)]


class _CStyleEvent(ctypes.Structure):
    _fields_ = [("style", _i16), ("sub_count", _i16), ("skip_code", _i16)]


class _CRecordEvent(ctypes.Structure):
    _fields_ = [("kind", _i16), ("index", _i16), ("sub", _i16), ("outcome", _i16), ("new_id", _i32),
                ("skip_code", _i16), ("skip_name", _s), ("text", _s), ("skip_element", _i32),
                ("skip_offset", _i64), ("skip_count", _i64), ("skip_limit", _i64), ("skip_value", ctypes.c_double),
                ("elements_ignored", _i32), ("elements_empty", _i32)]


class _CSaveEvent(ctypes.Structure):
    _fields_ = [("result", _i32), ("text", _s)]


# The C interface's callbacks are __cdecl on Windows too.
_FILE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CFileEvent))
_STYLE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CStyleEvent))
_RECORD_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CRecordEvent))
_SAVE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CSaveEvent))
_SINK_CB = ctypes.CFUNCTYPE(None, _s, ctypes.c_uint, _p)


class _CObserver(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("context", _p), ("on_file_begin", _FILE_CB), ("on_style", _STYLE_CB),
                ("on_record", _RECORD_CB), ("on_file_end", _FILE_CB), ("on_save", _SAVE_CB)]


for _name, _res, _args in [
    ("mw_version", _s, []),
    ("mw_last_error", _s, []),
    ("mw_last_system_error", _c_int, []),
    ("mw_set_message_sink", _p, [_SINK_CB, _p]),
    ("mw_converter_create", _c_int, [_s, _PP]),
    ("mw_converter_open_index", _c_int, [_p, _s]),
    ("mw_converter_convert_points", _c_int, [_p, _s]),
    ("mw_converter_convert_patterns", _c_int, [_p, _s]),
    ("mw_converter_convert_lines", _c_int, [_p, _s]),
    ("mw_converter_write_lib_id", _c_int, [_p, _i16]),
    ("mw_converter_save", _c_int, [_p]),
    ("mw_converter_refuse_verdicts", _c_int, [_p, ctypes.c_uint]),
    ("mw_converter_verdict", _c_int, [_p, _P16, ctypes.POINTER(_s)]),
    ("mw_converter_free", None, [_p]),
    ("mw_converter_set_observer", _c_int, [_p, ctypes.POINTER(_CObserver)]),
    ("mw_converter_set_work_limit", _c_int, [_p, _u64]),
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


def library_version():
    """The loaded library's version (mw_version); __version__ is the
    module's, and the two are the same."""
    return _lib.mw_version().decode("ascii")


# An exception raised inside a callback (observer or message sink) cannot
# cross the library: it is kept here, per thread, and raised when the call
# that ran the callback returns.
_pending = threading.local()


def _keep_exception(e):
    if getattr(_pending, "error", None) is None:
        _pending.error = e


def _raise_pending():
    e = getattr(_pending, "error", None)
    if e is not None:
        _pending.error = None
        raise e


def _check(result, filename=None):
    _raise_pending()
    if result < 0:
        message = (_lib.mw_last_error() or b"").decode("utf-8", "replace")
        code = _lib.mw_last_system_error()
        cls = _ERRORS.get(result, MarkweaveError)
        err = None
        if code and issubclass(cls, OSError):
            # Windows: a GetLastError code, which Python maps to errno itself.
            err = OSError(None, "", None, code).errno if sys.platform == "win32" else code
        raise cls(result, message, err, filename)
    return result


def _path(p, what="path"):
    """A path as the C interface takes it: UTF-8 on Windows (which it opens
    with wide calls, whatever the code page), the file system's bytes
    elsewhere. bytes are passed as they are (on Windows they must be UTF-8,
    as Python's own bytes paths there are)."""
    if not isinstance(p, (str, bytes, os.PathLike)):
        raise TypeError("%s must be str, bytes or os.PathLike, not %s" % (what, type(p).__name__))
    p = os.fspath(p)
    if isinstance(p, str):
        if "\0" in p:
            raise ValueError("%s: embedded null character" % what)
        # A lone surrogate has no UTF-8 form: UnicodeEncodeError, a ValueError.
        p = p.encode("utf-8") if sys.platform == "win32" else os.fsencode(p)
    if b"\0" in p:
        raise ValueError("%s: embedded null byte" % what)
    return p


def _int(v, what, low, high):
    try:
        v = operator.index(v)
    except TypeError:
        raise TypeError("%s must be an int, not %s" % (what, type(v).__name__)) from None
    if not low <= v <= high:
        raise ValueError("%s %d is outside %d to %d" % (what, v, low, high))
    return v


def _int16(v, what):
    return _int(v, what, -32768, 32767)


def _int32(v, what):
    return _int(v, what, -2147483648, 2147483647)


def _text(b):
    return (b or b"").decode("utf-8", "replace")


def _fs(b):
    """A path back from the C interface, spelt as _path spelt it."""
    return os.fsdecode(b or b"") if sys.platform != "win32" else (b or b"").decode("utf-8", "replace")


# The events an observer hears, as plain tuples.
FileEvent = collections.namedtuple("FileEvent", "kind path state slot_count size text")
FileEvent.__doc__ = """How a conversion met its file: kind (POINT, PATTERN, LINE), path, state
(FILE_*), slot_count, size in bytes, text (why not opened, or the work
figures when too large)."""
StyleEvent = collections.namedtuple("StyleEvent", "style sub_count skip_code")
StyleEvent.__doc__ = "A line style before its sub-styles; skip_code non-zero when its entry is cut."
RecordEvent = collections.namedtuple(
    "RecordEvent", "kind index sub outcome new_id skip_code skip_name text skip_element skip_offset skip_count "
                   "skip_limit skip_value elements_ignored elements_empty")
RecordEvent.__doc__ = """What became of one old record (line styles: one sub-style): outcome
COMMITTED (under new_id), SKIPPED (skip_code, skip_name such as "data-cut",
text, and the reason's fields; -1 where they do not apply) or REFUSED."""
SaveEvent = collections.namedtuple("SaveEvent", "result text")
SaveEvent.__doc__ = "The save: result > 0 saved; otherwise text says why not."


def _callback(method, make):
    """A C callback that hands the event to method; None when the observer
    has no such method."""
    if method is None:
        return None

    def call(_context, event):
        try:
            method(make(event.contents))
        except BaseException as e:  # raised when the conversion returns
            _keep_exception(e)
    return call


def _file_event(e):
    return FileEvent(e.kind, _fs(e.path), e.state, e.slot_count, e.size, _text(e.text))


def _record_event(e):
    return RecordEvent(e.kind, e.index, e.sub, e.outcome, e.new_id, e.skip_code, _text(e.skip_name), _text(e.text),
                       e.skip_element, e.skip_offset, e.skip_count, e.skip_limit, e.skip_value,
                       e.elements_ignored, e.elements_empty)


_sink_lock = threading.Lock()
_sink_keep = None  # the installed C callback, kept alive while installed


def set_message_sink(sink):
    """Where the library's one user message goes (the text shown when a
    target library cannot be created): sink(text, style) with the text as
    str and the Win32 message-box style; None restores the default (standard
    error on Linux, a message box on Windows). One sink for the process; an
    exception raised by the sink is raised when the library call returns."""
    global _sink_keep
    if sink is not None and not callable(sink):
        raise TypeError("the message sink must be callable or None")
    with _sink_lock:
        if sink is None:
            _lib.mw_set_message_sink(_SINK_CB(), None)
            _sink_keep = None
            return

        def call(text, style, _context):
            try:
                sink(_text(text), style)
            except BaseException as e:
                _keep_exception(e)
        keep = _SINK_CB(call)
        _lib.mw_set_message_sink(keep, None)
        _sink_keep = keep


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
    created. observer: as for set_observer."""

    _free = _lib.mw_converter_free

    def __init__(self, lib_path, observer=None):
        super().__init__()
        self._observer = None
        self._lib_path = lib_path
        self._index_path = None
        path = _path(lib_path, "lib_path")
        h = ctypes.c_void_p()
        _check(_lib.mw_converter_create(path, ctypes.byref(h)), lib_path)
        self._h = h.value
        if observer is not None:
            self.set_observer(observer)

    def set_observer(self, observer):
        """Installs observer (None removes it): an object with any of the
        methods on_file_begin(FileEvent), on_style(StyleEvent),
        on_record(RecordEvent), on_file_end(FileEvent), on_save(SaveEvent),
        called from inside the conversions and the save as things happen.
        An exception in a method does not stop the conversion: it is raised
        when the conversion returns."""
        h = self._handle()
        if observer is None:
            _check(_lib.mw_converter_set_observer(h, None))
            self._observer = None
            return
        c = _CObserver()
        c.size = ctypes.sizeof(_CObserver)
        for field, cb_type, make in [("on_file_begin", _FILE_CB, _file_event),
                                     ("on_style", _STYLE_CB, lambda e: StyleEvent(e.style, e.sub_count, e.skip_code)),
                                     ("on_record", _RECORD_CB, _record_event),
                                     ("on_file_end", _FILE_CB, _file_event),
                                     ("on_save", _SAVE_CB, lambda e: SaveEvent(e.result, _text(e.text)))]:
            call = _callback(getattr(observer, field, None), make)
            if call is not None:
                setattr(c, field, cb_type(call))
        _check(_lib.mw_converter_set_observer(h, ctypes.byref(c)))
        self._observer = c  # the library calls through it until it is removed

    def set_work_limit(self, limit):
        """The most work units a whole-file conversion takes on (0: the
        default, 16 per byte of the file + 1048576). A file that declares
        more converts nothing: its conversion returns False and the
        observer's on_file_begin has state FILE_TOO_LARGE."""
        _check(_lib.mw_converter_set_work_limit(self._handle(), _int(limit, "work limit", 0, 2 ** 64 - 1)))

    def open_index(self, index_path):
        """Creates or empties the symbol index file and holds it until close().
        Raises IndexOpenError."""
        path = _path(index_path, "index_path")
        _check(_lib.mw_converter_open_index(self._handle(), path), index_path)
        self._index_path = index_path

    def _convert(self, f, path):
        p = _path(path)
        return _check(f(self._handle(), p), self._index_path) == _DONE

    def refuse(self, *verdicts):
        """Converts nothing of a file whose verdict is one of these names
        (VERDICTS); the conversion then returns False. No names: convert
        every file (the default)."""
        mask = 0
        for name in verdicts:
            if name not in VERDICTS or name == "none":
                raise ValueError("markweave: no such verdict: %r" % (name,))
            mask |= 1 << VERDICTS.index(name)
        _check(_lib.mw_converter_refuse_verdicts(self._handle(), mask))

    def verdict(self):
        """The verdict on the file of the last conversion that read its file,
        as (name, sentence): ("not-old", "is a markweave library, not an old
        file"); ("none", "") before the first."""
        v, text = _i16(), _s()
        _check(_lib.mw_converter_verdict(self._handle(), ctypes.byref(v), ctypes.byref(text)))
        return VERDICTS[v.value], (text.value or b"").decode("utf-8", "replace")

    def convert_points(self, path):
        """Converts an old point-symbol file. True done, False the file cannot
        be opened, declares more work than the limit, or has a refused
        verdict (refuse). Raises WriteError when an index line cannot be
        written."""
        return self._convert(_lib.mw_converter_convert_points, path)

    def convert_patterns(self, path):
        """As convert_points, for an old fill-pattern file."""
        return self._convert(_lib.mw_converter_convert_patterns, path)

    def convert_lines(self, path):
        """As convert_points, for an old line-style file."""
        return self._convert(_lib.mw_converter_convert_lines, path)

    def write_lib_id(self, lib_id):
        """Writes the trailer "LibID: <id>". Raises WriteError."""
        _check(_lib.mw_converter_write_lib_id(self._handle(), _int16(lib_id, "library id")), self._index_path)

    def save(self):
        """Writes the target library. Raises SaveError."""
        _check(_lib.mw_converter_save(self._handle()), self._lib_path)

    def close(self):
        super().close()
        self._observer = None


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
        path = _path(index_path, "index_path")
        h = ctypes.c_void_p()
        _check(_lib.mw_lookup_open(path, ctypes.byref(h)), index_path)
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
        path = _path(index_path, "index_path")
        h = ctypes.c_void_p()
        _check(_lib.mw_index_load(path, ctypes.byref(h)), index_path)
        self._h = h.value
