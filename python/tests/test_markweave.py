"""The Python module over the built library: it converts the bundled samples,
answers lookups as the C interface does, and raises its exceptions."""

import os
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
        with self.assertRaises(markweave.LibraryError):
            markweave.Converter(os.path.join(self.dir.name, "no", "such", "folder", "x.lib"))

    def test_refused_arguments(self):
        with self.assertRaises(markweave.ArgumentError):
            markweave.Lookup("a" * 256)
        with markweave.Lookup(self.idx) as lookup:
            with self.assertRaises(ValueError):
                lookup.new_id(70000, 1)  # no 16-bit kind

    def test_closed_handle(self):
        conv = markweave.Converter(self.lib)
        conv.close()
        conv.close()
        with self.assertRaises(ValueError):
            conv.save()


if __name__ == "__main__":
    unittest.main()
