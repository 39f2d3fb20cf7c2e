"""Example host, Python: the same migration and questions as host.c.
    python3 host.py NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin"""
import sys

import markweave


class Progress:
    """An observer: what the migration tells as it goes, on standard error."""

    def __init__(self):
        self.skipped = 0

    def on_warning(self, text, always):
        print("warning: " + text, file=sys.stderr)

    def on_record(self, e):
        if e.outcome == markweave.SKIPPED:
            self.skipped += 1
            print("skipped: kind %d record %d: %s (%s)" % (e.kind, e.index, e.text, e.skip_name), file=sys.stderr)
        # Returning False would stop the run, writing nothing.


def main(argv):
    if len(argv) != 6:
        print("usage: host.py NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin", file=sys.stderr)
        return 2
    lib, idx, sym, pat, lin = argv[1:]
    progress = Progress()
    # The order of the inputs decides the new ids; force replaces the files
    # of an earlier run.
    with markweave.Migration(lib, index=idx, lib_id=7, force=True,
                             inputs=[(markweave.POINT, sym), (markweave.PATTERN, pat),
                                     (markweave.LINE, lin)]) as migration:
        plan = migration.plan()  # each input's verdict and what converts, writing nothing
        for p in plan.inputs:
            print("%s: %s, %d convert, %d skipped" % (p.path, p.verdict, p.converts, p.skipped), file=sys.stderr)
        if not plan.ok:
            print("\n".join(plan.errors), file=sys.stderr)
            return 1
        migration.set_observer(progress)  # the plan's walk would tell it too
        try:
            result = migration.run()
        except markweave.MarkweaveError as e:  # MigrationError, ArgumentError: nothing was written
            print("the migration failed: %s" % e, file=sys.stderr)
            return 1
    print("%d symbols, %d records skipped" % (result.symbols, progress.skipped), file=sys.stderr)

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
