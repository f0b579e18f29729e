#!/usr/bin/env python3
"""Contact sheet of the shipped presets: the sample photograph as it is and
through each listed preset of the preset files, in a grid with the preset
names, as one PNG.

Each preset's values are read from its .kpp file and handed to klhost as
-p settings (the preset attributes are klhost's parameter names too), so the
sheet shows what the files hold. Python's standard library only.

    python3 tools/presets/contact_sheet.py --klhost build/bin/klhost \\
        --presets plugin/presets --sample samples/coffee.png --out docs/presets.png
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

# Attributes stored as integer x 1000 from file version 2 on; OMD only from 3.
INTEGER_KEYS = {"SCS", "DMD", "DINV"}
VALUE_KEYS = ["OMD", "SCS", "DRSZ", "FTBT", "DTK", "DTBT", "DTLG", "DTSM", "DTTH", "DMD",
              "DINV", "DT", "DS", "EFTN", "DDRV", "DK", "LK", "LB", "SAT", "STBT"]


def preset_settings(path):
    """(name, [KEY=VALUE, ...]) of every listed preset of a preset file."""
    product = ET.parse(path).getroot().find("KelvaneStudio/KelvaneDravel")
    if product is None:
        return []
    version_text = product.get("Version", "")
    version = int(version_text[0]) if version_text[:1].isdigit() else (2 if not version_text else 0)
    out = []
    for element in product:
        if not element.attrib or int(element.get("Disp", "0") or "0") == 0:
            continue
        settings = []
        for key in VALUE_KEYS:
            text = element.get(key)
            if not text:
                continue
            if version < 2:
                value = text
            elif key == "OMD" and version == 2:
                value = str(int(text))
            elif key in INTEGER_KEYS or key == "OMD":
                value = str(int(int(text) / 1000))
            else:
                value = repr(int(text) / 1000.0)
            settings.append(key + "=" + value)
        out.append((element.tag, settings))
    return out


# ---- PNG in and out (8-bit RGB or RGBA, not interlaced) -------------------------------------

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "8-bit RGB(A) PNG expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row) if bpp == 3 else bytes(v for i, v in enumerate(row) if i % 4 != 3))
        previous = row
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def halve(width, height, rows):
    """Box-filtered to half size."""
    out = []
    for y in range(height // 2):
        a, b = rows[2 * y], rows[2 * y + 1]
        row = bytearray()
        for x in range(width // 2):
            for c in range(3):
                i = 6 * x + c
                row.append((a[i] + a[i + 3] + b[i] + b[i + 3] + 2) // 4)
        out.append(row)
    return width // 2, height // 2, out


# ---- A small pixel font for the captions -------------------------------------------------------

GLYPHS = {
    "A": "01110100011000111111100011000110001", "B": "11110100011000111110100011000111110",
    "C": "01110100011000010000100001000101110", "D": "11110100011000110001100011000111110",
    "E": "11111100001000011110100001000011111", "F": "11111100001000011110100001000010000",
    "G": "01110100011000010111100011000101111", "H": "10001100011000111111100011000110001",
    "I": "01110001000010000100001000010001110", "J": "00111000100001000010000101001001100",
    "K": "10001100101010011000101001001010001", "L": "10000100001000010000100001000011111",
    "M": "10001110111010110101100011000110001", "N": "10001110011010110011100011000110001",
    "O": "01110100011000110001100011000101110", "P": "11110100011000111110100001000010000",
    "Q": "01110100011000110001101011001001101", "R": "11110100011000111110101001001010001",
    "S": "01111100001000001110000010000111110", "T": "11111001000010000100001000010000100",
    "U": "10001100011000110001100011000101110", "V": "10001100011000110001100010101000100",
    "W": "10001100011000110101101011010101010", "X": "10001100010101000100010101000110001",
    "Y": "10001100010101000100001000010000100", "Z": "11111000010001000100010001000011111",
    " ": "00000000000000000000000000000000000", "-": "00000000000000011111000000000000000",
    "0": "01110100011001110101110011000101110", "1": "00100011000010000100001000010001110",
    "2": "01110100010000100010001000100011111", "3": "11111000100010000010000011000101110",
}


def draw_text(rows, x0, y0, text, scale=2):
    for ch in text.upper().replace("_", " "):
        glyph = GLYPHS.get(ch, GLYPHS[" "])
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            i = 3 * (x0 + gx * scale + dx)
                            rows[y0 + gy * scale + dy][i:i + 3] = b"\x20\x20\x20"
        x0 += 6 * scale


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--klhost", default="build/bin/klhost")
    parser.add_argument("--presets", default="plugin/presets")
    parser.add_argument("--sample", default="samples/coffee.png")
    parser.add_argument("--out", default="docs/presets.png")
    parser.add_argument("--columns", type=int, default=3)
    args = parser.parse_args()

    looks = []
    for name in sorted(f for f in os.listdir(args.presets) if f.lower().endswith(".kpp")):
        looks += preset_settings(os.path.join(args.presets, name))
    tiles = [("Original", read_png(args.sample))]
    with tempfile.TemporaryDirectory() as work:
        for name, settings in looks:
            out = os.path.join(work, name + ".png")
            command = [args.klhost, "-q"] + [a for s in settings for a in ("-p", s)] + [args.sample, out]
            subprocess.run(command, check=True)
            tiles.append((name, read_png(out)))
            print(name, " ".join(settings), file=sys.stderr)
    tiles = [(name, halve(*image)) for name, image in tiles]

    tile_w, tile_h = tiles[0][1][0], tiles[0][1][1]
    gap, caption = 8, 22
    columns = args.columns
    lines = (len(tiles) + columns - 1) // columns
    width = columns * tile_w + (columns + 1) * gap
    height = lines * (tile_h + caption) + (lines + 1) * gap
    sheet = [bytearray(b"\xf4" * (3 * width)) for _ in range(height)]
    for k, (name, (w, h, rows)) in enumerate(tiles):
        x0 = gap + (k % columns) * (tile_w + gap)
        y0 = gap + (k // columns) * (tile_h + caption + gap)
        for y in range(min(h, tile_h)):
            sheet[y0 + y][3 * x0:3 * (x0 + min(w, tile_w))] = rows[y][:3 * min(w, tile_w)]
        draw_text(sheet, x0 + 2, y0 + tile_h + 4, name)
    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    write_png(args.out, width, height, sheet)
    print("wrote", args.out, file=sys.stderr)


if __name__ == "__main__":
    main()
