#!/usr/bin/python3
"""Loads the samples' exported styles in real QGIS (and MapServer) and checks what they draw.

   qgis_check.py TOOL SAMPLES WORKDIR

Migrates the samples with TOOL, exports them (export --qgis, export --sld)
and draws the gallery (render). Then, in QGIS (Debian's python3-qgis,
headless):

- the style file imports, and so does each file of `--split kind` and
  `--split source`, which together hold every symbol once;
- the style file imports, with exactly the library's symbols: the same
  count, names (ids), types, layer classes (SvgMarker; MarkerLine over an
  SvgMarker; SVGFill) and tags (kind, old record). An import can succeed
  with no symbol at all, so counts and pixels are checked, never the return
  value alone;
- each symbol drawn by QGIS covers the same share of its box as the
  gallery's drawing of it drawn by headless Chromium, at the same scale,
  within SHARE_ABS + SHARE_REL of the share; its ink lies in the same places
  (overlap() at least OVERLAP: a line style's repeat out of step shows
  here); a point's ink has the same centre within CENTRE_PX pixels (the
  anchor on the point); and it shows the same palette colours;
- the SLD of every point symbol and pattern loads with loadSldStyle, gives
  the right layer class and draws; a point's drawing sits where its
  displacement puts it. MapServer's mapscript (Debian's python3-mapscript)
  draws the same SLD files.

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
# (line styles: their thin strokes lose most to QGIS's whole-pixel marker
# images; with the repeats 8 pixels off along the line, a style with ticks
# or gaps scores below 0.65).
BLUR, SHIFT_PX = 3, 1
OVERLAP = {"point": 0.85, "pattern": 0.85, "line style": 0.7}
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

    # The gallery's drawing of each new symbol (its anchor's cross left
    # out), laid out at the export's scale on a page of its own.
    html = open(page, encoding="utf-8").read()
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
        drawings[int(m.group(1))] = dict(kind=m.group(2), vb=vb, body=body, colours=used,
                                         w=int(round(vb[2] * PX_PER_UNIT)), h=int(round(vb[3] * PX_PER_UNIT)))
    parts, x, y, row_h, page_w = [], 0, 0, 0, 1600
    for sid in sorted(drawings):
        d = drawings[sid]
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

    # The style file: every symbol, by name, type, layer class and tags.
    qstyle = QgsStyle()
    qstyle.createMemoryDatabase()
    if not qstyle.importXml(style):
        fail("QGIS does not import %s" % style)
    names = sorted(qstyle.symbolNames(), key=int)
    want = [str(s["lID"]) for s in library]
    if names != sorted(want, key=int):
        fail("QGIS imported %d symbols %s, the library holds %d: %s" % (len(names), names, len(want), want))

    # The style file split by kind and by old file: each file imports by
    # itself, and together they hold every symbol once.
    for split in ("kind", "source"):
        base = os.path.join(work, "split-%s.xml" % split)
        run([tool, "export", lib, "-o", base, "--split", split, "--index", idx, "--force"] + inputs)
        files = sorted(f for f in os.listdir(work) if f.startswith("split-%s-" % split) and f.endswith(".xml"))
        if len(files) < 3:
            fail("--split %s wrote %s" % (split, files))
        seen = []
        for f in files:
            part = QgsStyle()
            part.createMemoryDatabase()
            if not part.importXml(os.path.join(work, f)):
                fail("QGIS does not import %s" % f)
            got = list(part.symbolNames())
            if not got:
                fail("%s imports with no symbol" % f)
            seen += got
        if sorted(seen) != sorted(qstyle.symbolNames()):
            fail("the files of --split %s hold %d symbols, the style file %d" % (split, len(seen), len(names)))
        print("qgis check: --split %s: %d files (%s) import, %d symbols in all"
              % (split, len(files), ", ".join(files), len(seen)))
    worst_share, worst_centre, compared = 0.0, 0.0, 0
    worst_overlap, worst_share_of = {}, {}
    from_anchor = {}  # point symbols: the gallery's ink centre less the anchor, in symbol units (y down)
    for s in library:
        sid, kind = s["lID"], KIND_OF.get(s["wKind"], "other")
        symbol = qstyle.symbol(str(sid))
        layers = [layer.layerType() for layer in symbol.symbolLayers()]
        if layers != [CLASS_OF[kind]]:
            fail("symbol %d (%s): QGIS layers %s, not [%s]" % (sid, kind, layers, CLASS_OF[kind]))
        if kind == "line style":
            sub = [layer.layerType() for layer in symbol.symbolLayer(0).subSymbol().symbolLayers()]
            if sub != ["SvgMarker"]:
                fail("symbol %d: the marker line's marker has layers %s" % (sid, sub))
        tags = qstyle.tagsOfSymbol(QgsStyle.SymbolEntity, str(sid))
        if kind not in tags or not any(t.startswith("from ") for t in tags):
            fail("symbol %d: tags %s lack the kind or the old record" % (sid, tags))

        d = drawings[sid]
        vx, vy = d["vb"][0], d["vb"][1]

        def at(ux, uy):  # symbol units (y up) to the drawing's pixels
            return QPointF((ux - vx) * PX_PER_UNIT, (-uy - vy) * PX_PER_UNIT)

        if kind == "point":
            img = draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPoint(at(s["nAnchorX"], s["nAnchorY"]), None, c))
        elif kind == "line style":
            line = QPolygonF([at(0, s["nAnchorY"]), at(30000, s["nAnchorY"])])
            img = draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPolyline(line, None, c))
        else:
            square = QPolygonF([at(0, 0), at(30000, 0), at(30000, 30000), at(0, 30000), at(0, 0)])
            img = draw(symbol, d["w"], d["h"], lambda sy, c: sy.renderPolygon(square, None, None, c))
        img.save(os.path.join(work, "qgis-%d.png" % sid))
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
            fail("symbol %d (%s): QGIS covers %.4f of its box, the gallery %.4f" % (sid, kind, got[0], ref[0]))
        worst_share = max(worst_share, diff / ref[0])
        same = overlap(ref[4], got[4])
        if same < OVERLAP[kind]:
            fail("symbol %d (%s): QGIS's ink and the gallery's overlap only %.3f" % (sid, kind, same))
        worst_overlap[kind] = min(worst_overlap.get(kind, 1.0), same)
        worst_share_of[kind] = max(worst_share_of.get(kind, 0.0), diff / ref[0])
        if kind == "point":
            off = ((got[1][0] - ref[1][0]) ** 2 + (got[1][1] - ref[1][1]) ** 2) ** 0.5
            if off > CENTRE_PX:
                fail("symbol %d: QGIS's ink is centred %.1f px from the gallery's (%s, %s)" % (sid, off, got[1], ref[1]))
            worst_centre = max(worst_centre, off)
            anchor = at(s["nAnchorX"], s["nAnchorY"])
            from_anchor[sid] = ((ref[1][0] - anchor.x()) / PX_PER_UNIT, (ref[1][1] - anchor.y()) / PX_PER_UNIT)
        main_ref = max(ref[2], key=ref[2].get) if ref[2] else None
        main_got = max(got[2], key=got[2].get) if got[2] else None
        if main_ref != main_got:
            fail("symbol %d: QGIS's main colour is %s, the gallery's %s" % (sid, main_got, main_ref))
        for c, share in ref[2].items():
            if share >= 0.1 and got[2].get(c, 0) < 0.03:
                fail("symbol %d: the gallery shows #%06x (%.2f), QGIS hardly (%.2f)" % (sid, c, share, got[2].get(c, 0)))
        compared += 1

    # The SLD of points and patterns in QGIS (paths relative to the working
    # folder, so it runs in the SLD's folder) and in MapServer.
    os.chdir(sld)
    try:
        import mapscript
    except ImportError:
        mapscript = None
    sld_drawn, ms_drawn, worst_place = 0, 0, 0.0
    side = 240
    for s in library:
        sid, kind = s["lID"], KIND_OF.get(s["wKind"], "other")
        if kind not in ("point", "pattern"):
            continue
        path = os.path.join(sld, "%d.sld" % sid)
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
    if sld_drawn < 30:
        fail("only %d SLD files of points and patterns" % sld_drawn)
    print("qgis check: %d symbols imported with their names, classes and tags; %d drawn like the gallery "
          "(largest share difference %.1f %% of the share, largest centre offset %.2f px); "
          "%d SLD files drawn by QGIS, %d by MapServer%s (points placed within %.2f px)"
          % (len(names), compared, 100 * worst_share, worst_centre, sld_drawn, ms_drawn,
             "" if mapscript else " (no mapscript)", worst_place))
    for kind in sorted(worst_overlap):
        print("qgis check: %s: largest share difference %.1f %%, least overlap %.3f"
              % (kind, 100 * worst_share_of[kind], worst_overlap[kind]))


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
    else:
        layer.type = mapscript.MS_LAYER_POLYGON
        layer.addFeature(mapscript.shapeObj.fromWKT("POLYGON((-%g -%g,%g -%g,%g %g,-%g %g,-%g -%g))" % ((h,) * 10)))
    layer.applySLD(open(path, encoding="utf-8").read(), name)
    m.draw().save(png)


if __name__ == "__main__":
    main()
