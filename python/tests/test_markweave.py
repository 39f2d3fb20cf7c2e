"""The Python module over the built library: it converts the bundled samples,
answers lookups as the C interface does, tells what became of each record,
checks its arguments and raises its exceptions."""

import errno
import importlib.metadata
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import typing
import unittest

import markweave

SAMPLES = os.environ.get("MARKWEAVE_SAMPLES",
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples"))


class MigrationTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "new.lib")
        self.idx = os.path.join(self.dir.name, "new.idx")

    def tearDown(self):
        self.dir.cleanup()

    def migrate(self):
        with markweave.Converter(self.lib) as conv:
            conv.open_index(self.idx)
            self.assertTrue(conv.convert_points(os.path.join(SAMPLES, "points.sym")))
            self.assertTrue(conv.convert_patterns(os.path.join(SAMPLES, "patterns.pat")))
            self.assertTrue(conv.convert_lines(os.path.join(SAMPLES, "lines.lin")))
            self.assertFalse(conv.convert_points(os.path.join(self.dir.name, "missing.sym")))
            conv.write_lib_id(7)
            conv.save()

    def test_converts_the_samples_and_both_lookups_answer_alike(self):
        self.migrate()
        self.assertTrue(os.path.getsize(self.lib) > 0)
        with markweave.Lookup(self.idx) as slow, markweave.Index(self.idx) as fast:
            for q in (slow, fast):
                self.assertEqual(q.new_id(markweave.POINT, 2), 2)
                self.assertEqual(q.new_id(markweave.PATTERN, 1), 34)
                self.assertEqual(q.line_new_id(2, 0), 45)
                self.assertEqual(q.old_id(markweave.POINT, 3), 3)
                self.assertEqual(q.line_old(0), (1, 0))
                self.assertIsNone(q.new_id(markweave.POINT, 999))
                self.assertIsNone(q.line_old(-1))
                self.assertEqual(q.lib_id(), 7)
            for old in range(-2, 40):
                self.assertEqual(slow.new_id(markweave.POINT, old), fast.new_id(markweave.POINT, old))
                self.assertEqual(slow.old_id(markweave.PATTERN, old), fast.old_id(markweave.PATTERN, old))

    def test_verdicts(self):
        """The verdict on each file, and a refused verdict converting nothing."""
        with markweave.Converter(self.lib) as conv:
            self.assertEqual(conv.verdict(), ("none", ""))
            conv.open_index(self.idx)
            self.assertTrue(conv.convert_points(os.path.join(SAMPLES, "points.sym")))
            self.assertEqual(conv.verdict()[0], "sound")
            conv.refuse("other-kind", "not-old")
            self.assertFalse(conv.convert_lines(os.path.join(SAMPLES, "points.sym")))
            self.assertEqual(conv.verdict(), ("other-kind", "is not a line-style file; "
                                              "it reads as a point-symbol or pattern file"))
            text = os.path.join(self.dir.name, "notes.txt")
            with open(text, "w") as f:
                f.write("not a symbol file\n")
            self.assertFalse(conv.convert_points(text))
            self.assertEqual(conv.verdict(), ("not-old", "is a text file, not an old file"))
            with self.assertRaises(ValueError):
                conv.refuse("broken")
            conv.refuse()
            self.assertTrue(conv.convert_lines(os.path.join(SAMPLES, "points.sym")))

    def test_swapped_point_and_pattern_files(self):
        """A pattern file given as point symbols, and the reverse, is other-kind."""
        with markweave.Converter(self.lib) as conv:
            conv.refuse("other-kind", "not-old", "damaged")
            self.assertFalse(conv.convert_points(os.path.join(SAMPLES, "patterns.pat")))
            self.assertEqual(conv.verdict(), ("other-kind", "is a pattern file, not a point-symbol file"))
            self.assertFalse(conv.convert_patterns(os.path.join(SAMPLES, "points.sym")))
            self.assertEqual(conv.verdict(), ("other-kind", "is a point-symbol file, not a pattern file"))

    def test_held_index_file(self):
        with markweave.Converter(self.lib) as first, markweave.Converter(self.lib + "2") as second:
            first.open_index(self.idx)
            with self.assertRaises(markweave.IndexOpenError) as e:
                second.open_index(self.idx)
            self.assertIn("new.idx", str(e.exception))
            with self.assertRaises(markweave.IndexReadError):
                markweave.Index(self.idx)
            with markweave.Lookup(self.idx) as lookup:
                self.assertIsNone(lookup.new_id(markweave.POINT, 1))

    def test_write_without_an_index_file(self):
        with markweave.Converter(self.lib) as conv:
            with self.assertRaises(markweave.WriteError) as e:
                conv.write_lib_id(7)
            self.assertEqual(e.exception.code, -4)

    def test_errors_print_their_message(self):
        """str() of an error is the library's message; with a system error,
        as Python prints an OSError (errno, message, file)."""
        with markweave.Converter(self.lib) as conv:
            with self.assertRaises(markweave.WriteError) as written:
                conv.write_lib_id(7)
            missing = os.path.join(self.dir.name, "missing", "new.idx")
            with self.assertRaises(markweave.IndexOpenError) as opened:
                conv.open_index(missing)
        text = str(written.exception)
        self.assertNotIn("None", text)
        self.assertIn("not open", text)
        self.assertEqual(text, written.exception.message)
        self.assertEqual(written.exception.strerror, text)
        self.assertTrue(str(opened.exception).startswith("[Errno %d] cannot open the symbol index file " % errno.ENOENT),
                        str(opened.exception))
        self.assertTrue(str(opened.exception).endswith(": %r" % missing), str(opened.exception))
        # An error without a message from the library says what it is.
        self.assertEqual(str(markweave.SaveError(-8, "")), "The target library could not be written")

    def test_library_that_cannot_be_created(self):
        heard = []
        markweave.set_message_sink(lambda text, style: heard.append((text, style)))
        try:
            target = os.path.join(self.dir.name, "no", "such", "folder", "x.lib")
            with self.assertRaises(markweave.LibraryError) as e:
                markweave.Converter(target)
        finally:
            markweave.set_message_sink(None)
        self.assertIsInstance(e.exception, OSError)
        self.assertEqual(e.exception.filename, target)
        self.assertEqual(len(heard), 1, "the library's one message reached the sink, and nothing else")
        self.assertTrue(heard[0][0])

    def test_message_sink_exception_is_raised_after_the_call(self):
        def sink(text, style):
            raise KeyError("from the sink")
        markweave.set_message_sink(sink)
        try:
            with self.assertRaises(KeyError):
                markweave.Converter(os.path.join(self.dir.name, "missing", "x.lib"))
        finally:
            markweave.set_message_sink(None)
        with self.assertRaises(TypeError):
            markweave.set_message_sink("not callable")

    def test_file_errors_are_oserrors_with_errno_and_filename(self):
        missing_folder = os.path.join(self.dir.name, "missing", "new.idx")
        missing_file = os.path.join(self.dir.name, "missing.idx")
        with markweave.Converter(self.lib) as conv:
            with self.assertRaises(markweave.IndexOpenError) as opened:
                conv.open_index(missing_folder)
        with self.assertRaises(markweave.IndexReadError) as read:
            markweave.Index(missing_file)
        for e, name in ((opened.exception, missing_folder), (read.exception, missing_file)):
            self.assertIsInstance(e, OSError)
            self.assertEqual(e.errno, errno.ENOENT, str(e))
            self.assertEqual(e.filename, name)
            self.assertLess(e.code, 0)
        with markweave.Converter(self.lib) as conv:
            with self.assertRaises(markweave.WriteError) as e:
                conv.write_lib_id(1)
            self.assertIsInstance(e.exception, OSError)
            self.assertIsNone(e.exception.errno, "no file open: no system call failed")

    def test_refused_arguments(self):
        with self.assertRaises(markweave.ArgumentError):
            markweave.Lookup("a" * 256)
        with markweave.Lookup(self.idx) as lookup:
            with self.assertRaises(ValueError):
                lookup.new_id(70000, 1)  # no 16-bit kind
            for args in ((markweave.POINT, "2"), (markweave.POINT, 2.7), ("1", 2), (markweave.POINT, None)):
                with self.subTest(args=args), self.assertRaises(TypeError):
                    lookup.new_id(*args)
            with self.assertRaises(TypeError):
                lookup.line_old(0.0)
        with markweave.Converter(self.lib) as conv:
            conv.open_index(self.idx)
            with self.assertRaises(TypeError):
                conv.write_lib_id(7.9)
            for bad in (3, None, ["a.sym"]):
                with self.subTest(path=bad), self.assertRaises(TypeError):
                    conv.convert_points(bad)
            with self.assertRaises(TypeError):
                conv.set_work_limit(1.5)
            with self.assertRaises(ValueError):
                conv.set_work_limit(-1)
        # A path is refused whole at a NUL, never cut there.
        for bad in ("a\0b.lib", b"a\0b.lib"):
            with self.subTest(path=bad):
                with self.assertRaises(ValueError):
                    markweave.Converter(os.path.join(self.dir.name.encode() if isinstance(bad, bytes)
                                                     else self.dir.name, bad))
                with self.assertRaises(ValueError):
                    markweave.Index(bad)
        self.assertEqual([n for n in os.listdir(self.dir.name) if n.startswith("a")], [])
        # Any path-like object is taken.
        with markweave.Converter(pathlib.Path(self.lib)) as conv:
            conv.open_index(pathlib.Path(self.idx))
        self.assertTrue(os.path.exists(self.idx))

    def test_closed_handle(self):
        conv = markweave.Converter(self.lib)
        conv.close()
        conv.close()
        with self.assertRaises(ValueError):
            conv.save()



class Recorder:
    """An observer that keeps every event."""

    def __init__(self):
        self.events = []

    def on_file_begin(self, e):
        self.events.append(("begin", e))

    def on_style(self, e):
        self.events.append(("style", e))

    def on_record(self, e):
        self.events.append(("record", e))

    def on_file_end(self, e):
        self.events.append(("end", e))

    def on_save(self, e):
        self.events.append(("save", e))


class VerdictRecorder(Recorder):
    """A Recorder that hears the verdicts too."""

    def on_verdict(self, e):
        self.events.append(("verdict", e))


class ObserverTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "new.lib")
        self.idx = os.path.join(self.dir.name, "new.idx")

    def tearDown(self):
        self.dir.cleanup()

    def test_every_record_is_heard_with_its_outcome(self):
        heard = Recorder()
        points = os.path.join(SAMPLES, "points.sym")
        with markweave.Converter(self.lib, observer=heard) as conv:
            conv.open_index(self.idx)
            self.assertTrue(conv.convert_points(points))
            self.assertTrue(conv.convert_lines(os.path.join(SAMPLES, "lines.lin")))
            conv.write_lib_id(7)
            conv.save()
        kinds = [k for k, _ in heard.events]
        self.assertEqual(kinds[0], "begin")
        self.assertEqual(kinds[-1], "save")
        begin = heard.events[0][1]
        self.assertEqual((begin.kind, begin.path, begin.state), (markweave.POINT, points, markweave.FILE_OPENED))
        self.assertEqual(begin.size, os.path.getsize(points))
        self.assertGreater(heard.events[-1][1].result, 0)
        records = [e for k, e in heard.events if k == "record"]
        committed = [e for e in records if e.outcome == markweave.COMMITTED]
        skipped = [e for e in records if e.outcome == markweave.SKIPPED]
        self.assertTrue(committed and skipped, "the samples hold both")
        for e in skipped:
            self.assertEqual(e.new_id, -1)
            self.assertNotEqual(e.skip_name, "none")
            self.assertTrue(e.text)
        for e in committed:
            self.assertEqual(e.skip_name, "none")
        # Every committed record is in the index file under its id.
        with markweave.Index(self.idx) as index:
            for e in committed:
                if e.kind == markweave.POINT:
                    self.assertEqual(index.new_id(markweave.POINT, e.index), e.new_id)
                else:
                    self.assertEqual(index.line_new_id(e.index, e.sub), e.new_id)
        self.assertIn("style", kinds)

    def test_an_observer_with_some_methods_and_its_removal(self):
        class Skips:
            def __init__(self):
                self.skipped = 0

            def on_record(self, e):
                self.skipped += e.outcome == markweave.SKIPPED

        skips = Skips()
        points = os.path.join(SAMPLES, "points.sym")
        with markweave.Converter(self.lib) as conv:
            conv.set_observer(skips)
            conv.convert_points(points)
            first = skips.skipped
            self.assertGreater(first, 0)
            conv.set_observer(None)
            conv.convert_points(points)
            self.assertEqual(skips.skipped, first)

    def test_exception_in_the_observer_is_raised_when_the_conversion_returns(self):
        class Failing:
            def __init__(self):
                self.records = 0

            def on_record(self, e):
                self.records += 1
                raise RuntimeError("observer failed")

        failing = Failing()
        with markweave.Converter(self.lib, observer=failing) as conv:
            conv.open_index(self.idx)
            with self.assertRaises(RuntimeError):
                conv.convert_points(os.path.join(SAMPLES, "points.sym"))
            self.assertGreater(failing.records, 1, "the conversion went on to its end")
            conv.write_lib_id(1)  # nothing left over from the failure

    def test_work_limit(self):
        heard = Recorder()
        points = os.path.join(SAMPLES, "points.sym")
        with markweave.Converter(self.lib, observer=heard) as conv:
            conv.set_work_limit(20)
            self.assertFalse(conv.convert_points(points))
            self.assertEqual([k for k, _ in heard.events], ["begin"])
            self.assertEqual(heard.events[0][1].state, markweave.FILE_TOO_LARGE)
            self.assertTrue(heard.events[0][1].text)
            conv.set_work_limit(0)
            self.assertTrue(conv.convert_points(points))


    def test_verdict_is_heard_before_the_file_and_a_refused_file_says_so(self):
        heard = VerdictRecorder()
        points = os.path.join(SAMPLES, "points.sym")
        with markweave.Converter(self.lib, observer=heard) as conv:
            conv.refuse("other-kind")
            self.assertFalse(conv.convert_lines(points))
            self.assertTrue(conv.convert_points(points))
        verdict, begin = heard.events[0][1], heard.events[1][1]
        self.assertEqual([k for k, _ in heard.events[:2]], ["verdict", "begin"])
        self.assertEqual((verdict.kind, verdict.path, verdict.verdict), (markweave.LINE, points, "other-kind"))
        self.assertIn(verdict.verdict, markweave.VERDICTS)
        self.assertEqual(verdict.text, "is not a line-style file; it reads as a point-symbol or pattern file")
        self.assertEqual(begin.state, markweave.FILE_REFUSED)
        self.assertEqual(begin.text, verdict.text)
        self.assertEqual(len([k for k, _ in heard.events if k == "begin"]), 2)
        sound = [e for k, e in heard.events if k == "verdict"][1]
        self.assertEqual((sound.kind, sound.verdict), (markweave.POINT, "sound"))
        self.assertGreater(sound.looked, 0)


class MisuseTest(unittest.TestCase):
    """A handle used against its rules (closed or called from inside its own
    callback, used by two threads at once) raises BusyError and stays whole;
    nothing crashes."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "new.lib")
        self.points = os.path.join(SAMPLES, "points.sym")

    def tearDown(self):
        self.dir.cleanup()

    def test_calls_from_inside_its_own_observer(self):
        calls = {
            "close()": lambda conv: conv.close(),
            "convert_points()": lambda conv: conv.convert_points(self.points),
            "set_observer()": lambda conv: conv.set_observer(None),
            "save()": lambda conv: conv.save(),
        }
        for what, call in calls.items():
            with self.subTest(call=what):
                class Misuser:
                    def __init__(self):
                        self.records = 0

                    def on_record(self, e):
                        self.records += 1
                        if self.records == 1:
                            call(conv)

                misuser = Misuser()
                conv = markweave.Converter(self.lib, observer=misuser)
                with self.assertRaises(markweave.BusyError) as e:
                    conv.convert_points(self.points)
                self.assertIn(what + ": the Converter is in use by the call whose callback made this call",
                              str(e.exception))
                self.assertGreater(misuser.records, 1, "the conversion went on to its end")
                # The converter is whole and the host's again.
                self.assertTrue(conv.convert_points(self.points))
                conv.close()
                with self.assertRaises(ValueError):
                    conv.save()

    def test_calls_from_another_thread_while_one_runs(self):
        inside, tried = threading.Event(), threading.Event()

        class Holder:
            def on_record(self, e):
                if not inside.is_set():
                    inside.set()
                    tried.wait()

        conv = markweave.Converter(self.lib, observer=Holder())
        results = []
        runner = threading.Thread(target=lambda: results.append(conv.convert_points(self.points)))
        runner.start()
        inside.wait()
        refused = []

        def other(call):
            try:
                call()
            except markweave.BusyError as e:
                refused.append(str(e))

        others = [threading.Thread(target=other, args=(c,)) for c in
                  (lambda: conv.convert_points(self.points), conv.close, conv.save)]
        for t in others:
            t.start()
        for t in others:
            t.join()
        tried.set()
        runner.join()
        self.assertEqual(results, [True])
        self.assertEqual(len(refused), 3, refused)
        for text in refused:
            self.assertIn("in use by a call on another thread", text)
        conv.close()

    def test_four_threads_on_one_converter(self):
        """Each call either runs whole or is refused; the converter ends whole."""
        conv = markweave.Converter(self.lib)
        outcomes = []

        def work():
            for _ in range(5):
                try:
                    outcomes.append(conv.convert_points(self.points))
                except markweave.BusyError:
                    outcomes.append("busy")
                try:
                    conv.verdict()
                except markweave.BusyError:
                    pass

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(outcomes), 20)
        self.assertTrue(set(outcomes) <= {True, "busy"}, outcomes)
        self.assertIn(True, outcomes)
        conv.save()
        conv.close()
        self.assertGreater(os.path.getsize(self.lib), 0)

    def test_an_index_asked_from_several_threads_at_once(self):
        idx = os.path.join(self.dir.name, "new.idx")
        with markweave.Converter(self.lib) as conv:
            conv.open_index(idx)
            conv.convert_points(self.points)
            conv.write_lib_id(7)
            conv.save()
        answers = []
        with markweave.Index(idx) as index:
            def ask():
                answers.append([index.new_id(markweave.POINT, old) for old in range(200)])
            threads = [threading.Thread(target=ask) for _ in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        self.assertEqual(len(answers), 4)
        self.assertTrue(all(a == answers[0] for a in answers))
        self.assertEqual(answers[0][2], 2)


class PathTest(unittest.TestCase):
    """Names in any script reach the library and come back as they were given."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_names_in_several_scripts_round_trip(self):
        folder = os.path.join(self.dir.name, "符号库 Σύμβολα Символы \U0001F5FA")
        os.mkdir(folder)
        lib = os.path.join(folder, "新库.lib")
        idx = pathlib.Path(folder, "索引 🗺.idx")
        missing = os.path.join(folder, "缺 😀.sym")
        heard = Recorder()
        with markweave.Converter(lib, observer=heard) as conv:
            conv.open_index(idx)
            self.assertTrue(conv.convert_points(os.path.join(SAMPLES, "points.sym")))
            self.assertFalse(conv.convert_points(missing))
            conv.write_lib_id(7)
            conv.save()
        self.assertEqual(sorted(os.listdir(folder)), sorted(["新库.lib", "索引 🗺.idx"]))
        self.assertIn(("begin", missing), [(k, e.path) for k, e in heard.events if k == "begin"])
        with markweave.Index(idx) as index:
            self.assertEqual(index.new_id(markweave.POINT, 2), 2)
            self.assertEqual(index.lib_id(), 7)

    def test_windows_paths_are_utf8(self):
        saved = markweave.sys.platform
        markweave.sys.platform = "win32"
        try:
            self.assertEqual(markweave._path("符号 🗺.lib"), "符号 🗺.lib".encode("utf-8"))
            self.assertEqual(markweave._fs("符号 🗺.lib".encode("utf-8")), "符号 🗺.lib")
            with self.assertRaises(ValueError):
                markweave._path("\udc80.lib")  # a lone surrogate has no UTF-8 form
        finally:
            markweave.sys.platform = saved


class PackageTest(unittest.TestCase):
    def test_version_is_the_librarys(self):
        self.assertEqual(markweave.__version__, markweave.library_version())
        self.assertRegex(markweave.__version__, r"^\d+\.\d+\.\d+$")

    def test_all_names_the_interface(self):
        for name in markweave.__all__:
            self.assertTrue(hasattr(markweave, name), name)
        for name in ("FILE_REFUSED", "VERDICTS", "VerdictEvent", "BusyError", "Migration", "Plan", "PlanInput",
                     "MigrationResult", "MigrationError", "InputEvent"):
            self.assertIn(name, markweave.__all__)
        self.assertEqual(markweave.VERDICTS, ("none", "sound", "empty", "damaged", "other-kind", "not-old"))
        for method in ("refuse", "verdict", "set_observer"):
            self.assertTrue(callable(getattr(markweave.Converter, method)), method)

    def test_help_needs_no_library(self):
        """Importing the module and help() load nothing; the first call that
        needs the library loads it (ImportError when it is not found)."""
        script = ("import pydoc, markweave\n"
                  "text = pydoc.render_doc(markweave, renderer=pydoc.plaintext)\n"
                  "assert 'class Converter' in text and 'on_verdict' in text, text\n"
                  "assert markweave._loaded is None\n"
                  "try:\n"
                  "    markweave.library_version()\n"
                  "except ImportError as e:\n"
                  "    assert 'MARKWEAVE_LIBRARY' in str(e), e\n"
                  "print('ok')\n")
        env = dict(os.environ, MARKWEAVE_LIBRARY=os.path.join(tempfile.gettempdir(), "no-such-libmarkweave.so"))
        out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
        self.assertEqual((out.returncode, out.stdout), (0, "ok\n"), out.stderr)

    def test_type_hints_and_licence_are_installed(self):
        for obj in (markweave.Converter, markweave.Index, markweave.Lookup):
            for name in dir(obj):
                member = getattr(obj, name)
                if not name.startswith("_") and callable(member):
                    with self.subTest(member="%s.%s" % (obj.__name__, name)):
                        hints = typing.get_type_hints(member)
                        self.assertIn("return", hints)
        self.assertEqual(typing.get_type_hints(markweave.VerdictEvent)["verdict"], str)
        package = os.path.dirname(os.path.abspath(markweave.__file__))
        self.assertTrue(os.path.exists(os.path.join(package, "py.typed")))
        files = [str(f) for f in importlib.metadata.files("markweave")]
        licences = [f for f in files if os.path.basename(f).startswith("LICENSE")]
        self.assertTrue(licences, files)
        dist = importlib.metadata.distribution("markweave")
        self.assertIn("MIT", dist.locate_file(licences[0]).read_text())

    def test_installed_module_is_tested(self):
        # The tests run against the installed wheel, not the source folder.
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.assertFalse(os.path.abspath(markweave.__file__).startswith(source + os.sep), markweave.__file__)


class MigrationUnitTest(unittest.TestCase):
    """markweave.Migration: the samples migrate; the swapped inputs fail as
    other-kind and write nothing; the plan writes nothing and agrees with the
    run; a free, a cancel (from the observer and another thread), an
    observer's exception and a failed input leave the earlier pair byte for
    byte; misuse from the observer is BusyError."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "m.lib")
        self.idx = os.path.join(self.dir.name, "m.idx")
        self.inputs = [(markweave.POINT, os.path.join(SAMPLES, "points.sym")),
                       (markweave.PATTERN, os.path.join(SAMPLES, "patterns.pat")),
                       (markweave.LINE, os.path.join(SAMPLES, "lines.lin"))]

    def tearDown(self):
        self.dir.cleanup()

    def names(self):
        return sorted(os.listdir(self.dir.name))

    def pair(self):
        with open(self.lib, "rb") as a, open(self.idx, "rb") as b:
            return a.read(), b.read()

    def migration(self, **kw):
        kw.setdefault("inputs", self.inputs)
        kw.setdefault("lib_id", 7)
        return markweave.Migration(self.lib, index=self.idx, **kw)

    def earlier(self):
        """The earlier pair: the patterns alone."""
        with markweave.Migration(self.lib, index=self.idx,
                                 inputs=[(markweave.PATTERN, os.path.join(SAMPLES, "patterns.pat"))]) as m:
            m.run()
        return self.pair(), self.names()

    def test_the_samples_migrate_and_the_plan_agrees_and_writes_nothing(self):
        with self.migration(report=os.path.join(self.dir.name, "r.json")) as m:
            plan = m.plan()
            self.assertEqual(self.names(), [])
            self.assertTrue(plan.ok, plan.errors)
            self.assertEqual([p.verdict for p in plan.inputs], ["sound"] * 3)
            self.assertEqual(sum(p.converts for p in plan.inputs), plan.symbols)
            for p in plan.inputs:
                self.assertEqual(sum(p.skipped_by.values()), p.skipped, p)
            self.assertEqual(plan.inputs[1].first_id, 34)
            result = m.run()
        self.assertTrue(result.ok and result.saved and result.index_placed)
        self.assertEqual(result.symbols, plan.symbols)
        self.assertEqual(self.names(), ["m.idx", "m.lib", "r.json"])
        with markweave.Index(self.idx) as q:
            self.assertEqual(q.new_id(markweave.POINT, 2), 2)
            self.assertEqual(q.new_id(markweave.PATTERN, 1), 34)
            self.assertEqual(q.line_new_id(2, 0), 45)
            self.assertEqual(q.lib_id(), 7)
        # Workers give the same files; existing outputs need force.
        first = self.pair()
        with self.migration(workers=4) as m:
            self.assertIn(self.lib + " already exists", " ".join(m.plan().errors))
            with self.assertRaises(markweave.ArgumentError) as e:
                m.run()
            self.assertIn("exists", str(e.exception))
            m.set_force(True)
            m.set_workers(3)
            m.run()
        self.assertEqual(self.pair(), first)

    def test_swapped_inputs_fail_as_other_kind_and_write_nothing(self):
        with markweave.Migration(self.lib, index=self.idx, inputs=[
                (markweave.POINT, os.path.join(SAMPLES, "patterns.pat")),
                (markweave.PATTERN, os.path.join(SAMPLES, "points.sym"))]) as m:
            plan = m.plan()
            self.assertFalse(plan.ok)
            self.assertEqual(plan.inputs[0].verdict, "other-kind")
            self.assertTrue(plan.inputs[0].refused)
            with self.assertRaises(markweave.MigrationError) as e:
                m.run()
        self.assertIn("patterns.pat", str(e.exception))
        self.assertFalse(e.exception.result.saved)
        self.assertEqual(self.names(), [])

    def test_what_does_not_succeed_leaves_the_earlier_pair(self):
        pair, names = self.earlier()

        class Stop:
            def __init__(self, how):
                self.how, self.n = how, 0

            def on_record(self, e):
                self.n += 1
                if self.n == 4:
                    if self.how == "false":
                        return False
                    raise KeyError("the host's own")
                return None

        def open_then_close():
            self.migration(force=True).close()

        def stops(how):
            def act():
                with self.migration(force=True, observer=Stop(how)) as m:
                    with self.assertRaises(markweave.MigrationError if how == "false" else KeyError):
                        m.run()
            return act

        def cancel_from_the_observer():
            with self.migration(force=True) as m:
                class Cancel:
                    def on_input(self, e):
                        m.cancel()
                m.set_observer(Cancel())
                with self.assertRaises(markweave.MigrationError) as e:
                    m.run()
                self.assertTrue(e.exception.cancelled)

        def cancel_from_another_thread():
            started, cancelled = threading.Event(), threading.Event()

            class Hold:
                def on_record(self, e):
                    started.set()
                    cancelled.wait(10)

            with self.migration(force=True, observer=Hold()) as m:
                def other():
                    started.wait(10)
                    m.cancel()
                    cancelled.set()
                t = threading.Thread(target=other)
                t.start()
                with self.assertRaises(markweave.MigrationError) as e:
                    m.run()
                t.join()
                self.assertTrue(e.exception.cancelled)

        def a_failed_input():
            with self.migration(force=True) as m:
                m.add_input(markweave.LINE, os.path.join(self.dir.name, "missing.lin"))
                with self.assertRaises(markweave.MigrationError) as e:
                    m.run()
                self.assertIn("missing.lin", str(e.exception))

        def misuse_from_the_observer():
            with self.migration(force=True) as m:
                seen = []

                class Misuse:
                    def on_record(self, e):
                        if not seen:
                            for call in (m.plan, m.run, m.close, lambda: m.set_force(False)):
                                try:
                                    call()
                                except markweave.BusyError as b:
                                    seen.append(str(b))
                            return False
                m.set_observer(Misuse())
                with self.assertRaises(markweave.MigrationError):
                    m.run()
                self.assertEqual(len(seen), 4, seen)

        for act in (open_then_close, stops("false"), stops("raise"), cancel_from_the_observer,
                    cancel_from_another_thread, a_failed_input, misuse_from_the_observer):
            with self.subTest(act.__name__ if hasattr(act, "__name__") else act):
                act()
                self.assertEqual(self.pair(), pair)
                self.assertEqual(self.names(), names)

    def test_arguments_are_checked(self):
        with markweave.Migration() as m:
            with self.assertRaises(ValueError):
                m.add_input(9, "a.sym")
            with self.assertRaises(TypeError):
                m.add_input(markweave.POINT, 3)
            with self.assertRaises(ValueError):
                m.refuse("fine")
            # No library: refused, with the reason.
            self.assertFalse(m.plan().ok)
            with self.assertRaises(markweave.ArgumentError) as e:
                m.run()
            self.assertTrue(str(e.exception))
        with self.assertRaises(ValueError):
            m.cancel()


if __name__ == "__main__":
    unittest.main()
