#!/usr/bin/python3
"""Opens the sample gallery in headless Chromium and checks real pixels.

   gallery_check.py TOOL SAMPLES WORKDIR

Migrates the samples with TOOL, renders the gallery (old beside new), takes a
screenshot of the page in headless Chromium and checks: every SVG of the page
parses as XML; a pixel inside a few known discs has the disc's palette
colour; a pixel outside every item is the background; every old drawing
covers the same share of its box as its new drawing, within a small
tolerance. Then, in the laid-out pages (Chromium's DOM after a script that
measures them): every caption line of the sample gallery fits its card; in
a gallery given the wrong files (points and patterns swapped, no line-style
file) the cards' verdicts ("does not match its old record", "no old record
in the files given") fit whole, and every symbol without its old record has
the labelled box where that drawing would be. Standard library only (zlib
decodes the PNG).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

# The page's fixed layout (tools/markweave/CmdRender.cpp).
HEADER_H = 200
FIGURE_W, FIGURE_H = 344, 232
BORDER = 1
COLUMNS = 4
BACKGROUND = (255, 255, 255)
# The default palette (docs/gallery.md).
PALETTE = {2: (0x2B, 0x83, 0xBA), 6: (0x8C, 0x51, 0x0A), 7: (0xE7, 0x29, 0x8A), 3: (0x1A, 0x96, 0x41)}


def fail(msg):
    print("gallery check: " + msg, file=sys.stderr)
    sys.exit(1)


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail("%s: exit %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def chromium():
    for name in ("chromium", "chromium-browser"):
        p = shutil.which(name)
        if p:
            return p
    fail("chromium not found (scripts/deps.sh browser installs it)")


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    pos, idat, w = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                fail("unexpected PNG form: depth %d colour type %d interlace %d" % (depth, ctype, interlace))
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])


def near(c1, c2, tol=6):
    return all(abs(a - b) <= tol for a, b in zip(c1, c2))


def main():
    tool, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    inputs = ["--points", os.path.join(samples, "points.sym"), "--patterns", os.path.join(samples, "patterns.pat"),
              "--lines", os.path.join(samples, "lines.lin")]
    lib, idx, page = (os.path.join(work, n) for n in ("s.lib", "s.idx", "gallery.html"))
    run([tool, "convert", "--quiet", "--out", lib, "--index", idx, "--lib-id", "1"] + inputs)
    run([tool, "render", lib, "-o", page, "--index", idx] + inputs)
    html = open(page, encoding="utf-8").read()

    # Every SVG parses as XML.
    svgs = re.findall(r"<svg\b.*?</svg>", html, re.S)
    if not svgs:
        fail("no SVG in the page")
    for s in svgs:
        try:
            ET.fromstring(s)
        except ET.ParseError as e:
            fail("an SVG does not parse (%s): %s" % (e, s[:200]))

    # The figures in page order, each with its drawings.
    figures = []
    for n, m in enumerate(re.finditer(r'<figure id="id-(-?\d+)(?:-\d+)?" data-id="(-?\d+)" data-kind="([a-z ]+)"'
                                      r'( class="mismatch")?>(.*?)</figure>', html, re.S)):
        if m.group(4):
            fail("symbol %s does not match its old record" % m.group(2))
        drawings = {}
        for d in re.finditer(r'<svg class="(\w+)"[^>]*width="(\d+)" height="(\d+)" viewBox="([^"]+)" '
                             r'style="left:(\d+)px;top:(\d+)px">(.*?)</svg>', m.group(5), re.S):
            cls, w, h, vb, left, top, body = d.groups()
            fx = (n % COLUMNS) * FIGURE_W + BORDER
            fy = HEADER_H + (n // COLUMNS) * FIGURE_H + BORDER
            drawings[cls] = dict(x=fx + int(left), y=fy + int(top), w=int(w), h=int(h),
                                 vb=[float(v) for v in vb.split()], body=body)
        figures.append((int(m.group(2)), m.group(3), drawings))
    if len(figures) < 50:
        fail("only %d figures in the page" % len(figures))
    rows = (len(figures) + COLUMNS - 1) // COLUMNS

    shot = os.path.join(work, "gallery.png")
    args = [chromium(), "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1",
            "--user-data-dir=" + os.path.join(work, "profile"), "--screenshot=" + shot,
            "--window-size=%d,%d" % (COLUMNS * FIGURE_W, HEADER_H + rows * FIGURE_H + 40),
            "file://" + os.path.abspath(page)]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    subprocess.run(args, capture_output=True, timeout=120)
    if not os.path.exists(shot):
        fail("chromium wrote no screenshot")
    W, H, px = read_png(shot)

    def to_px(d, x, y):  # item units (y up) to screen pixels
        vx, vy, vw, vh = d["vb"]
        return (int(round(d["x"] + (x - vx) * d["w"] / vw)), int(round(d["y"] + (-y - vy) * d["h"] / vh)))

    by_id = {(k, i): d for i, k, d in figures}

    # Discs of known symbols: a pixel inside has the disc's palette colour.
    # (id, kind, palette number): the well's dot, the spot height, the
    # memorial stone, the deciduous tree's crown.
    checked = 0
    for sym, kind, colour in ((4, "point", 2), (15, "point", 6), (28, "point", 7), (6, "point", 3)):
        for cls in ("old", "new"):
            d = by_id[(kind, sym)][cls]
            discs = re.findall(r'<circle cx="(-?[\d.]+)" cy="(-?[\d.]+)" r="([\d.]+)" fill="(#[0-9a-f]{6})"/>', d["body"])
            if not discs:
                fail("symbol %d (%s) has no disc" % (sym, cls))
            cx, cy, r, fill = discs[-1]
            want = PALETTE[colour]
            if fill != "#%02x%02x%02x" % want:
                fail("symbol %d (%s): the disc's fill %s is not palette colour %d" % (sym, cls, fill, colour))
            # Half way to the rim along a diagonal: clear of the anchor's cross.
            x, y = to_px(d, float(cx) + float(r) * 0.45, -float(cy) + float(r) * 0.45)
            got = px(x, y)
            if not near(got, want):
                fail("symbol %d (%s): pixel (%d, %d) inside its disc is %s, not %s" % (sym, cls, x, y, got, want))
            checked += 1

    # Outside every item: the corners of every drawing are the background.
    for sym, kind, drawings in figures:
        for cls, d in drawings.items():
            for x, y in ((d["x"] + 2, d["y"] + 2), (d["x"] + d["w"] - 3, d["y"] + d["h"] - 3)):
                if kind == "pattern" or kind == "line style":
                    continue  # tiles and lines may run to their edges
                if not near(px(x, y), BACKGROUND, 2):
                    fail("symbol %d (%s): pixel (%d, %d) outside its items is %s, not the background"
                         % (sym, cls, x, y, px(x, y)))

    # Old and new cover the same share of their boxes.
    compared = 0
    for sym, kind, drawings in figures:
        if "old" not in drawings:
            fail("symbol %d has no old drawing beside it" % sym)
        shares = []
        for cls in ("old", "new"):
            d = drawings[cls]
            inked = sum(1 for y in range(d["y"], d["y"] + d["h"]) for x in range(d["x"], d["x"] + d["w"])
                        if not near(px(x, y), BACKGROUND, 24))
            shares.append(inked / float(d["w"] * d["h"]))
        if shares[1] == 0:
            fail("symbol %d: the new drawing is blank" % sym)
        if abs(shares[0] - shares[1]) > 0.01 + 0.05 * shares[1]:
            fail("symbol %d (%s): old covers %.4f of its box, new %.4f" % (sym, kind, shares[0], shares[1]))
        compared += 1
    print("gallery check: %d SVGs parse, %d disc pixels, %d old/new pairs agree (%dx%d screenshot)"
          % (len(svgs), checked, compared, W, H))

    lines = check_captions(page, work, rows, "sample", every_line=True)
    wrong = os.path.join(work, "wrong.html")
    r = subprocess.run([tool, "render", lib, "-o", wrong, "--index", idx,
                        "--points", os.path.join(samples, "patterns.pat"),
                        "--patterns", os.path.join(samples, "points.sym")], capture_output=True, text=True)
    if r.returncode != 1 or "not what their old records convert to" not in r.stderr:
        fail("render given the wrong files: exit %d\n%s" % (r.returncode, r.stderr))
    verdicts = check_captions(wrong, work, rows, "wrong-files", every_line=False)
    print("gallery check: %d caption lines fit; %d verdicts fit in the gallery given the wrong files"
          % (lines, verdicts))


# Measures the captions of `page` as Chromium lays them out. A script added
# to a copy of the page marks what does not fit; --dump-dom prints the DOM
# after it ran. every_line: each caption line must fit whole (no ellipsis);
# otherwise only the verdicts must, and each figure without its old drawing
# must show the box that says so. Returns the lines (verdicts) checked.
MEASURE = """<script>
var faults = [], lines = 0, verdicts = 0, boxes = 0;
document.querySelectorAll("figure").forEach(function (f) {
  var c = f.querySelector("figcaption");
  if (c.scrollHeight > c.clientHeight) faults.push("caption-taller-than-card:" + f.id);
  c.querySelectorAll("div").forEach(function (d) {
    lines++;
    if (EVERY && d.scrollWidth > d.clientWidth) faults.push("line-cut:" + f.id + ":" + d.textContent);
  });
  c.querySelectorAll(".verdict").forEach(function (v) {
    verdicts++;
    if (v.getBoundingClientRect().right > v.parentNode.getBoundingClientRect().right + 0.5)
      faults.push("verdict-cut:" + f.id + ":" + v.textContent);
  });
  var old = f.querySelector("svg.old"), box = f.querySelector(".noold");
  if (box) boxes++;
  if (!EVERY && !old && (!box || box.textContent != "no old record")) faults.push("no-label:" + f.id);
});
document.body.setAttribute("data-faults", faults.join("|"));
document.body.setAttribute("data-counts", lines + " " + verdicts + " " + boxes);
</script>"""


def check_captions(page, work, rows, what, every_line):
    html = open(page, encoding="utf-8").read()
    probe = os.path.join(work, what + "-probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(html.replace("</body>", MEASURE.replace("EVERY", "true" if every_line else "false") + "</body>"))
    args = [chromium(), "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1",
            "--user-data-dir=" + os.path.join(work, "profile-" + what), "--dump-dom",
            "--window-size=%d,%d" % (COLUMNS * FIGURE_W, HEADER_H + rows * FIGURE_H + 40),
            "file://" + os.path.abspath(probe)]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    dom = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'<body data-faults="([^"]*)" data-counts="(\d+) (\d+) (\d+)"', dom)
    if not m:
        fail("%s gallery: the measuring script did not run" % what)
    if m.group(1):
        fail("%s gallery: captions do not fit: %s" % (what, m.group(1).replace("|", "; ")))
    lines, verdicts, boxes = int(m.group(2)), int(m.group(3)), int(m.group(4))
    if every_line:
        return lines
    if verdicts == 0 or boxes == 0:
        fail("%s gallery: %d verdicts and %d boxes without an old record; the check needs both" % (what, verdicts, boxes))
    return verdicts


if __name__ == "__main__":
    main()
