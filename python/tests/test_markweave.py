"""The Python module over the built library: it converts the bundled samples,
answers lookups as the C interface does, tells what became of each record,
checks its arguments and raises its exceptions."""

import errno
import os
import pathlib
import tempfile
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

    def test_installed_module_is_tested(self):
        # The tests run against the installed wheel, not the source folder.
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.assertFalse(os.path.abspath(markweave.__file__).startswith(source + os.sep), markweave.__file__)


if __name__ == "__main__":
    unittest.main()
