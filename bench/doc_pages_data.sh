#!/bin/bash
# Makes the files of the document benchmark in a folder: pages.djvu (300
# letter pages at 300 dpi, bitonal, through cjb2 and djvm) and pages.epub
# (30 chapters of plain prose, about 300 pages as the viewer lays them out).
#   doc_pages_data.sh DIR
# Then time, side by side with a whole-process timer:
#   build/bin/zmbench_docpage DIR/pages.djvu 1275 DIR/a.ppm
#   vs  ddjvu -format=ppm -page=300 -size=1275x1650 DIR/pages.djvu DIR/b.ppm
#   build/bin/zmbench_docpage DIR/pages.epub 1275 DIR/c.ppm  (same reference)
set -eu
dir=$1
mkdir -p "$dir/pages"
cd "$dir"
python3 - <<'PY'
import os, random, zipfile
random.seed(7)
words = ("harbour lantern keeper tide storm rope anchor gull salt wave shore chart compass mast "
         "deck sail night light rock beacon fog bell current reef").split()
def sentence():
    return " ".join(random.choice(words) for _ in range(random.randint(6, 16))).capitalize() + "."
# Bitonal pages: text-like rows of dashes, different on every page.
w, h = 2550, 3300
for p in range(300):
    stride = (w + 7) // 8  # PBM rows are whole bytes
    rows = bytearray(b"\0" * stride * h)
    for line in range(60):
        y0 = 300 + line * 45
        x = 300
        while x < w - 400:
            length = random.randint(40, 220)
            for y in range(y0, y0 + 22):
                for xx in range(x, min(x + length, w - 300)):
                    rows[y * stride + xx // 8] |= 0x80 >> (xx % 8)
            x += length + 30
    with open("pages/p%03d.pbm" % p, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h) + bytes(rows))
with zipfile.ZipFile("pages.epub", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", '<container><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>')
    items = "".join('<item id="c%d" href="c%d.xhtml"/>' % (i, i) for i in range(30))
    spine = "".join('<itemref idref="c%d"/>' % i for i in range(30))
    z.writestr("c.opf", '<package xmlns="http://www.idpf.org/2007/opf"><metadata/><manifest>%s</manifest>'
                        '<spine>%s</spine></package>' % (items, spine))
    for i in range(30):
        paras = "".join("<p>%s</p>" % " ".join(sentence() for _ in range(5)) for _ in range(66))
        z.writestr("c%d.xhtml" % i, '<html xmlns="http://www.w3.org/1999/xhtml"><body><h1>Chapter %d</h1>%s</body></html>'
                   % (i + 1, paras))
PY
for f in pages/p*.pbm; do cjb2 -dpi 300 "$f" "${f%.pbm}.djvu"; done
djvm -c pages.djvu pages/p*.djvu
rm -rf pages
