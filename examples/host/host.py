"""Example host, Python: the same migration and questions as host.c.
    python3 host.py NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin"""
import sys

import markweave


class Skips:
    """An observer: what was skipped, on standard error."""

    def __init__(self):
        self.count = 0

    def on_record(self, e):
        if e.outcome == markweave.SKIPPED:
            self.count += 1
            print("skipped: kind %d record %d: %s (%s)" % (e.kind, e.index, e.text, e.skip_name), file=sys.stderr)


def main(argv):
    if len(argv) != 6:
        print("usage: host.py NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin", file=sys.stderr)
        return 2
    lib, idx, sym, pat, lin = argv[1:]
    # The library's one message (a target library that cannot be created).
    markweave.set_message_sink(lambda text, style: print("host.py: " + text, file=sys.stderr))
    skips = Skips()
    try:
        with markweave.Converter(lib, observer=skips) as conv:  # LibraryError
            conv.open_index(idx)                                # IndexOpenError
            # The order of the conversions decides the new ids. False: the
            # old file cannot be opened (or declares too much work).
            for convert, path in ((conv.convert_points, sym), (conv.convert_patterns, pat),
                                  (conv.convert_lines, lin)):
                if not convert(path):                           # WriteError
                    print("cannot open %s" % path, file=sys.stderr)
            conv.write_lib_id(7)
            conv.save()                                         # SaveError
        # Leaving the block frees the converter and with it the index file.
    except OSError as e:  # each carries errno and filename
        print("%s: %s" % (e.filename, e), file=sys.stderr)
        return 1
    print("%d records skipped" % skips.count, file=sys.stderr)

    with markweave.Lookup(idx) as lookup:  # a few questions: one pass over the file each
        print("point 2 -> %d" % lookup.new_id(markweave.POINT, 2))
    with markweave.Index(idx) as index:    # many questions: loaded once (IndexReadError)
        print("pattern 1 -> %d" % index.new_id(markweave.PATTERN, 1))
        print("line 2 0 -> %d" % index.line_new_id(2, 0))
        print("new 3 <- point %d" % index.old_id(markweave.POINT, 3))
        print("new 0 <- line %d %d" % index.line_old(0))
        print("lib id %d" % index.lib_id())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
