#!/usr/bin/python3
"""Loads the samples' exported styles in real QGIS (and MapServer) and checks what they draw.

   qgis_check.py TOOL SAMPLES WORKDIR

Migrates the samples with TOOL, exports them (export --qgis, export --sld)
and draws the gallery (render); migrates a second pair of old files, written
here, whose symbols hold dots, a slanted tick, a ring and items across a
line style's repeat edges, under another library id. Then, in QGIS (Debian's
python3-qgis, headless):

- the two style files import into one style, together; each alone with
  exactly its library's symbols: names lib<ID>-<kind>-<padded id> (<old
  record>) that sort in id order, types, layer classes (SvgMarker; SVGFill;
  a line style's SimpleLine, HashLine and MarkerLine layers as its items
  map to them) and tags (kind, old file; a handful in all). An import can
  succeed with no symbol at all, so counts and pixels are checked, never the
  return value alone;
- each file of `--split kind`, `--split source` and `--split source
  --split-size 5` imports by itself (the last: none holds more than 5),
  and together they hold the style file's symbols once;
- each symbol drawn by QGIS covers the same share of its box as the
  gallery's drawing of it drawn by headless Chromium, at the same scale,
  within SHARE_ABS + SHARE_REL of the share; its ink lies in the same places
  (overlap() at least OVERLAP: a line style's repeat out of step shows
  here); a point's ink has the same centre within CENTRE_PX pixels (the
  anchor on the point); and it shows the same palette colours;
- a symbol of one colour given another colour in QGIS (setColor) shows
  that colour and no pixel of its old one;
- every line style drawn on a straight line at 30 degrees and on a curve
  (an arc of 60 degrees), three repeats long, and on straight lines of
  2.35 and 2.7 repeats, puts no ink beyond either
  end farther than half its widest stroke (and 1.5 pixels of smoothing),
  and as much ink as on a horizontal line within 12 % (a repeat drawn
  twice or a neighbour's copy adds some);
- the SLD of every point symbol and pattern loads with loadSldStyle, gives
  the right layer class and draws; a point's drawing sits where its
  displacement puts it; a line style of runs along its axis loads as dashed
  SimpleLines. MapServer's mapscript (Debian's python3-mapscript) draws the
  same SLD files.

Prints the measured differences. Must run under Debian's /usr/bin/python3
with QT_QPA_PLATFORM=offscreen (set here).
"""
import json
import os
import re
import shutil
import subprocess
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gallery_check import chromium  # noqa: E402

# The export's default scale: 10000 symbol units are 5 mm; drawn at 32 pixels
# a millimetre, a point symbol is 160 pixels across, as in the gallery.
MM_PER_SYMBOL = 5.0
PX_PER_MM = 32.0
PX_PER_UNIT = PX_PER_MM * MM_PER_SYMBOL / 10000.0
SLD_PIXEL_MM = 0.28
# Tolerances: a share of the box may differ by SHARE_ABS of the box plus
# SHARE_REL of the share (antialiasing and the two SVG renderers' edges); the
# centre of the ink by CENTRE_PX.
SHARE_ABS, SHARE_REL = 0.01, 0.08
CENTRE_PX = 2.0
# And their ink must lie in the same places: overlap() of at least OVERLAP
# (line styles: the thin strokes of their SVG parts lose most to QGIS's
# whole-pixel marker images; with the repeats 8 pixels off along the line, a
# style with ticks or gaps scores below 0.65).
BLUR, SHIFT_PX = 3, 1
OVERLAP = {"point": 0.85, "pattern": 0.85, "line style": 0.8}
# The default palette (docs/gallery.md).
PALETTE = [0x000000, 0xD7191C, 0x2B83BA, 0x1A9641, 0x7B3294, 0xF28E2B, 0x8C510A, 0xE7298A,
           0x808080, 0x35978F, 0x08306B, 0x9ACD32, 0xBF9B30, 0x74ADD1, 0x404040, 0xF0D000]
KIND_OF = {257: "point", 513: "pattern", 1025: "line style"}
CLASS_OF = {"point": "SvgMarker", "pattern": "SVGFill", "line style": "MarkerLine"}


def fail(msg):
    print("qgis check: " + msg, file=sys.stderr)
    sys.exit(1)


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail("%s: exit %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def pixels(img, x0, y0, w, h):
    """The rectangle's pixels as an h x w x 3 array of R, G, B."""
    import numpy
    from qgis.PyQt.QtGui import QImage
    img = img.convertToFormat(QImage.Format_RGB32)
    bits = img.constBits()
    bits.setsize(img.height() * img.bytesPerLine())
    a = numpy.frombuffer(bits, numpy.uint8).reshape(img.height(), img.bytesPerLine() // 4, 4)
    return a[y0:y0 + h, x0:x0 + w, 2::-1].astype(numpy.int32)  # stored B, G, R, A


def ink(img, x0, y0, w, h, palette=PALETTE, main=None):
    """How much of the rectangle the drawing covers, where its ink is centred,
    and which of the palette's colours it shows (share of the pixels that
    show one; give the drawing's own colours, or a blend of black shows as
    grey).
    A pixel counts by how far it lies from white toward the main colour (an
    edge pixel partly covered counts in part), so that the renderers'
    different edge smoothing weighs little."""
    import numpy
    p = pixels(img, x0, y0, w, h)
    colours = {}
    for c in palette:
        want = numpy.array([c >> 16, (c >> 8) & 255, c & 255])
        k = int(numpy.all(numpy.abs(p - want) <= 8, axis=2).sum())
        if k:
            colours[c] = k
    pure = sum(colours.values()) or 1
    colours = {c: k / float(pure) for c, k in colours.items()}
    if main is None:
        main = max(colours, key=colours.get) if colours else 0
    full = 765 - ((main >> 16) + ((main >> 8) & 255) + (main & 255))
    alpha = numpy.clip((765 - p.sum(axis=2)) / float(max(full, 96)), 0, 1)
    alpha[alpha < 0.04] = 0  # the faintest smoothing only
    total = float(alpha.sum())
    if total == 0:
        return 0.0, None, colours, main, alpha
    ys, xs = numpy.mgrid[0:p.shape[0], 0:p.shape[1]]
    # Pixel (x, y) covers x to x + 1: its centre is half a pixel in.
    centre = (float((alpha * xs).sum()) / total + 0.5, float((alpha * ys).sum()) / total + 0.5)
    return total / float(w * h), centre, colours, main, alpha


def overlap(a, b):
    """How much two drawings' ink lies in the same places: the sum of the
    smaller over the sum of the larger coverage, pixel by pixel, once each
    is spread over BLUR x BLUR pixels, at the best of the shifts of up to
    SHIFT_PX pixels either way (QGIS puts a marker's image at whole
    pixels). 1 for the same drawing; a drawing moved by more than a few
    pixels scores low."""
    import numpy

    def spread(x):
        r = BLUR // 2
        p = numpy.pad(x, r)
        return sum(p[i:i + x.shape[0], j:j + x.shape[1]] for i in range(BLUR) for j in range(BLUR)) / float(BLUR * BLUR)
    sa, sb = spread(a), spread(b)
    best = 0.0
    for dy in range(-SHIFT_PX, SHIFT_PX + 1):
        for dx in range(-SHIFT_PX, SHIFT_PX + 1):
            m = numpy.roll(numpy.roll(sa, dy, 0), dx, 1)
            best = max(best, float(numpy.minimum(m, sb).sum()) / max(float(numpy.maximum(m, sb).sum()), 1e-9))
    return best


# Line styles: what each item becomes in QGIS (as docs/export.md maps it),
# checked against the layers QGIS reads. The repeat is x 0 to 10000.
REPEAT = 10000


def line_parts(items):
    parts = []
    for it in items:
        k, p = it["byKind"], [tuple(q) for q in it["points"]]
        part = None
        if k == 1 and p:
            if all(q == p[0] for q in p):
                part = "dot" if 0 <= p[0][0] < REPEAT else "drawn"
            elif len(p) != 2:
                part = "drawn"
            elif p[0][1] == p[1][1]:
                part = "run"
            else:
                dx, dy = abs(p[1][0] - p[0][0]), abs(p[1][1] - p[0][1])
                x0, x1 = min(p[0][0], p[1][0]), max(p[0][0], p[1][0])
                part = "hash" if dx <= dy and x0 >= 0 and x1 <= REPEAT and (x0 + x1) / 2.0 < REPEAT else "drawn"
        elif k in (5, 6) and len(p) >= 2:
            r = ((p[1][0] - p[0][0]) ** 2 + (p[1][1] - p[0][1]) ** 2) ** 0.5
            if r <= 0:
                part = None if k == 5 else ("dot" if 0 <= p[0][0] < REPEAT else "drawn")
            elif p[0][0] - r >= 0 and p[0][0] + r <= REPEAT and p[0][0] < REPEAT:
                part = "ring" if k == 6 else "disc"
            else:
                part = "drawn"
        elif k in (3, 7) and p:
            part = "drawn"
        if part and not (part == "drawn" and "drawn" in parts):
            parts.append(part)
    return parts or ["drawn"]


LAYER_OF = {"run": ("SimpleLine", []), "hash": ("HashLine", ["SimpleLine"]), "dot": ("MarkerLine", ["SimpleMarker"]),
            "disc": ("MarkerLine", ["SimpleMarker"]), "ring": ("MarkerLine", ["SvgMarker"]),
            "drawn": ("MarkerLine", ["SvgMarker"])}
NAME_WORD = {"point": "points", "pattern": "patterns", "line style": "lines"}


def stroke_units(it):
    w = it["nWidth"]
    return (w if w > 0 else 5) * 20.0


def write_dot_files(work):
    """A point-symbol file and a line-style file whose symbols hold dots
    (a one-point part, a zero-length part, a zero-length segment), a slanted
    tick, a ring, and an area and an arc across the repeat's edges, in the
    old formats."""
    import struct

    def record(elements):
        e, lengths, floats = b"", [], []
        for typ, fill, line, width, parts in elements:
            e += struct.pack("<5h", typ, fill, line, width, len(parts))
            for part in parts:
                lengths.append(len(part))
                for x, y in part:
                    floats += [x, y]
        return (struct.pack("<hh", len(elements), len(floats)) + e + struct.pack("<%dh" % len(lengths), *lengths)
                + struct.pack("<%df" % len(floats), *floats))
    recs = [record([(2, 0, 0, 6, [[(-5, -5), (5, 5)], [(-5, 5), (5, -5)]]), (2, 0, 1, 15, [[(4, -4)]])]),
            record([(2, 0, 2, 6, [[(-5, 0), (5, 0)]]), (2, 0, 2, 20, [[(0, 4), (0, 4)]])]),
            record([(2, 0, 3, 6, [[(-5, -5), (5, -5), (5, 5)]]), (2, 0, 3, 25, [[(-3, 3), (-3, 3), (-3, 3)]])])]
    at, offsets = 4 * (len(recs) + 1), []
    for r in recs:
        offsets.append(at)
        at += len(r)
    sym = struct.pack("<h", len(recs) + 1) + b"\xee\xee" + b"".join(struct.pack("<i", o) for o in offsets) + b"".join(recs)

    def seg(width, x0, y0, x1, y1, coloured=False):
        return (32 if coloured else 0, width, 0, [x0, 5000 + y0, x1, 5000 + y1])
    main = seg(5, 0, 0, 1, 0)
    styles = [[main, seg(12, 0.3, 0.02, 0.3, 0.02, True)],            # a dot within the repeat
              [main, seg(12, 1.4, 0.03, 1.4, 0.03, True)],            # a dot beyond it: drawn, cut into it
              [seg(15, 0.5, 0, 0.5, 0)],                              # a dot alone
              [main, seg(8, 0.25, -0.06, 0.35, 0.06)],                # a slanted tick
              [main, (2, 6, 0, [0.5, 5000.0, 0.05])],                 # a ring
              # an area and an arc across the repeat's edges: drawn, cut at them
              [main, (33, 5, 3, [0.9, 4999.95, 1.1, 4999.95, 1.0, 5000.08])],
              [main, (4, 8, 0, [0.0, 5000.0, 0.06, 0.0, 180.0])]]
    n = len(styles)
    body, at = b"", 6 * (n + 1)
    entries = b""
    for elems in styles:
        floats, e = [], b""
        for typ, width, npts, f in elems:
            e += struct.pack("<bbhh", typ, width, npts, len(floats))
            floats += f
        blob = struct.pack("<h", len(elems)) + e + struct.pack("<%df" % len(floats), *floats)
        entries += struct.pack("<ih", at, 1)
        body += struct.pack("<ih", at + 6, len(blob)) + blob
        at += 6 + len(blob)
    lin = struct.pack("<h", n + 1) + b"\xee" * 4 + entries + body
    paths = os.path.join(work, "dots.sym"), os.path.join(work, "dots.lin")
    for path, data in zip(paths, (sym, lin)):
        with open(path, "wb") as f:
            f.write(data)
    return paths


def gallery_drawings(html, lib):
    """The gallery's drawing of each new symbol (its anchor's cross left
    out), keyed by (lib, id)."""
    drawings = {}
    for m in re.finditer(r'<figure id="[^"]+" data-id="(-?\d+)" data-kind="([a-z ]+)"(?: class="[^"]*")?>(.*?)</figure>', html, re.S):
        # A pattern as the gallery tiles it (3 x 3 cells): what lies beyond
        # a cell shows in the next.
        cls = "tiling" if m.group(2) == "pattern" else "new"
        d = re.search(r'<svg class="' + cls + r'" xmlns="http://www.w3.org/2000/svg" width="\d+" height="\d+" '
                      r'viewBox="([^"]+)" style="[^"]*">(.*?)</svg>', m.group(3), re.S)
        if not d:
            fail("symbol %s has no new drawing in the gallery" % m.group(1))
        vb = [float(v) for v in d.group(1).split()]
        body = re.sub(r'<path class="anchor"[^>]*/>', "", d.group(2))
        used = [int(c, 16) for c in set(re.findall(r'(?:fill|stroke)="#([0-9a-f]{6})"', body))]
        drawings[(lib, int(m.group(1)))] = dict(kind=m.group(2), vb=vb, body=body, colours=used,
                                                w=int(round(vb[2] * PX_PER_UNIT)), h=int(round(vb[3] * PX_PER_UNIT)))
    return drawings


def main():
    tool, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    inputs = ["--points", os.path.join(samples, "points.sym"), "--patterns", os.path.join(samples, "patterns.pat"),
              "--lines", os.path.join(samples, "lines.lin")]
    lib, idx, page, style, sld = (os.path.join(work, n) for n in ("s.lib", "s.idx", "gallery.html", "s.xml", "sld"))
    os.makedirs(sld)
    run([tool, "convert", "--quiet", "--out", lib, "--index", idx, "--lib-id", "1"] + inputs)
    run([tool, "export", lib, "--qgis", style, "--sld", sld, "--index", idx] + inputs)
    run([tool, "render", lib, "-o", page, "--index", idx] + inputs)
    library = json.loads(run([tool, "dump", lib]).stdout)["symbols"]
    if len(library) < 50:
        fail("only %d symbols in the sample library" % len(library))
    # A second migration (library id 2) of symbols with dots, into the same
    # QGIS style below.
    dot_sym, dot_lin = write_dot_files(work)
    dot_inputs = ["--points", dot_sym, "--lines", dot_lin]
    dlib, didx, dpage, dstyle = (os.path.join(work, n) for n in ("d.lib", "d.idx", "dots.html", "d.xml"))
    run([tool, "convert", "--quiet", "--out", dlib, "--index", didx, "--lib-id", "2"] + dot_inputs)
    run([tool, "export", dlib, "--qgis", dstyle, "--index", didx] + dot_inputs)
    run([tool, "render", dlib, "-o", dpage, "--index", didx] + dot_inputs)
    dots = json.loads(run([tool, "dump", dlib]).stdout)["symbols"]
    if len(dots) != 10:
        fail("the dot files migrate to %d symbols, not 10" % len(dots))

    drawings = gallery_drawings(open(page, encoding="utf-8").read(), 1)
    drawings.update(gallery_drawings(open(dpage, encoding="utf-8").read(), 2))
    parts, x, y, row_h, page_w = [], 0, 0, 0, 1600
    for key in sorted(drawings):
        d = drawings[key]
        if x + d["w"] > page_w:
            x, y, row_h = 0, y + row_h + 8, 0
        d["x"], d["y"] = x, y
        parts.append('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%s" '
                     'preserveAspectRatio="none" style="position:absolute;left:%dpx;top:%dpx">%s</svg>'
                     % (d["w"], d["h"], " ".join(repr(v) for v in d["vb"]), x, y, d["body"]))
        x += d["w"] + 8
        row_h = max(row_h, d["h"])
    page_h = y + row_h + 8
    cmp_page = os.path.join(work, "drawings.html")
    with open(cmp_page, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0;background:#fff}</style>'
                '</head><body>' + "".join(parts) + "</body></html>\n")
    shot = os.path.join(work, "drawings.png")
    args = [chromium(), "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1",
            "--user-data-dir=" + os.path.join(work, "profile"), "--screenshot=" + shot,
            "--window-size=%d,%d" % (page_w, page_h), "file://" + os.path.abspath(cmp_page)]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    subprocess.run(args, capture_output=True, timeout=120)
    if not os.path.exists(shot):
        fail("chromium wrote no screenshot")

    from qgis.core import QgsApplication, QgsRenderContext, QgsStyle, QgsVectorLayer
    from qgis.PyQt.QtCore import QPointF
    from qgis.PyQt.QtGui import QColor, QImage, QPainter, QPolygonF
    app = QgsApplication([], False)
    app.initQgis()
    browser = QImage(shot)
    if browser.isNull():
        fail("cannot read chromium's screenshot")

    def draw(symbol, w, h, how, px_per_mm=PX_PER_MM):
        img = QImage(w, h, QImage.Format_ARGB32)
        img.fill(QColor(255, 255, 255))
        painter = QPainter(img)
        painter.setRenderHint(QPainter.Antialiasing)
        ctx = QgsRenderContext.fromQPainter(painter)
        ctx.setScaleFactor(px_per_mm)
        symbol.startRender(ctx)
        how(symbol, ctx)
        symbol.stopRender(ctx)
        painter.end()
        return img

    # The two style files in one QGIS style: both migrations' symbols, none
    # replacing another (names carry the library id).
    both = QgsStyle()
    both.createMemoryDatabase()
    if not both.importXml(style) or not both.importXml(dstyle):
        fail("QGIS does not import %s and %s into one style" % (style, dstyle))
    if len(both.symbolNames()) != len(library) + len(dots):
        fail("one QGIS style holds %d symbols after importing %d and %d" % (len(both.symbolNames()), len(library), len(dots)))

    # The style file split by kind and by old file: each file imports by
    # itself, and together they hold the style file's symbols once.
    whole = QgsStyle()
    whole.createMemoryDatabase()
    if not whole.importXml(style):
        fail("QGIS does not import %s" % style)
    # --split-size bounds each file's symbols: every symbol in exactly one
    # file of at most that many, each importable.
    splits = (("kind", ["--split", "kind"], None), ("source", ["--split", "source"], None),
              ("size", ["--split", "source", "--split-size", "5"], 5))
    for split, args, most in splits:
        base = os.path.join(work, "split-%s.xml" % split)
        run([tool, "export", lib, "-o", base] + args + ["--index", idx, "--force"] + inputs)
        files = sorted(f for f in os.listdir(work) if f.startswith("split-%s-" % split) and f.endswith(".xml"))
        if len(files) < (12 if most else 3):
            fail("%s wrote %s" % (" ".join(args), files))
        seen = []
        for f in files:
            part = QgsStyle()
            part.createMemoryDatabase()
            if not part.importXml(os.path.join(work, f)):
                fail("QGIS does not import %s" % f)
            got = list(part.symbolNames())
            if not got:
                fail("%s imports with no symbol" % f)
            if most and len(got) > most:
                fail("%s holds %d symbols, more than %d" % (f, len(got), most))
            seen += got
        if sorted(seen) != sorted(whole.symbolNames()):
            fail("the files of %s hold %d symbols, the style file %d" % (" ".join(args), len(seen), len(whole.symbolNames())))
        print("qgis check: %s: %d files (%s) import, %d symbols in all"
              % (" ".join(args), len(files), ", ".join(files), len(seen)))

    name_re = re.compile(r"^lib(\d+)-(points|patterns|lines)-(\d{4,})(?: \((.+)\))?$")
    stats = dict(worst_share=0.0, worst_centre=0.0, compared=0, worst_overlap={}, worst_share_of={}, recoloured=0,
                 beyond=0.0, ink_ratio=1.0, lines=0)
    from_anchor = {}  # point symbols: the gallery's ink centre less the anchor, in symbol units (y down)

    def check_library(lib_id, symbols, style_file):
        qstyle = QgsStyle()
        qstyle.createMemoryDatabase()
        if not qstyle.importXml(style_file):
            fail("QGIS does not import %s" % style_file)
        names = list(qstyle.symbolNames())
        by_id = {}
        for n in names:
            m = name_re.match(n)
            if not m or int(m.group(1)) != lib_id or not m.group(4):
                fail("symbol name %r is not lib%d-KIND-ID (FILE record N)" % (n, lib_id))
            by_id[int(m.group(3))] = (n, m.group(2))
        want = sorted(s["lID"] for s in symbols)
        if sorted(by_id) != want:
            fail("QGIS imported %d symbols %s, the library holds %d: %s" % (len(names), sorted(by_id), len(want), want))
        # Sorted as text, the names of one kind are in id order.
        for word in NAME_WORD.values():
            mine = sorted(n for n in names if "-%s-" % word in n)
            if [int(name_re.match(n).group(3)) for n in mine] != sorted(int(name_re.match(n).group(3)) for n in mine):
                fail("the %s names do not sort in id order: %s" % (word, mine))
        all_tags = set(qstyle.tags())
        if len(all_tags) > 6:
            fail("%d tags for %d symbols: %s" % (len(all_tags), len(names), sorted(all_tags)))
        for s in symbols:
            sid, kind = s["lID"], KIND_OF.get(s["wKind"], "other")
            name, word = by_id[sid]
            if word != NAME_WORD[kind]:
                fail("symbol %d (%s) is named %r" % (sid, kind, name))
            symbol = qstyle.symbol(name)
            layers = [layer.layerType() for layer in symbol.symbolLayers()]
            if kind == "line style":
                want_layers = [LAYER_OF[p] for p in line_parts(s["items"])]
                got_layers = [(l.layerType(), [x.layerType() for x in l.subSymbol().symbolLayers()] if l.subSymbol() else [])
                              for l in symbol.symbolLayers()]
                if got_layers != want_layers:
                    fail("symbol %d: QGIS reads the line layers %s, not %s" % (sid, got_layers, want_layers))
            elif layers != [CLASS_OF[kind]]:
                fail("symbol %d (%s): QGIS layers %s, not [%s]" % (sid, kind, layers, CLASS_OF[kind]))
            tags = qstyle.tagsOfSymbol(QgsStyle.SymbolEntity, name)
            if kind not in tags or not any(t.startswith("from ") for t in tags):
                fail("symbol %d: tags %s lack the kind or the old file" % (sid, tags))
            compare(lib_id, s, kind, symbol)
            if kind == "line style":
                line_geometry(lib_id, s, symbol)

    def render(symbol, s, kind, d):
        vx, vy = d["vb"][0], d["vb"][1]

        def at(ux, uy):  # symbol units (y up) to the drawing's pixels
            return QPointF((ux - vx) * PX_PER_UNIT, (-uy - vy) * PX_PER_UNIT)
        if kind == "point":
            p = at(s["nAnchorX"], s["nAnchorY"])
            return draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPoint(p, None, c)), at
        if kind == "line style":
            line = QPolygonF([at(0, s["nAnchorY"]), at(30000, s["nAnchorY"])])
            return draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPolyline(line, None, c)), at
        square = QPolygonF([at(0, 0), at(30000, 0), at(30000, 30000), at(0, 30000), at(0, 0)])
        return draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPolygon(square, None, None, c)), at

    def compare(lib_id, s, kind, symbol):
        sid = s["lID"]
        d = drawings[(lib_id, sid)]
        img, at = render(symbol, s, kind, d)
        img.save(os.path.join(work, "qgis-%d-%d.png" % (lib_id, sid)))
        # A pattern: the middle cell of the 3 x 3, the one cell that has all
        # its neighbours in the gallery's tiling.
        x0, y0, w, h = (d["w"] // 3, d["h"] // 3, d["w"] // 3, d["h"] // 3) if kind == "pattern" else (0, 0, d["w"], d["h"])
        ref = ink(browser, d["x"] + x0, d["y"] + y0, w, h, d["colours"])
        got = ink(img, x0, y0, w, h, d["colours"], ref[3])
        if ref[0] == 0:
            fail("symbol %d: the gallery's drawing is blank" % sid)
        if got[0] == 0:
            fail("symbol %d (%s): QGIS draws nothing" % (sid, kind))
        diff = abs(got[0] - ref[0])
        if diff > SHARE_ABS + SHARE_REL * ref[0]:
            fail("library %d symbol %d (%s): QGIS covers %.4f of its box, the gallery %.4f" % (lib_id, sid, kind, got[0], ref[0]))
        stats["worst_share"] = max(stats["worst_share"], diff / ref[0])
        same = overlap(ref[4], got[4])
        if same < OVERLAP[kind]:
            fail("library %d symbol %d (%s): QGIS's ink and the gallery's overlap only %.3f" % (lib_id, sid, kind, same))
        stats["worst_overlap"][kind] = min(stats["worst_overlap"].get(kind, 1.0), same)
        stats["worst_share_of"][kind] = max(stats["worst_share_of"].get(kind, 0.0), diff / ref[0])
        if kind == "point":
            off = ((got[1][0] - ref[1][0]) ** 2 + (got[1][1] - ref[1][1]) ** 2) ** 0.5
            if off > CENTRE_PX:
                fail("symbol %d: QGIS's ink is centred %.1f px from the gallery's (%s, %s)" % (sid, off, got[1], ref[1]))
            stats["worst_centre"] = max(stats["worst_centre"], off)
            if lib_id == 1:
                anchor = at(s["nAnchorX"], s["nAnchorY"])
                from_anchor[sid] = ((ref[1][0] - anchor.x()) / PX_PER_UNIT, (ref[1][1] - anchor.y()) / PX_PER_UNIT)
        main_ref = max(ref[2], key=ref[2].get) if ref[2] else None
        main_got = max(got[2], key=got[2].get) if got[2] else None
        if main_ref != main_got:
            fail("symbol %d: QGIS's main colour is %s, the gallery's %s" % (sid, main_got, main_ref))
        for c, share in ref[2].items():
            if share >= 0.1 and got[2].get(c, 0) < 0.03:
                fail("symbol %d: the gallery shows #%06x (%.2f), QGIS hardly (%.2f)" % (sid, c, share, got[2].get(c, 0)))
        stats["compared"] += 1
        # A drawing of one colour takes the colour QGIS gives the symbol.
        if len(d["colours"]) == 1 and main_ref is not None:
            green = 0x00C800
            other = symbol.clone()
            other.setColor(QColor(0, 200, 0))
            img2 = render(other, s, kind, d)[0]
            before = ink(img, x0, y0, w, h, [main_ref])[2].get(main_ref, 0) * 1.0
            after = ink(img2, x0, y0, w, h, [main_ref, green])[2]
            if after.get(green, 0) < 0.9 or after.get(main_ref, 0) > 0.02:
                fail("symbol %d (%s) recoloured in QGIS shows %s, not the new colour" % (sid, kind, after))
            if before == 0:
                fail("symbol %d: no pixel of its colour before recolouring" % sid)
            stats["recoloured"] += 1

    # Line styles on a straight line at 30 degrees and on a curve, three
    # repeats long (16 pixels a millimetre): no ink beyond either end
    # (farther than half the widest stroke and a pixel and a half of
    # smoothing, along the line's direction there), and as much ink as
    # along a horizontal line (a repeat drawn twice, or a neighbour's copy,
    # adds some).
    import math
    ppm, length_units, margin = 16.0, 30000.0, 160
    unit = ppm * MM_PER_SYMBOL / 10000.0
    length = length_units * unit

    def line_ink(symbol, pts, w, h):
        poly = QPolygonF([QPointF(px, py) for px, py in pts])
        img = draw(symbol, w, h, lambda sy, c: sy.renderPolyline(poly, None, c), ppm)
        alpha = ink(img, 0, 0, w, h, PALETTE, 0)[4]  # darkness, the same measure for every drawing
        return img, alpha

    def beyond(alpha, p, u):
        """How far the ink reaches past the point p along the direction u, in pixels."""
        import numpy
        ys, xs = numpy.nonzero(alpha > 0.1)
        if len(xs) == 0:
            return -1e9
        return float(((xs + 0.5 - p[0]) * u[0] + (ys + 0.5 - p[1]) * u[1]).max())

    def line_geometry(lib_id, s, symbol):
        sid = s["lID"]
        half = max([stroke_units(it) for it in s["items"]] + [0]) / 2 * unit + 1.5
        w = int(length + 2 * margin)
        _, flat = line_ink(symbol, [(margin, margin), (margin + length, margin)], w, 2 * margin)
        a = math.radians(30)
        u = (math.cos(a), -math.sin(a))
        p0 = (margin, margin + length * math.sin(a))
        p1 = (p0[0] + length * u[0], p0[1] + length * u[1])
        img, tilted = line_ink(symbol, [p0, p1], int(length * math.cos(a) + 2 * margin), int(length * math.sin(a) + 2 * margin))
        img.save(os.path.join(work, "qgis-30deg-%d-%d.png" % (lib_id, sid)))
        # A curve: an arc of 60 degrees bending left, its polyline exactly
        # three repeats long.
        turn, n = math.radians(60), 120
        r = length / turn
        for _ in range(3):
            arc = [(r * math.sin(turn * i / n), r - r * math.cos(turn * i / n)) for i in range(n + 1)]
            chord = sum(math.hypot(arc[i + 1][0] - arc[i][0], arc[i + 1][1] - arc[i][1]) for i in range(n))
            r *= length / chord
        arc = [(margin + ax, margin + r * (1 - math.cos(turn)) - ay + 40) for ax, ay in arc]
        cw = int(max(px for px, _ in arc) + margin)
        ch = int(max(py for _, py in arc) + margin)
        cimg, curved = line_ink(symbol, arc, cw, ch)
        cimg.save(os.path.join(work, "qgis-curve-%d-%d.png" % (lib_id, sid)))
        c0 = (arc[0][0] - arc[1][0], arc[0][1] - arc[1][1])
        c1 = (arc[-1][0] - arc[-2][0], arc[-1][1] - arc[-2][1])
        c0 = (c0[0] / math.hypot(*c0), c0[1] / math.hypot(*c0))
        c1 = (c1[0] / math.hypot(*c1), c1[1] / math.hypot(*c1))
        for what, alpha, p, back in (("the start of the 30-degree line", tilted, p0, (-u[0], -u[1])),
                                     ("the end of the 30-degree line", tilted, p1, u),
                                     ("the start of the curve", curved, arc[0], c0), ("the end of the curve", curved, arc[-1], c1)):
            far = beyond(alpha, p, back)
            if far > half:
                fail("line style %d (library %d): ink %.1f px beyond %s (at most %.1f)" % (sid, lib_id, far, what, half))
            stats["beyond"] = max(stats["beyond"], far - half + 1.5)
        # Lines that are no whole number of repeats: the last repeat is cut
        # short, and what QGIS draws of it still ends on the line.
        for repeats in (2.35, 2.7):
            n = length * repeats / 3
            q1 = (p0[0] + n * u[0], p0[1] + n * u[1])
            _, part = line_ink(symbol, [p0, q1], int(n * math.cos(a) + 2 * margin), int(length * math.sin(a) + 2 * margin))
            for what, p, back in (("the start", p0, (-u[0], -u[1])), ("the end", q1, u)):
                far = beyond(part, p, back)
                if far > half:
                    fail("line style %d (library %d): ink %.1f px beyond %s of a 30-degree line of %.2f repeats (at most %.1f)"
                         % (sid, lib_id, far, what, repeats, half))
                stats["beyond"] = max(stats["beyond"], far - half + 1.5)
        total = float(flat.sum())
        for what, alpha in (("the 30-degree line", tilted), ("the curve", curved)):
            ratio = float(alpha.sum()) / total
            if abs(ratio - 1) > 0.12:
                fail("line style %d (library %d): %.2f times the ink of a horizontal line on %s" % (sid, lib_id, ratio, what))
            stats["ink_ratio"] = ratio if abs(ratio - 1) > abs(stats["ink_ratio"] - 1) else stats["ink_ratio"]
        stats["lines"] += 1

    check_library(1, library, style)
    check_library(2, dots, dstyle)
    if stats["recoloured"] < 20:
        fail("only %d one-colour symbols recoloured" % stats["recoloured"])

    # The SLD of points, patterns and the line styles drawn as lines, in
    # QGIS (paths relative to the working folder, so it runs in the SLD's
    # folder) and in MapServer.
    os.chdir(sld)
    try:
        import mapscript
    except ImportError:
        mapscript = None
    sld_drawn, ms_drawn, worst_place, sld_lines = 0, 0, 0.0, 0
    side = 240
    for s in library:
        sid, kind = s["lID"], KIND_OF.get(s["wKind"], "other")
        path = os.path.join(sld, "%d.sld" % sid)
        if kind == "line style":
            if "GraphicStroke" in open(path, encoding="utf-8").read():
                continue
            layer = QgsVectorLayer("LineString?crs=EPSG:3857", str(sid), "memory")
            message, ok = layer.loadSldStyle(path)
            if not ok:
                fail("QGIS does not load %s: %s" % (path, message))
            got = [(sl.layerType(), sl.properties().get("use_custom_dash")) for sl in layer.renderer().symbol().symbolLayers()]
            want = [("SimpleLine", "1" if abs(it["points"][1][0] - it["points"][0][0]) < REPEAT else "0") for it in s["items"]]
            if got != want:
                fail("%s: QGIS reads %s, not %s" % (path, got, want))
            sld_lines += 1
            if mapscript is not None:
                png = os.path.join(work, "mapserver-%d.png" % sid)
                mapserver_draw(mapscript, path, str(sid), kind, side, png)
                img = QImage(png)
                if ink(img, 0, 0, side, side)[0] == 0:
                    fail("%s: MapServer draws nothing" % path)
                # A dashed run: gaps along the line's middle row.
                row = "".join("#" if img.pixel(px, side // 2 - 1) & 0xFFFFFF != 0xFFFFFF else "." for px in range(20, side - 20))
                gaps = len([g for g in row.split("#") if g])
                if any(dashed == "1" for _, dashed in want) and gaps < 3:
                    fail("%s: MapServer draws the dashed line with %d gaps: %s" % (path, gaps, row))
            continue
        if kind not in ("point", "pattern"):
            continue
        layer = QgsVectorLayer(("Point" if kind == "point" else "Polygon") + "?crs=EPSG:3857", str(sid), "memory")
        message, ok = layer.loadSldStyle(path)
        if not ok:
            fail("QGIS does not load %s: %s" % (path, message))
        symbol = layer.renderer().symbol()
        layers = [sl.layerType() for sl in symbol.symbolLayers()]
        if layers != [CLASS_OF[kind]]:
            fail("%s: QGIS reads layers %s, not [%s]" % (path, layers, CLASS_OF[kind]))
        centre = QPointF(side / 2.0, side / 2.0)
        if kind == "point":
            img = draw(symbol, side, side, lambda sy, c: sy.renderPoint(centre, None, c), 1 / SLD_PIXEL_MM)
        else:
            square = QPolygonF([QPointF(20, 20), QPointF(side - 20, 20), QPointF(side - 20, side - 20),
                                QPointF(20, side - 20), QPointF(20, 20)])
            img = draw(symbol, side, side, lambda sy, c: sy.renderPolygon(square, None, None, c), 1 / SLD_PIXEL_MM)
        share, where = ink(img, 0, 0, side, side)[:2]
        if share == 0 or img.pixel(1, 1) & 0xFFFFFF != 0xFFFFFF:
            fail("%s: QGIS draws nothing, or outside the feature" % path)
        expect = []
        if kind == "point":
            # The point, plus where the gallery's ink lies from the anchor.
            k = MM_PER_SYMBOL / 10000.0 / SLD_PIXEL_MM
            expect = (side / 2.0 + from_anchor[sid][0] * k, side / 2.0 + from_anchor[sid][1] * k)
            d = ((where[0] - expect[0]) ** 2 + (where[1] - expect[1]) ** 2) ** 0.5
            if d > CENTRE_PX:
                fail("%s: QGIS draws the point's ink centred at %s, not %s" % (path, where, expect))
            worst_place = max(worst_place, d)
        sld_drawn += 1
        if mapscript is not None:
            png = os.path.join(work, "mapserver-%d.png" % sid)
            mapserver_draw(mapscript, path, str(sid), kind, side, png)
            img = QImage(png)
            share, where = ink(img, 0, 0, side, side)[:2]
            if share == 0:
                fail("%s: MapServer draws nothing" % path)
            if kind == "point":
                d = ((where[0] - expect[0]) ** 2 + (where[1] - expect[1]) ** 2) ** 0.5
                if d > CENTRE_PX + 1:
                    fail("%s: MapServer draws the point's ink centred at %s, not %s" % (path, where, expect))
                worst_place = max(worst_place, d)
            ms_drawn += 1
    if sld_drawn < 30 or sld_lines < 3:
        fail("only %d SLD files of points and patterns, %d of line styles as lines" % (sld_drawn, sld_lines))
    print("qgis check: %d + %d symbols of two libraries imported into one style with their names, layers and tags; "
          "%d drawn like the gallery (largest share difference %.1f %% of the share, largest centre offset %.2f px); "
          "%d one-colour symbols recoloured; %d line styles at 30 degrees and on a curve (ink at most %.2f px past "
          "half a stroke beyond an end, ink ratio to a horizontal line at worst %.3f); "
          "%d SLD files of points and patterns drawn by QGIS, %d by MapServer%s (points placed within %.2f px); "
          "%d line styles' SLD read as dashed lines"
          % (len(library), len(dots), stats["compared"], 100 * stats["worst_share"], stats["worst_centre"],
             stats["recoloured"], stats["lines"], stats["beyond"], stats["ink_ratio"], sld_drawn, ms_drawn,
             "" if mapscript else " (no mapscript)", worst_place, sld_lines))
    for kind in sorted(stats["worst_overlap"]):
        print("qgis check: %s: largest share difference %.1f %%, least overlap %.3f"
              % (kind, 100 * stats["worst_share_of"][kind], stats["worst_overlap"][kind]))


def mapserver_draw(mapscript, path, name, kind, side, png):
    m = mapscript.mapObj()
    m.setSize(side, side)
    m.setExtent(-side / 2.0, -side / 2.0, side / 2.0, side / 2.0)
    m.imagecolor.setRGB(255, 255, 255)
    m.setImageType("png")
    # Graphics are found beside the map; only the exported SVG names pass.
    m.mappath = os.path.dirname(path) + os.sep
    m.web.validation.set("sld_external_graphic", r"^-?[0-9]+\.svg$")
    layer = mapscript.layerObj(m)
    layer.name = name
    layer.status = mapscript.MS_ON
    h = side / 2.0 - 20
    if kind == "point":
        layer.type = mapscript.MS_LAYER_POINT
        layer.addFeature(mapscript.shapeObj.fromWKT("POINT(0 0)"))
    elif kind == "line style":
        layer.type = mapscript.MS_LAYER_LINE
        layer.addFeature(mapscript.shapeObj.fromWKT("LINESTRING(-%g 0,%g 0)" % (h, h)))
    else:
        layer.type = mapscript.MS_LAYER_POLYGON
        layer.addFeature(mapscript.shapeObj.fromWKT("POLYGON((-%g -%g,%g -%g,%g %g,-%g %g,-%g -%g))" % ((h,) * 10)))
    layer.applySLD(open(path, encoding="utf-8").read(), name)
    m.draw().save(png)


if __name__ == "__main__":
    main()
