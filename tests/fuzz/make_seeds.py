#!/usr/bin/env python3
"""Writes the seed corpus of the QOI and drawing-preview fuzz targets.

Run from anywhere; the files land beside this script in corpus/qoi and
corpus/dwg. The seeds are small and cover every chunk kind, the header's
refusals and the preview directory's branches.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
END = bytes(7) + b"\x01"


def qoi_encode(w, h, pixels, channels):
    """Plain QOI encoder over (r, g, b, a) tuples."""
    out = bytearray(b"qoif" + struct.pack(">II", w, h) + bytes([channels, 0]))
    index = [(0, 0, 0, 0)] * 64
    prev = (0, 0, 0, 255)
    run = 0
    for i, px in enumerate(pixels):
        if px == prev:
            run += 1
            if run == 62 or i == len(pixels) - 1:
                out.append(0xC0 | (run - 1))
                run = 0
            continue
        if run:
            out.append(0xC0 | (run - 1))
            run = 0
        r, g, b, a = px
        h_ = (r * 3 + g * 5 + b * 7 + a * 11) % 64
        if index[h_] == px:
            out.append(h_)
        else:
            index[h_] = px
            if a == prev[3]:
                vr = ((r - prev[0] + 128) % 256) - 128
                vg = ((g - prev[1] + 128) % 256) - 128
                vb = ((b - prev[2] + 128) % 256) - 128
                if all(-2 <= v <= 1 for v in (vr, vg, vb)):
                    out.append(0x40 | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2))
                elif -32 <= vg <= 31 and -8 <= vr - vg <= 7 and -8 <= vb - vg <= 7:
                    out += bytes([0x80 | (vg + 32), (vr - vg + 8) << 4 | (vb - vg + 8)])
                else:
                    out += bytes([0xFE, r, g, b])
            else:
                out += bytes([0xFF, r, g, b, a])
        prev = px
    return bytes(out) + END


def write(folder, name, data):
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


def qoi_seeds():
    grad = [((x * 9) % 256, (y * 13) % 256, (x * y) % 256, 255) for y in range(8) for x in range(8)]
    write("qoi", "gradient.qoi", qoi_encode(8, 8, grad, 3))
    alpha = [(x * 40, 200, y * 60, (x * 50 + y * 20) % 256) for y in range(3) for x in range(5)]
    write("qoi", "alpha.qoi", qoi_encode(5, 3, alpha, 4))
    write("qoi", "one.qoi", qoi_encode(1, 1, [(10, 20, 30, 255)], 3))
    runs = [(255, 0, 0, 255)] + [(0, 0, 255, 255)] * 101
    write("qoi", "runs.qoi", qoi_encode(102, 1, runs, 3))
    write("qoi", "channels5.qoi", b"qoif" + struct.pack(">II", 4, 4) + bytes([5, 0]) + END)
    write("qoi", "huge.qoi", b"qoif" + struct.pack(">II", 0xFFFFFFFF, 0xFFFFFFFF) + bytes([4, 0]) + END)
    write("qoi", "truncated.qoi", qoi_encode(8, 8, grad, 3)[:30])


def bitmap_entry(width, height, bits, used, table, pixels, compression=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       0, 0, used, 0)
    return info + table + pixels


def drawing(version, entries, payloads):
    """A drawing with a preview section at offset 32 and the given entries."""
    section = 32
    directory_end = section + 21 + 9 * len(entries)
    head = version.encode().ljust(13, b"\0") + struct.pack("<I", section)
    head = head.ljust(section, b"\0")
    body = bytearray()
    directory = bytearray()
    for code, payload in zip(entries, payloads):
        directory += struct.pack("<BII", code, directory_end + len(body), len(payload))
        body += payload
    section_bytes = bytes(16) + struct.pack("<IB", len(body), len(entries)) + directory
    return head + section_bytes + bytes(body)


def dwg_seeds():
    table8 = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(256))
    pix8 = bytes((x + y) % 256 for y in range(4) for x in range(4))
    bmp8 = bitmap_entry(4, 4, 8, 0, table8, pix8)
    write("dwg", "preview8.dwg", drawing("AC1015", [1, 2], [b"header data", bmp8]))
    table1 = struct.pack("<II", 0x000000, 0xFFFFFF)
    bmp1 = bitmap_entry(8, 2, 1, 2, table1, bytes([0xAA, 0, 0, 0, 0x55, 0, 0, 0]))
    write("dwg", "preview1.dwg", drawing("AC1032", [2], [bmp1]))
    rle = bytes([4, 7, 0, 0, 4, 9, 0, 1])
    bmprle = bitmap_entry(4, 2, 8, 0, table8, rle, compression=1)
    write("dwg", "rle8.dwg", drawing("AC1018", [2], [bmprle]))
    write("dwg", "nopreview.dwg", drawing("AC1009", [1, 3], [b"abc", b"defg"]))
    lying = bytearray(drawing("AC1024", [2], [bmp8]))
    struct.pack_into("<I", lying, 13, 0x7FFFFFF0)
    write("dwg", "lying_offset.dwg", bytes(lying))
    write("dwg", "truncated.dwg", drawing("AC1015", [2], [bmp8])[:90])


if __name__ == "__main__":
    qoi_seeds()
    dwg_seeds()
