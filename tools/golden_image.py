#!/usr/bin/env python3
"""Prints the SHA-256 of the EPROM image of two test patterns, worked out from the image's own description
without korandel: the patterns as the README describes them, the picture byte's bit table, the frame's lines and
interval run values, and the address-line map. The digest is the literal the image tests compare with.

    tools/golden_image.py [PICTURE_1 PICTURE_2]     (default: bars crosshatch)
"""
import hashlib
import sys
from fractions import Fraction

WIDTH, SHOWN_ROWS = 400, 287  # the bottom row of the 288 is on no line

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
BAR_COLOURS = [WHITE, (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255), BLACK]


def bars(column, row):
    """Eight vertical bars 50 pixels wide."""
    return BAR_COLOURS[column // 50]


# The screen's timing: a byte every 0.125 us from the line's sync, the picture's bytes from byte 100, the visible
# line from 10.5 us to 62.5 us across 768 square view pixels of a 4:3 screen, each picture row on a line of each
# field (two view rows); field 1 shows lines 23 to 310, field 2 lines 336 to 623.
BYTE_US, FIRST_PICTURE_BYTE, VISIBLE_US = 0.125, 100, (10.5, 62.5)
VISIBLE_LINES = ((23, 310), (336, 623))


def block_first_lines():
    """The frame lines of row 0 of each picture block, from the frame's own layout (below)."""
    first_1 = len(interval_lines(RUN_TABLES[0])) // 512 + 14 + 1
    first_2 = first_1 + SHOWN_ROWS + 4 + len(interval_lines(RUN_TABLES[1])) // 512 + 13
    return first_1, first_2


def grid():
    """The crosshatch's cell and the raster's centre. A pixel is 0.125 us of the 52 us that span 768 view columns,
    and two view rows high: 12/13 as wide as tall; a cell of 13 columns by 12 rows is square, and twice that (26 by
    24) makes 16 x 12 cells on the screen. The centre: the middle of the visible line in picture columns (a pixel
    edge), and the picture row whose two lines straddle the middle of the visible lines."""
    width = Fraction(1, 8) / (Fraction(VISIBLE_US[1]) - Fraction(VISIBLE_US[0])) * 768 / 2
    cell_columns, cell_rows = 2 * width.denominator, 2 * width.numerator
    centre_column = (Fraction(VISIBLE_US[0]) + Fraction(VISIBLE_US[1])) / 2 / Fraction(BYTE_US) - FIRST_PICTURE_BYTE
    rows = [Fraction(first + last, 2) - block for (first, last), block in zip(VISIBLE_LINES, block_first_lines())]
    centre_row = sum(rows) / 2
    assert centre_column.denominator == 1 and centre_row.denominator == 1
    return cell_columns, cell_rows, int(centre_column), int(centre_row)


def crosshatch(column, row):
    """White one-pixel lines on black: every 26 columns and every 24 rows from the ones through the raster's
    centre, column 192 and row 147."""
    cell_columns, cell_rows, centre_column, centre_row = GRID
    on_line = (column - centre_column) % cell_columns == 0 or (row - centre_row) % cell_rows == 0
    return WHITE if on_line else BLACK


PATTERNS = {"bars": bars, "crosshatch": crosshatch}


def picture_byte(pixel_1, pixel_2):
    """Bits 7 and 6 set; 5 red of 1, 4 red of 2, 3 green of 1, 2 blue of 2, 1 blue of 1, 0 green of 2; a
    component is lit above 128."""
    (r1, g1, b1), (r2, g2, b2) = pixel_1, pixel_2
    lit = lambda component: 1 if component > 128 else 0
    return 0b11000000 | lit(r1) << 5 | lit(r2) << 4 | lit(g1) << 3 | lit(b2) << 2 | lit(b1) << 1 | lit(g2)


SYNC, BLANK, FILL = 0x80, 0xC0, 0x40

# The interval run values: per table a start offset, then (end of sync run, end of blank run) pairs, then an end
# value that adds no run.
RUN_TABLES = [
    [0, 240, 256, 496, 512, 752, 768, 1008, 1024, 1264, 1280, 1296, 1536, 1552, 1792, 1808, 2048, 2064, 2304, 2320,
     2560, 2568],
    [158720, 158736, 158976, 158992, 159232, 159248, 159488, 159504, 159744, 159760, 160000, 160256, 160272,
     160512, 160528, 160768, 160784, 161024, 161040, 161280, 161296, 161312, 161536, 161552, 161792, 161808,
     162048, 162064, 162304, 162320, 162816, 240000],
    [318464, 318496, 318720, 318736, 318976, 318992, 319232, 319248, 319488, 319504, 319744, 319760, 320000,
     320008],
]


def interval_lines(values):
    out = bytearray()
    start, pairs = values[0], values[1:-1]
    for i in range(0, len(pairs), 2):
        sync_end, blank_end = pairs[i], pairs[i + 1]
        out += bytes([SYNC]) * (sync_end - start) + bytes([BLANK]) * (blank_end - sync_end)
        start = blank_end
    return out


def blank_lines(count):
    return (bytes([SYNC]) * 36 + bytes([BLANK]) * 476) * count


def picture_block(rule_1, rule_2):
    out = bytearray()
    for row in range(SHOWN_ROWS):
        out += bytes([SYNC]) * 36 + bytes([BLANK]) * 64
        out += bytes(picture_byte(rule_1(column, row), rule_2(column, row)) for column in range(WIDTH))
        out += bytes([BLANK]) * 12
    return out


def frame(rule_1, rule_2):
    lines = (interval_lines(RUN_TABLES[0]) + blank_lines(14) + picture_block(rule_1, rule_2) + blank_lines(4) +
             interval_lines(RUN_TABLES[1]) + blank_lines(13) + picture_block(rule_1, rule_2) + blank_lines(4) +
             interval_lines(RUN_TABLES[2]))
    assert len(lines) == 625 * 512
    return lines + bytes([FILL]) * (524288 - len(lines))


# Bit k of the EPROM address is bit ADDRESS_LINE_MAP[k] of the frame offset.
ADDRESS_LINE_MAP = [0, 1, 2, 3, 4, 5, 6, 7, 18, 9, 11, 10, 14, 17, 15, 12, 13, 16, 8]


def eprom_image(frame_bytes):
    image = bytearray(len(frame_bytes))
    for o in range(len(frame_bytes)):
        s = sum(1 << ADDRESS_LINE_MAP[k] for k in range(19) if o >> k & 1)
        image[o] = frame_bytes[s]
    return bytes(image)


GRID = grid()


def main():
    names = sys.argv[1:] or ["bars", "crosshatch"]
    image = eprom_image(frame(PATTERNS[names[0]], PATTERNS[names[1]]))
    print(hashlib.sha256(image).hexdigest())


if __name__ == "__main__":
    main()
