#!/usr/bin/env python3
"""The video BIOS's 8 x 16 font, code page 437, as a C++ table, out of an X11 PCF font file.

usage: make_font_table.py FONT.pcf.gz OUTPUT.cpp

The font is Terminus Font (Debian's xfonts-terminus-dos, ter-u16n_ibm437.pcf.gz), whose
characters are encoded by code page 437 already: character c of the table is the PCF glyph that
the font's encodings give code c. Each glyph is placed in its 8 x 16 cell by its metrics.
"""

import gzip
import struct
import sys

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1

PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # most significant byte first
PCF_BIT_MASK = 1 << 3  # most significant bit first

CELL_WIDTH = 8
CELL_HEIGHT = 16


class Table:
    def __init__(self, data, offset):
        self.data = data
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"
        self.at = offset + 4

    def take(self, code):
        value = struct.unpack_from(self.order + code, self.data, self.at)
        self.at += struct.calcsize(code)
        return value if len(value) > 1 else value[0]


def read_tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for index in range(count):
        kind, _, _, offset = struct.unpack_from("<IIII", data, 8 + 16 * index)
        tables[kind] = offset
    return tables


def read_metrics(data, offset):
    table = Table(data, offset)
    metrics = []
    if table.format & PCF_COMPRESSED_METRICS:
        for _ in range(table.take("H")):
            lsb, rsb, width, ascent, descent = (v - 0x80 for v in table.take("5B"))
            metrics.append((lsb, rsb, ascent, descent))
    else:
        for _ in range(table.take("I")):
            lsb, rsb, width, ascent, descent, _ = table.take("5hH")
            metrics.append((lsb, rsb, ascent, descent))
    return metrics


def read_bitmaps(data, offset):
    table = Table(data, offset)
    count = table.take("I")
    offsets = [table.take("I") for _ in range(count)]
    sizes = [table.take("I") for _ in range(4)]
    base = table.at
    row_pad = 1 << (table.format & 3)
    msb_first = bool(table.format & PCF_BIT_MASK)
    if not msb_first or (table.format >> 4) & 3:
        sys.exit("the font's bitmaps are not stored a byte at a time, most significant bit first")
    del sizes
    return [base + o for o in offsets], row_pad


def read_encodings(data, offset):
    table = Table(data, offset)
    first_col, last_col, first_row, last_row, _ = table.take("5h")
    columns = last_col - first_col + 1
    glyphs = {}
    for row in range(first_row, last_row + 1):
        for col in range(first_col, last_col + 1):
            glyph = table.take("H")
            if glyph != 0xFFFF:
                glyphs[(row << 8) | col] = glyph
    del columns
    return glyphs


def read_ascent(data, tables):
    offset = tables.get(PCF_BDF_ACCELERATORS, tables.get(PCF_ACCELERATORS))
    table = Table(data, offset)
    table.take("8B")  # the flags
    return table.take("i")  # fontAscent


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = gzip.open(sys.argv[1]).read()
    tables = read_tables(data)
    metrics = read_metrics(data, tables[PCF_METRICS])
    bitmaps, row_pad = read_bitmaps(data, tables[PCF_BITMAPS])
    glyphs = read_encodings(data, tables[PCF_BDF_ENCODINGS])
    ascent = read_ascent(data, tables)

    font = []
    for code in range(256):
        cell = [0] * CELL_HEIGHT
        glyph = glyphs.get(code)
        if glyph is not None:
            lsb, rsb, glyph_ascent, glyph_descent = metrics[glyph]
            width = rsb - lsb
            row_bytes = ((width + 7) // 8 + row_pad - 1) // row_pad * row_pad
            for row in range(glyph_ascent + glyph_descent):
                y = ascent - glyph_ascent + row
                if not 0 <= y < CELL_HEIGHT:
                    continue
                start = bitmaps[glyph] + row * row_bytes
                bits = int.from_bytes(data[start : start + row_bytes], "big")
                bits >>= row_bytes * 8 - width  # the row's pixels, leftmost highest
                shift = CELL_WIDTH - lsb - width
                cell[y] |= (bits << shift if shift >= 0 else bits >> -shift) & 0xFF
        font.append(cell)

    with open(sys.argv[2], "w") as out:
        out.write("// Made at build time by make_font_table.py out of Terminus Font (SIL Open Font\n")
        out.write("// License 1.1, Copyright (c) 2010-2014 Dimitar Toshkov Zhekov): do not edit.\n\n")
        out.write('#include "sim/vga/bios_font.h"\n\nnamespace sim {\n\n')
        out.write("// clang-format off\n")
        out.write("const std::uint8_t bios_font_8x16[256][16] = {\n")
        for code, cell in enumerate(font):
            rows = ", ".join("0x%02X" % row for row in cell)
            out.write("    {%s},  // 0x%02X\n" % (rows, code))
        out.write("};\n// clang-format on\n\n}  // namespace sim\n")


main()
