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

    mig = markweave.Migration("new.lib", index="new.idx", lib_id=7)
    mig.add_input(markweave.POINT, "old.sym")
    mig.add_input(markweave.PATTERN, "old.pat")
    mig.add_input(markweave.LINE, "old.lin")
    plan = mig.plan()           # writes nothing
    for p in plan.inputs:
        print(p.path, p.verdict, p.converts, p.skipped_by)
    mig.run()                   # MigrationError when it fails: nothing written

Migration is the way to migrate: the checks, verdicts and safe commit of
`markweave convert`. Converter (CMarkweave) is for hosts that need its
contract (the index file written in place as the conversions go):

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
from typing import Any, Callable, Dict, Iterable, List, NamedTuple, Optional, Tuple, Union

__version__ = "0.1.0"

__all__ = [
    "__version__", "library_version",
    "POINT", "PATTERN", "LINE",
    "COMMITTED", "SKIPPED", "REFUSED",
    "FILE_OPENED", "FILE_NOT_OPENED", "FILE_TOO_SHORT", "FILE_TOO_LARGE", "FILE_REFUSED",
    "VERDICTS",
    "FileEvent", "StyleEvent", "RecordEvent", "SaveEvent", "VerdictEvent",
    "Migration", "InputEvent", "PlanInput", "Plan", "MigrationResult", "MigrationError",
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


class _CMigrationInputEvent(ctypes.Structure):
    _fields_ = [("kind", _i16), ("path", _s), ("verdict", _i16), ("verdict_name", _s), ("verdict_text", _s),
                ("committed", _u64), ("skipped", _u64), ("refused", _u64)]


class _CPlanInput(ctypes.Structure):
    _fields_ = [("kind", _i16), ("path", _s), ("reached", _i32), ("verdict", _i16), ("verdict_name", _s),
                ("verdict_text", _s), ("refused", _i32), ("error", _s), ("converts", _u64), ("skipped", _u64),
                ("refused_by_library", _u64), ("takes_ids", _i32), ("first_id", _i32), ("last_id", _i32), ("high_ids", _u64),
                ("skip_reasons", _i32), ("skip_codes", _P16), ("skip_counts", ctypes.POINTER(_u64))]


class _CMigrationResult(ctypes.Structure):
    _fields_ = [("cancelled", _i32), ("saved", _i32), ("index_placed", _i32), ("symbols", _u64)]


# The C interface's callbacks are __cdecl on Windows too.
_FILE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CFileEvent))
_STYLE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CStyleEvent))
_RECORD_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CRecordEvent))
_SAVE_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CSaveEvent))
_VERDICT_CB = ctypes.CFUNCTYPE(None, _p, ctypes.POINTER(_CVerdictEvent))
_SINK_CB = ctypes.CFUNCTYPE(None, _s, ctypes.c_uint, _p)
_MIG_ERROR_CB = ctypes.CFUNCTYPE(None, _p, _s)
_MIG_WARNING_CB = ctypes.CFUNCTYPE(None, _p, _s, _c_int)
_MIG_INPUT_CB = ctypes.CFUNCTYPE(_c_int, _p, ctypes.POINTER(_CMigrationInputEvent))
_MIG_RECORD_CB = ctypes.CFUNCTYPE(_c_int, _p, ctypes.POINTER(_CRecordEvent))


class _CMigrationObserver(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("context", _p), ("on_error", _MIG_ERROR_CB),
                ("on_warning", _MIG_WARNING_CB), ("on_input", _MIG_INPUT_CB), ("on_record", _MIG_RECORD_CB)]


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
    ("MarkweaveSkipCode", _s, [_i16]),
    ("mw_migration_create", _c_int, [_PP]),
    ("mw_migration_add_input", _c_int, [_p, _c_int, _s]),
    ("mw_migration_set_library", _c_int, [_p, _s]),
    ("mw_migration_set_index", _c_int, [_p, _s]),
    ("mw_migration_set_report", _c_int, [_p, _s]),
    ("mw_migration_set_lib_id", _c_int, [_p, _i16]),
    ("mw_migration_clear_lib_id", _c_int, [_p]),
    ("mw_migration_set_work_limit", _c_int, [_p, _u64]),
    ("mw_migration_set_workers", _c_int, [_p, _c_int]),
    ("mw_migration_refuse_verdicts", _c_int, [_p, ctypes.c_uint]),
    ("mw_migration_set_accept_damaged", _c_int, [_p, _c_int]),
    ("mw_migration_set_strict", _c_int, [_p, _c_int]),
    ("mw_migration_set_force", _c_int, [_p, _c_int]),
    ("mw_migration_set_observer", _c_int, [_p, ctypes.POINTER(_CMigrationObserver)]),
    ("mw_migration_plan", _c_int, [_p]),
    ("mw_migration_plan_input_count", _c_int, [_p, _P32]),
    ("mw_migration_plan_input", _c_int, [_p, _i32, ctypes.POINTER(_CPlanInput)]),
    ("mw_migration_plan_hazard_count", _c_int, [_p, _P32]),
    ("mw_migration_plan_hazard", _s, [_p, _i32]),
    ("mw_migration_plan_symbols", _c_int, [_p, ctypes.POINTER(_u64)]),
    ("mw_migration_run", _c_int, [_p]),
    ("mw_migration_cancel", _c_int, [_p]),
    ("mw_migration_error_count", _c_int, [_p, _P32]),
    ("mw_migration_error", _s, [_p, _i32]),
    ("mw_migration_warning_count", _c_int, [_p, _P32]),
    ("mw_migration_warning", _s, [_p, _i32]),
    ("mw_migration_result_of", _c_int, [_p, ctypes.POINTER(_CMigrationResult)]),
    ("mw_migration_free", None, [_p]),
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


# ---- The migration ----

class InputEvent(NamedTuple):
    """An input converted and accepted by a run (Migration's on_input): kind
    (POINT, PATTERN, LINE), path, verdict (one of VERDICTS), verdict_text, and
    its records committed, skipped and refused by the library."""
    kind: int
    path: str
    verdict: str
    verdict_text: str
    committed: int
    skipped: int
    refused: int


class PlanInput(NamedTuple):
    """One input as the plan found it: reached (the walk got to it; an earlier
    failure stops it), verdict (one of VERDICTS; "none" when not judged) and
    its sentence, refused (its verdict, size or work refuses it), error (why
    it fails the run, or ""), the records that convert and are skipped
    (skipped_by: skip name, such as "data-cut", to count), those the library
    refuses, and whether it takes new ids (takes_ids) and which (first_id to
    last_id; a line style's may be 0), high_ids of them past 32767."""
    kind: int
    path: str
    reached: bool
    verdict: str
    verdict_text: str
    refused: bool
    error: str
    converts: int
    skipped: int
    skipped_by: Dict[str, int]
    refused_by_library: int
    takes_ids: bool
    first_id: int
    last_id: int
    high_ids: int


class Plan(NamedTuple):
    """What a run would do (Migration.plan), having written nothing: ok (the
    run would succeed), inputs (PlanInput, in order), hazards (repeated old
    keys, new ids past 32767, outputs that exist and would be replaced) and
    errors (what would fail the run), in words; symbols the library would
    hold."""
    ok: bool
    inputs: List[PlanInput]
    hazards: List[str]
    errors: List[str]
    symbols: int


class MigrationResult(NamedTuple):
    """What a run did: ok, cancelled, saved (the new library is in place),
    index_placed, symbols in the library, and its errors and warnings."""
    ok: bool
    cancelled: bool
    saved: bool
    index_placed: bool
    symbols: int
    errors: List[str]
    warnings: List[str]


class MigrationError(MarkweaveError):
    """A migration failed or was cancelled (MW_NONE of mw_migration_run):
    every earlier file is as it was, unless its errors say otherwise.
    .result is the MigrationResult, .errors its errors; str() is the first."""

    result: MigrationResult

    def __init__(self, result: MigrationResult) -> None:
        super().__init__(_NONE, result.errors[0] if result.errors else "the migration failed")
        self.result = result

    @property
    def errors(self) -> List[str]:
        return self.result.errors

    @property
    def cancelled(self) -> bool:
        return self.result.cancelled


_KINDS = {POINT: "points", PATTERN: "patterns", LINE: "lines"}


class Migration(_Handle):
    """A whole migration, as `markweave convert` makes it: inputs in order
    (add_input), one new library at library, the symbol index file (index)
    and the JSON report (report), judged before anything is written and put
    in together or not at all. plan() writes nothing; run() migrates;
    cancel() stops a run from any thread. Nothing is written or emptied
    before run()'s commit; an existing output is replaced only with
    force=True; an output that is an input is refused; a run that fails or is
    cancelled leaves every earlier file as it was, and a run killed on the
    way is repaired by the next run on the same library.

    The keywords set what the methods of the same names set. observer: as
    for set_observer."""

    _free = "mw_migration_free"

    def __init__(self, library: Optional[PathArg] = None, *, index: Optional[PathArg] = None,
                 report: Optional[PathArg] = None, inputs: Iterable[Tuple[int, PathArg]] = (),
                 lib_id: Optional[int] = None, force: bool = False, strict: bool = False,
                 accept_damaged: bool = False, workers: int = 1, work_limit: int = 0,
                 observer: Optional[object] = None) -> None:
        super().__init__()
        self._observer: Optional[_CMigrationObserver] = None
        h = ctypes.c_void_p()
        _check(_c().mw_migration_create(ctypes.byref(h)))
        self._h = h.value
        if library is not None:
            self.set_library(library)
        self.set_index(index)
        self.set_report(report)
        for kind, path in inputs:
            self.add_input(kind, path)
        self.set_lib_id(lib_id)
        self.set_force(force)
        self.set_strict(strict)
        if accept_damaged:
            self.accept_damaged(True)
        self.set_workers(workers)
        self.set_work_limit(work_limit)
        if observer is not None:
            self.set_observer(observer)

    def add_input(self, kind: int, path: PathArg) -> None:
        """An input of kind POINT, PATTERN or LINE, after those added before
        (the order decides the new ids)."""
        kind = _int(kind, "kind", -2 ** 31, 2 ** 31 - 1)
        if kind not in _KINDS:
            raise ValueError("markweave: the input kind %d is none of POINT, PATTERN, LINE" % kind)
        _check(self._call("add_input()", "mw_migration_add_input", kind, _path(path)), path)

    def set_library(self, path: PathArg) -> None:
        """The new symbol library."""
        _check(self._call("set_library()", "mw_migration_set_library", _path(path, "library")), path)

    def set_index(self, path: Optional[PathArg]) -> None:
        """The symbol index file; None: none."""
        p = None if path is None else _path(path, "index")
        _check(self._call("set_index()", "mw_migration_set_index", p), path)

    def set_report(self, path: Optional[PathArg]) -> None:
        """The JSON report (docs/report.md); None: none."""
        p = None if path is None else _path(path, "report")
        _check(self._call("set_report()", "mw_migration_set_report", p), path)

    def set_lib_id(self, lib_id: Optional[int]) -> None:
        """The index file's trailer "LibID: <id>"; None: none."""
        if lib_id is None:
            _check(self._call("set_lib_id()", "mw_migration_clear_lib_id"))
        else:
            _check(self._call("set_lib_id()", "mw_migration_set_lib_id", _int16(lib_id, "library id")))

    def set_work_limit(self, limit: int) -> None:
        """The most work units per input (0: the default for its size)."""
        limit = _int(limit, "work limit", 0, 2 ** 64 - 1)
        _check(self._call("set_work_limit()", "mw_migration_set_work_limit", limit))

    def set_workers(self, workers: int) -> None:
        """Worker threads per input (1 to 8; outputs and events are those of
        a serial run)."""
        _check(self._call("set_workers()", "mw_migration_set_workers", _int32(workers, "workers")))

    def refuse(self, *verdicts: str) -> None:
        """The verdicts that fail the run, by name (VERDICTS); by default
        "not-old", "other-kind" and "damaged". No names: none fails it."""
        mask = 0
        for name in verdicts:
            if name not in VERDICTS or name == "none":
                raise ValueError("markweave: no such verdict: %r" % (name,))
            mask |= 1 << VERDICTS.index(name)
        _check(self._call("refuse()", "mw_migration_refuse_verdicts", mask))

    def accept_damaged(self, accept: bool = True) -> None:
        """True: damaged inputs convert what decodes (the default refusals
        without "damaged"); False: the default refusals."""
        _check(self._call("accept_damaged()", "mw_migration_set_accept_damaged", 1 if accept else 0))

    def set_strict(self, strict: bool) -> None:
        """True: a skipped or refused record, or a new id past 32767, fails
        the run."""
        _check(self._call("set_strict()", "mw_migration_set_strict", 1 if strict else 0))

    def set_force(self, force: bool) -> None:
        """True: existing outputs are replaced (otherwise the run refuses them)."""
        _check(self._call("set_force()", "mw_migration_set_force", 1 if force else 0))

    def set_observer(self, observer: Optional[object]) -> None:
        """Installs observer (None removes it): an object with any of the
        methods on_error(text), on_warning(text, always), on_input(InputEvent)
        and on_record(RecordEvent), called as a plan or run goes. on_input
        and on_record stop the run (it fails, writing nothing) by returning
        False; so does an exception in any of them, which is raised when the
        run returns. A method may call cancel(); any other call on the
        migration raises BusyError."""
        if observer is None:
            _check(self._call("set_observer()", "mw_migration_set_observer", None))
            self._observer = None
            return

        def stopping(method: Callable[..., Any]) -> Callable[..., int]:
            def call(*args: Any) -> int:
                try:
                    return 1 if method(*args) is False else 0
                except BaseException as e:  # raised when the run returns
                    _keep_exception(e)
                    return 1
            return call

        def plain(method: Callable[..., Any]) -> Callable[..., None]:
            def call(*args: Any) -> None:
                try:
                    method(*args)
                except BaseException as e:
                    _keep_exception(e)
            return call

        c = _CMigrationObserver()
        c.size = ctypes.sizeof(_CMigrationObserver)
        m = getattr(observer, "on_error", None)
        if m is not None:
            c.on_error = _MIG_ERROR_CB(plain(lambda _ctx, text: m(_text(text))))
        w = getattr(observer, "on_warning", None)
        if w is not None:
            c.on_warning = _MIG_WARNING_CB(plain(lambda _ctx, text, always: w(_text(text), bool(always))))
        i = getattr(observer, "on_input", None)
        if i is not None:
            c.on_input = _MIG_INPUT_CB(stopping(lambda _ctx, e: i(_input_event(e.contents))))
        r = getattr(observer, "on_record", None)
        if r is not None:
            c.on_record = _MIG_RECORD_CB(stopping(lambda _ctx, e: r(_record_event(e.contents))))
        _check(self._call("set_observer()", "mw_migration_set_observer", ctypes.byref(c)))
        self._observer = c  # the library calls through it until it is removed

    def _texts(self, h: int, count: str, item: str) -> List[str]:
        n = ctypes.c_int32()
        _check(getattr(_c(), count)(h, ctypes.byref(n)))
        return [_text(getattr(_c(), item)(h, i)) for i in range(n.value)]

    def plan(self) -> Plan:
        """What run() would do, writing nothing at all (no temporary file, no
        journal, no report). Settings that the run would refuse give a plan
        that is not ok, with the reason in its errors."""
        h = self._enter("plan()")
        try:
            r = _c().mw_migration_plan(h)
            _raise_pending()
            if r < 0 and r != -2:
                _check(r)
            n = ctypes.c_int32()
            _check(_c().mw_migration_plan_input_count(h, ctypes.byref(n)))
            inputs = []
            for i in range(n.value):
                p = _CPlanInput()
                _check(_c().mw_migration_plan_input(h, i, ctypes.byref(p)))
                by = {}
                for k in range(p.skip_reasons):
                    by[_text(_c().MarkweaveSkipCode(p.skip_codes[k]))] = p.skip_counts[k]
                inputs.append(PlanInput(p.kind, _fs(p.path), bool(p.reached), _text(p.verdict_name),
                                        _text(p.verdict_text), bool(p.refused), _text(p.error), p.converts,
                                        p.skipped, by, p.refused_by_library, bool(p.takes_ids), p.first_id, p.last_id, p.high_ids))
            symbols = _u64()
            _check(_c().mw_migration_plan_symbols(h, ctypes.byref(symbols)))
            return Plan(r == _DONE, inputs, self._texts(h, "mw_migration_plan_hazard_count", "mw_migration_plan_hazard"),
                        self._texts(h, "mw_migration_error_count", "mw_migration_error"), symbols.value)
        finally:
            self._leave()

    def run(self) -> MigrationResult:
        """Runs the migration: the MigrationResult when the library (and index
        file and report) are in place. Raises MigrationError when it failed
        or was cancelled, ArgumentError when the settings were refused before
        anything was looked at (no library, an output that is an input, an
        existing output without force), the exception an observer raised."""
        h = self._enter("run()")
        try:
            r = _c().mw_migration_run(h)
            _raise_pending()
            if r < 0 and r != -2:
                _check(r)
            c = _CMigrationResult()
            _check(_c().mw_migration_result_of(h, ctypes.byref(c)))
            result = MigrationResult(r == _DONE, bool(c.cancelled), bool(c.saved), bool(c.index_placed), c.symbols,
                                     self._texts(h, "mw_migration_error_count", "mw_migration_error"),
                                     self._texts(h, "mw_migration_warning_count", "mw_migration_warning"))
        finally:
            self._leave()
        if r == -2:
            raise ArgumentError(r, result.errors[0] if result.errors else "the settings are refused")
        if r != _DONE:
            raise MigrationError(result)
        return result

    def cancel(self) -> None:
        """Stops the running plan() or run() between records, or before its
        commit: it fails, writing nothing. From any thread, also from the
        observer; while nothing runs, it stops the next plan() or run()."""
        with self._state:
            if self._h is None:
                raise ValueError("markweave: the handle is closed")
            _check(_c().mw_migration_cancel(self._h))

    def close(self) -> None:
        super().close()
        self._observer = None


def _input_event(e: _CMigrationInputEvent) -> InputEvent:
    return InputEvent(e.kind, _fs(e.path), _text(e.verdict_name), _text(e.verdict_text), e.committed, e.skipped,
                      e.refused)
