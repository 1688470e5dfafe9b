#!/usr/bin/env python3
"""Writes the seed corpus of the e-book fuzz targets: corpus/epub, corpus/fb2
and corpus/palmdoc beside this script. Each seed is small (every prefix of it
runs in the seed test) and reaches the reader's main branches: package,
navigation, pictures and links for EPUB; sections, notes and binaries for
FictionBook; stored and compressed text records for PalmDOC.
"""
import base64
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(w, h, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


def epub():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<container><rootfiles><rootfile full-path="o/p.opf"/></rootfiles></container>')
        z.writestr("o/p.opf",
                   '<package xmlns="http://www.idpf.org/2007/opf"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
                   '<dc:title>T</dc:title></metadata><manifest><item id="n" href="n.xhtml" properties="nav"/>'
                   '<item id="a" href="a.xhtml"/><item id="t" href="t.ncx"/></manifest>'
                   '<spine toc="t"><itemref idref="a"/><itemref idref="a"/></spine></package>')
        z.writestr("o/n.xhtml", '<html><body><nav type="toc"><ol><li><a href="a.xhtml#x">A</a></li></ol></nav></body></html>')
        z.writestr("o/t.ncx", '<ncx><navMap><navPoint><navLabel><text>A</text></navLabel><content src="a.xhtml"/>'
                              '</navPoint></navMap></ncx>')
        z.writestr("o/a.xhtml", '<html><body><h1 id="x">Hi&nbsp;</h1><p>T <a href="#x">l</a><img src="i.png"/></p>'
                                '<table><tr><td colspan="2">c</td></tr></table><script>s</script></body></html>')
        z.writestr("o/i.png", png(2, 2, (255, 0, 0)))
    return out.getvalue()


def fb2():
    cover = base64.b64encode(png(2, 2, (0, 255, 0))).decode()
    return ('<?xml version="1.0" encoding="utf-8"?><FictionBook xmlns:l="http://www.w3.org/1999/xlink"><description>'
            '<title-info><author><first-name>A</first-name></author><book-title>B</book-title>'
            '<coverpage><image l:href="#c"/></coverpage></title-info></description><body><section id="s">'
            '<title><p>One</p></title><p>X<a l:href="#n">1</a><emphasis>e</emphasis></p><empty-line/>'
            '<section><title><p>In</p></title><poem><stanza><v>v</v></stanza></poem></section></section></body>'
            '<body name="notes"><section id="n"><p>N</p></section></body>'
            '<binary id="c" content-type="image/png">%s</binary></FictionBook>' % cover).encode()


def palmdoc(compressed):
    text = b"Lanterns and lanterns and lanterns.\r\nSecond line \x93quoted\x94."
    if compressed:
        # literal bytes, a back copy of "lanterns" (distance 14, length 8), a blank pair
        record = b"Lanterns and l" + bytes([0x80 | (14 * 8 + 5) >> 8, (14 * 8 + 5) & 0xFF]) + b"\xe1nd." + b"\x03a\x00b"
    else:
        record = text
    header = struct.pack(">HHIHHI", 2 if compressed else 1, 0, len(text), 1, 4096, 0)
    records = [header, record]
    offset = 78 + 8 * len(records) + 2
    table = b""
    for i, r in enumerate(records):
        table += struct.pack(">IB3s", offset, 0, struct.pack(">I", i)[1:])
        offset += len(r)
    head = b"Lantern book".ljust(32, b"\0") + struct.pack(">HHIIIIII", 0, 0, 0, 0, 0, 0, 0, 0)
    head += b"TEXtREAd" + struct.pack(">IIH", 0, 0, len(records))
    return head + table + b"\0\0" + b"".join(records)


if __name__ == "__main__":
    write("epub", "book.epub", epub())
    write("fb2", "book.fb2", fb2())
    write("palmdoc", "stored.pdb", palmdoc(False))
    write("palmdoc", "compressed.pdb", palmdoc(True))
