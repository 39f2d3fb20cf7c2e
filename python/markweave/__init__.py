"""markweave for Python: the C interface of the markweave library
(markweave_c.h) through ctypes, with Python exceptions for its error codes.

The shared library is loaded by the first call that needs it (importing the
module, or help(markweave), needs none), found in this order: the path in
the environment variable MARKWEAVE_LIBRARY; the system's search for
"markweave" (ctypes.util.find_library); the plain names libmarkweave.so.0
(Linux) and markweave.dll (Windows, with its MinGW runtime DLLs beside it; a
32-bit Python, as the DLL is 32-bit). When none loads, that call raises
ImportError.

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

A converter is used by one thread at a time: a call on a handle while
another call runs on it (on another thread, or from inside the running
call's own observer, close() included) raises BusyError and does nothing.
Several threads may ask an Index at once. The message sink
(set_message_sink) is one for the process.
"""

import collections
import ctypes
import ctypes.util
import operator
import os
import sys
import threading
from typing import Any, Callable, Dict, NamedTuple, Optional, Tuple, Union

__version__ = "0.1.0"

__all__ = [
    "__version__", "library_version",
    "POINT", "PATTERN", "LINE",
    "COMMITTED", "SKIPPED", "REFUSED",
    "FILE_OPENED", "FILE_NOT_OPENED", "FILE_TOO_SHORT", "FILE_TOO_LARGE", "FILE_REFUSED",
    "VERDICTS",
    "FileEvent", "StyleEvent", "RecordEvent", "SaveEvent", "VerdictEvent",
    "Converter", "Lookup", "Index", "set_message_sink",
    "MarkweaveError", "IndexOpenError", "ArgumentError", "LibraryError", "WriteError",
    "OutOfMemoryError", "IndexReadError", "InternalError", "SaveError", "BusyError",
]

# What the path arguments take.
PathArg = Union[str, bytes, os.PathLike]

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
FILE_REFUSED = 5  # its verdict is one the converter refuses (Converter.refuse)

_DONE = 1
_NONE = 0


class MarkweaveError(Exception):
    """A negative result of the C interface: .code and the library's message
    (.message, and str() of the exception). The subclasses that are OSErrors
    carry errno (None when no system call failed) and filename as well."""

    code: int
    message: str

    def __init__(self, code: int, message: str, errno: Optional[int] = None,
                 filename: Optional[Any] = None) -> None:
        if not message:
            message = (type(self).__doc__ or "markweave error").split("(MW_")[0].strip()
        if isinstance(self, OSError):
            OSError.__init__(self, errno, message, filename)
        else:
            super().__init__(message)
        self.code = code
        self.message = message

    def __str__(self) -> str:
        if isinstance(self, OSError) and self.errno is not None:
            return OSError.__str__(self)  # "[Errno 2] <message>: '<filename>'"
        return self.message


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


class BusyError(MarkweaveError, RuntimeError):
    """The handle is in use by another call: one on another thread, or the
    call whose callback made this one (MW_E_BUSY). Nothing was done."""


_BUSY = -9

_ERRORS = {
    -1: IndexOpenError, -2: ArgumentError, -3: LibraryError, -4: WriteError,
    -5: OutOfMemoryError, -6: IndexReadError, -7: InternalError, -8: SaveError,
    _BUSY: BusyError,
}


# The verdicts on a whole old file, by their numbers (MW_VERDICT_*).
VERDICTS = ("none", "sound", "empty", "damaged", "other-kind", "not-old")


def _load() -> ctypes.CDLL:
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


class _CVerdictEvent(ctypes.Structure):
    _fields_ = [("kind", _i16), ("path", _s), ("verdict", _i16), ("verdict_name", _s), ("looks_like", _i16),
                ("looked", _i32), ("empty", _i32), ("damaged", _i32), ("text", _s)]


# The C interface's callbacks are __cdecl on Windows too.
_FILE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CFileEvent))
_STYLE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CStyleEvent))
_RECORD_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CRecordEvent))
_SAVE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CSaveEvent))
_VERDICT_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CVerdictEvent))
_SINK_CB = ctypes.CFUNCTYPE(None, _s, ctypes.c_uint, _p)


class _CObserver(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("context", _p), ("on_file_begin", _FILE_CB), ("on_style", _STYLE_CB),
                ("on_record", _RECORD_CB), ("on_file_end", _FILE_CB), ("on_save", _SAVE_CB),
                ("on_verdict", _VERDICT_CB)]


_FUNCTIONS = [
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
]

_loaded = None  # the library, once loaded (_c)
_load_lock = threading.Lock()


def _c() -> Any:
    """The shared library with its functions declared, loaded at the first
    call."""
    global _loaded
    lib = _loaded
    if lib is None:
        with _load_lock:
            if _loaded is None:
                lib = _load()
                for name, res, args in _FUNCTIONS:
                    f = getattr(lib, name)
                    f.restype = res
                    f.argtypes = args
                _loaded = lib
            lib = _loaded
    return lib


def library_version() -> str:
    """The loaded library's version (mw_version); __version__ is the
    module's, and the two are the same."""
    return _c().mw_version().decode("ascii")


# An exception raised inside a callback (observer or message sink) cannot
# cross the library: it is kept here, per thread, and raised when the call
# that ran the callback returns.
_pending = threading.local()


def _keep_exception(e: BaseException) -> None:
    if getattr(_pending, "error", None) is None:
        _pending.error = e


def _raise_pending() -> None:
    e = getattr(_pending, "error", None)
    if e is not None:
        _pending.error = None
        raise e


def _check(result: int, filename: Optional[Any] = None) -> int:
    _raise_pending()
    if result < 0:
        message = (_c().mw_last_error() or b"").decode("utf-8", "replace")
        code = _c().mw_last_system_error()
        cls = _ERRORS.get(result, MarkweaveError)
        err = None
        if code and issubclass(cls, OSError):
            # Windows: a GetLastError code, which Python maps to errno itself.
            err = OSError(None, "", None, code).errno if sys.platform == "win32" else code
        raise cls(result, message, err, filename)
    return result


def _path(p: PathArg, what: str = "path") -> bytes:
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


def _int(v: int, what: str, low: int, high: int) -> int:
    try:
        v = operator.index(v)
    except TypeError:
        raise TypeError("%s must be an int, not %s" % (what, type(v).__name__)) from None
    if not low <= v <= high:
        raise ValueError("%s %d is outside %d to %d" % (what, v, low, high))
    return v


def _int16(v: int, what: str) -> int:
    return _int(v, what, -32768, 32767)


def _int32(v: int, what: str) -> int:
    return _int(v, what, -2147483648, 2147483647)


def _text(b: Optional[bytes]) -> str:
    return (b or b"").decode("utf-8", "replace")


def _fs(b: Optional[bytes]) -> str:
    """A path back from the C interface, spelt as _path spelt it."""
    return os.fsdecode(b or b"") if sys.platform != "win32" else (b or b"").decode("utf-8", "replace")


# The events an observer hears, as plain tuples.
class FileEvent(NamedTuple):
    """How a conversion met its file: kind (POINT, PATTERN, LINE), path, state
    (FILE_*), slot_count, size in bytes, text (why not opened, the work
    figures when too large, the verdict's sentence when refused)."""
    kind: int
    path: str
    state: int
    slot_count: int
    size: int
    text: str


class StyleEvent(NamedTuple):
    """A line style before its sub-styles; skip_code non-zero when its entry is cut."""
    style: int
    sub_count: int
    skip_code: int


class RecordEvent(NamedTuple):
    """What became of one old record (line styles: one sub-style): outcome
    COMMITTED (under new_id), SKIPPED (skip_code, skip_name such as "data-cut",
    text, and the reason's fields; -1 where they do not apply) or REFUSED."""
    kind: int
    index: int
    sub: int
    outcome: int
    new_id: int
    skip_code: int
    skip_name: str
    text: str
    skip_element: int
    skip_offset: int
    skip_count: int
    skip_limit: int
    skip_value: float
    elements_ignored: int
    elements_empty: int


class SaveEvent(NamedTuple):
    """The save: result > 0 saved; otherwise text says why not."""
    result: int
    text: str


class VerdictEvent(NamedTuple):
    """The verdict on a whole file, before anything of it is converted (and
    before its on_file_begin): verdict is one of VERDICTS ("sound", "empty",
    "damaged", "other-kind", "not-old"), looks_like the MW_LOOKS_LIKE number,
    looked, empty and damaged the counts of the entries looked at, text the
    sentence that follows the file's name."""
    kind: int
    path: str
    verdict: str
    looks_like: int
    looked: int
    empty: int
    damaged: int
    text: str


def _callback(method: Optional[Callable[[Any], Any]], make: Callable[[Any], Any]) -> Optional[Callable[..., None]]:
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


def _file_event(e: _CFileEvent) -> FileEvent:
    return FileEvent(e.kind, _fs(e.path), e.state, e.slot_count, e.size, _text(e.text))


def _record_event(e: _CRecordEvent) -> RecordEvent:
    return RecordEvent(e.kind, e.index, e.sub, e.outcome, e.new_id, e.skip_code, _text(e.skip_name), _text(e.text),
                       e.skip_element, e.skip_offset, e.skip_count, e.skip_limit, e.skip_value,
                       e.elements_ignored, e.elements_empty)


def _verdict_event(e: _CVerdictEvent) -> VerdictEvent:
    return VerdictEvent(e.kind, _fs(e.path), _text(e.verdict_name), e.looks_like, e.looked, e.empty, e.damaged,
                        _text(e.text))


_sink_lock = threading.Lock()
_sink_keep = None  # the installed C callback, kept alive while installed


def set_message_sink(sink: Optional[Callable[[str, int], Any]]) -> None:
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
            _c().mw_set_message_sink(_SINK_CB(), None)
            _sink_keep = None
            return

        def call(text, style, _context):
            try:
                sink(_text(text), style)
            except BaseException as e:
                _keep_exception(e)
        keep = _SINK_CB(call)
        _c().mw_set_message_sink(keep, None)
        _sink_keep = keep


class _Handle:
    """A handle of the C interface, with the calls running on it: a call while
    another runs (on another thread, or from inside the running call's own
    callback) raises BusyError, so that no handle is freed or changed under
    a running call. Questions that the library answers from several threads
    at once (_shared) may run together; nothing else may."""

    _free = ""  # the C function that frees the handle

    def __init__(self) -> None:
        self._h: Optional[int] = None
        self._state = threading.Lock()  # guards _h and the two below
        self._running: Dict[int, int] = {}  # thread id: calls running on it
        self._alone = False  # the running call must be the only one

    def _busy(self, what: str) -> BusyError:
        name = type(self).__name__
        if threading.get_ident() in self._running:
            text = ("%s: the %s is in use by the call whose callback made this call; make this call after that "
                    "one returns" % (what, name))
        else:
            text = "%s: the %s is in use by a call on another thread (one thread at a time)" % (what, name)
        return BusyError(_BUSY, "markweave: " + text)

    def _enter(self, what: str, shared: bool = False) -> int:
        with self._state:
            if self._h is None:
                raise ValueError("markweave: the handle is closed")
            if self._alone or (self._running and not shared):
                raise self._busy(what)
            me = threading.get_ident()
            self._running[me] = self._running.get(me, 0) + 1
            self._alone = not shared
            return self._h

    def _leave(self) -> None:
        with self._state:
            me = threading.get_ident()
            if self._running[me] == 1:
                del self._running[me]
            else:
                self._running[me] -= 1
            self._alone = False

    def _call(self, what: str, function: str, *args: Any, shared: bool = False) -> Any:
        """Runs the C function on the handle (its first argument) as a call
        of its own."""
        f = getattr(_c(), function)
        h = self._enter(what, shared)
        try:
            return f(h, *args)
        finally:
            self._leave()

    def close(self) -> None:
        """Frees the handle (for a converter: closes the index file). Idempotent.
        Raises BusyError while a call runs on the handle (from inside its
        own callback, or on another thread): the handle stays open."""
        with self._state:
            if self._h is None:
                return
            if self._running:
                raise self._busy("close()")
            h, self._h = self._h, None
        getattr(_c(), self._free)(h)

    def __enter__(self: Any) -> Any:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass


class Converter(_Handle):
    """CMarkweave: a new target library at lib_path. Order: open_index; the
    conversions in any order (the order decides the new ids); write_lib_id
    once; save; close. Raises LibraryError when the library cannot be
    created. observer: as for set_observer."""

    _free = "mw_converter_free"

    def __init__(self, lib_path: PathArg, observer: Optional[object] = None) -> None:
        super().__init__()
        self._observer: Optional[_CObserver] = None
        self._lib_path = lib_path
        self._index_path: Optional[PathArg] = None
        path = _path(lib_path, "lib_path")
        h = ctypes.c_void_p()
        _check(_c().mw_converter_create(path, ctypes.byref(h)), lib_path)
        self._h = h.value
        if observer is not None:
            self.set_observer(observer)

    def set_observer(self, observer: Optional[object]) -> None:
        """Installs observer (None removes it): an object with any of the
        methods on_verdict(VerdictEvent), on_file_begin(FileEvent),
        on_style(StyleEvent), on_record(RecordEvent), on_file_end(FileEvent),
        on_save(SaveEvent), called from inside the conversions and the save
        as things happen. An exception in a method does not stop the
        conversion: it is raised when the conversion returns. A method may
        not call the converter (BusyError): the conversion that runs it
        holds it."""
        if observer is None:
            _check(self._call("set_observer()", "mw_converter_set_observer", None))
            self._observer = None
            return
        c = _CObserver()
        c.size = ctypes.sizeof(_CObserver)
        for field, cb_type, make in [("on_file_begin", _FILE_CB, _file_event),
                                     ("on_style", _STYLE_CB, lambda e: StyleEvent(e.style, e.sub_count, e.skip_code)),
                                     ("on_record", _RECORD_CB, _record_event),
                                     ("on_file_end", _FILE_CB, _file_event),
                                     ("on_save", _SAVE_CB, lambda e: SaveEvent(e.result, _text(e.text))),
                                     ("on_verdict", _VERDICT_CB, _verdict_event)]:
            call = _callback(getattr(observer, field, None), make)
            if call is not None:
                setattr(c, field, cb_type(call))
        _check(self._call("set_observer()", "mw_converter_set_observer", ctypes.byref(c)))
        self._observer = c  # the library calls through it until it is removed

    def set_work_limit(self, limit: int) -> None:
        """The most work units a whole-file conversion takes on (0: the
        default, 16 per byte of the file + 1048576). A file that declares
        more converts nothing: its conversion returns False and the
        observer's on_file_begin has state FILE_TOO_LARGE."""
        limit = _int(limit, "work limit", 0, 2 ** 64 - 1)
        _check(self._call("set_work_limit()", "mw_converter_set_work_limit", limit))

    def open_index(self, index_path: PathArg) -> None:
        """Creates or empties the symbol index file and holds it until close().
        Raises IndexOpenError."""
        path = _path(index_path, "index_path")
        _check(self._call("open_index()", "mw_converter_open_index", path), index_path)
        self._index_path = index_path

    def _convert(self, what: str, function: str, path: PathArg) -> bool:
        p = _path(path)
        return _check(self._call(what, function, p), self._index_path) == _DONE

    def refuse(self, *verdicts: str) -> None:
        """Converts nothing of a file whose verdict is one of these names
        (VERDICTS); the conversion then returns False, and the observer's
        on_file_begin has state FILE_REFUSED. No names: convert every file
        (the default)."""
        mask = 0
        for name in verdicts:
            if name not in VERDICTS or name == "none":
                raise ValueError("markweave: no such verdict: %r" % (name,))
            mask |= 1 << VERDICTS.index(name)
        _check(self._call("refuse()", "mw_converter_refuse_verdicts", mask))

    def verdict(self) -> Tuple[str, str]:
        """The verdict on the file of the last conversion that read its file,
        as (name, sentence): ("not-old", "is a markweave library, not an old
        file"); ("none", "") before the first."""
        v, text = _i16(), _s()
        _check(self._call("verdict()", "mw_converter_verdict", ctypes.byref(v), ctypes.byref(text)))
        return VERDICTS[v.value], (text.value or b"").decode("utf-8", "replace")

    def convert_points(self, path: PathArg) -> bool:
        """Converts an old point-symbol file. True done, False the file cannot
        be opened, declares more work than the limit, or has a refused
        verdict (refuse). Raises WriteError when an index line cannot be
        written."""
        return self._convert("convert_points()", "mw_converter_convert_points", path)

    def convert_patterns(self, path: PathArg) -> bool:
        """As convert_points, for an old fill-pattern file."""
        return self._convert("convert_patterns()", "mw_converter_convert_patterns", path)

    def convert_lines(self, path: PathArg) -> bool:
        """As convert_points, for an old line-style file."""
        return self._convert("convert_lines()", "mw_converter_convert_lines", path)

    def write_lib_id(self, lib_id: int) -> None:
        """Writes the trailer "LibID: <id>". Raises WriteError."""
        lib_id = _int16(lib_id, "library id")
        _check(self._call("write_lib_id()", "mw_converter_write_lib_id", lib_id), self._index_path)

    def save(self) -> None:
        """Writes the target library. Raises SaveError."""
        _check(self._call("save()", "mw_converter_save"), self._lib_path)

    def close(self) -> None:
        super().close()
        self._observer = None


class _Questions(_Handle):
    """The questions of CGetNewSym. Each answers None when not found."""

    _q: Dict[str, str] = {}
    _shared = False  # whether several threads may ask at once

    def _ask(self, what: str, *args: Any) -> int:
        return _check(self._call(what + "()", self._q[what], *args, shared=self._shared))

    def new_id(self, kind: int, old_id: int) -> Optional[int]:
        """The new id of old shape old_id of kind POINT or PATTERN."""
        out = ctypes.c_int32()
        r = self._ask("new_id", _int16(kind, "kind"), _int32(old_id, "old id"), ctypes.byref(out))
        return out.value if r == _DONE else None

    def old_id(self, kind: int, new_id: int) -> Optional[int]:
        """The old index of new id new_id of kind POINT or PATTERN."""
        out = ctypes.c_int32()
        r = self._ask("old_id", _int16(kind, "kind"), _int32(new_id, "new id"), ctypes.byref(out))
        return out.value if r == _DONE else None

    def line_new_id(self, style: int, sub: int) -> Optional[int]:
        """The new id of line style style, sub-style sub."""
        out = ctypes.c_int32()
        r = self._ask("line_new_id", _int16(style, "style"), _int16(sub, "sub-style"), ctypes.byref(out))
        return out.value if r == _DONE else None

    def line_old(self, new_id: int) -> Optional[Tuple[int, int]]:
        """(style, sub-style) of new id new_id."""
        style, sub = ctypes.c_int16(), ctypes.c_int16()
        r = self._ask("line_old", _int32(new_id, "new id"), ctypes.byref(style), ctypes.byref(sub))
        return (style.value, sub.value) if r == _DONE else None

    def lib_id(self) -> int:
        """The library id of the trailer (0 when there is none or the file
        cannot be read)."""
        out = ctypes.c_int16()
        self._ask("lib_id", ctypes.byref(out))
        return out.value


class Lookup(_Questions):
    """CGetNewSym: reads the index file for every question (for a few). One
    thread at a time."""

    _free = "mw_lookup_free"
    _q = {"new_id": "mw_lookup_new_id", "old_id": "mw_lookup_old_id", "line_new_id": "mw_lookup_line_new_id",
          "line_old": "mw_lookup_line_old", "lib_id": "mw_lookup_lib_id"}

    def __init__(self, index_path: PathArg) -> None:
        super().__init__()
        path = _path(index_path, "index_path")
        h = ctypes.c_void_p()
        _check(_c().mw_lookup_open(path, ctypes.byref(h)), index_path)
        self._h = h.value


class Index(_Questions):
    """CSymIndex: the index file loaded once, each question in constant time
    (for the ids of a whole map); any number of threads may ask at once.
    Raises IndexReadError when the file cannot be read."""

    _free = "mw_index_free"
    _q = {"new_id": "mw_index_new_id", "old_id": "mw_index_old_id", "line_new_id": "mw_index_line_new_id",
          "line_old": "mw_index_line_old", "lib_id": "mw_index_lib_id"}
    _shared = True

    def __init__(self, index_path: PathArg) -> None:
        super().__init__()
        path = _path(index_path, "index_path")
        h = ctypes.c_void_p()
        _check(_c().mw_index_load(path, ctypes.byref(h)), index_path)
        self._h = h.value
