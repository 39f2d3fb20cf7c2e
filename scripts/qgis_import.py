#!/usr/bin/python3
"""Imports QGIS style files one by one, each into a fresh in-memory style, in
a process of its own, and prints per file its size, the symbols QGIS holds
after the import, the import's wall time and the process's peak resident
memory (what the import added to QGIS's own start).

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 scripts/qgis_import.py FILE.xml ...

Needs Debian's python3-qgis (scripts/deps.sh qgis). Not run by the tests:
docs/performance.md gives its figures for the maximal library's files.
"""
import os
import resource
import subprocess
import sys
import time


def child(path):
    from qgis.core import QgsApplication, QgsStyle
    app = QgsApplication([], False)
    app.initQgis()
    style = QgsStyle()
    style.createMemoryDatabase()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.monotonic()
    ok = style.importXml(path)
    took = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%d %d %.2f %d %d" % (1 if ok else 0, len(style.symbolNames()), took, before, peak))
    sys.stdout.flush()
    os._exit(0)  # QGIS's own exit takes long after a large import


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--child":
        child(sys.argv[2])
        return 0
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    print("%-40s %10s %8s %10s %12s %12s" % ("file", "MB", "symbols", "import s", "peak MB", "start MB"))
    worst = 0
    for path in sys.argv[1:]:
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", path],
                           capture_output=True, text=True)
        fields = r.stdout.split()
        if r.returncode != 0 or len(fields) != 5 or fields[0] != "1":
            print("%-40s QGIS did not import it (exit %d): %s" % (os.path.basename(path), r.returncode,
                                                                (r.stdout + r.stderr).strip()[-300:]))
            worst = 1
            continue
        _, symbols, took, before, peak = fields
        print("%-40s %10.1f %8s %10s %12.1f %12.1f" % (os.path.basename(path), os.path.getsize(path) / 1e6, symbols,
                                                     took, int(peak) / 1024, int(before) / 1024))
        sys.stdout.flush()
    return worst


if __name__ == "__main__":
    sys.exit(main())
