#!/usr/bin/env python3
"""Draws the program's bundled pictures: the hand pointer HAND-M.CUR, the
splash picture and the application icon, and the icon at the sizes the
desktop's icon theme looks for. They are committed under
resources/; run this again only to change them. Needs nothing beyond the
Python standard library."""
import math
import os
import struct
import zlib

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# The hand: '#' outline, '.' fill, blank transparent. The hot spot is the tip
# of the index finger.
HAND = """
      ##
     #..#
     #..#
     #..#
     #..#
     #..###
     #..#..###
     #..#..#..##
  ## #..#..#..#.#
 #..##........#..#
 #...#...........#
  #..............#
   #.............#
   #............#
    #...........#
    #..........#
     #.........#
     #........#
      #.......#
      #########
"""
HAND_HOT_SPOT = (7, 0)


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def cursor(art, hot_spot, size=32):
    rows = art.strip("\n").split("\n")
    colours = {"#": (0, 0, 0, 255), ".": (255, 255, 255, 255)}
    grid = [[colours.get(rows[y][x] if y < len(rows) and x < len(rows[y]) else " ", (0, 0, 0, 0))
             for x in range(size)] for y in range(size)]
    # Device-independent bitmap, bottom-up: 32-bit BGRA colours, then the
    # 1-bit AND mask (set where transparent), rows padded to 4 bytes.
    colour_bits = b"".join(struct.pack("4B", b, g, r, a) for row in reversed(grid) for (r, g, b, a) in row)
    mask_bits = b""
    for row in reversed(grid):
        bits = 0
        for (_, _, _, a) in row:
            bits = (bits << 1) | (0 if a else 1)
        mask_bits += bits.to_bytes(size // 8, "big")
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour_bits) + len(mask_bits), 0, 0, 0, 0)
    image = info + colour_bits + mask_bits
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, hot_spot[0], hot_spot[1], len(image), 6 + 16)
    return directory + entry + image


# A 5 x 7 pixel alphabet for the one word the splash shows.
GLYPHS = {
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "d": ["....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"],
}


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def canvas(width, height, top, bottom):
    return [[blend(top, bottom, y / (height - 1)) + (255,) for _ in range(width)] for y in range(height)]


def fill(img, x0, y0, w, h, colour):
    for y in range(max(0, y0), min(len(img), y0 + h)):
        for x in range(max(0, x0), min(len(img[0]), x0 + w)):
            img[y][x] = colour


def table(img, x0, y0, columns, rows, cell_w, cell_h, head, body, line):
    fill(img, x0, y0, columns * cell_w + 1, rows * cell_h + 1, line)
    for r in range(rows):
        for c in range(columns):
            fill(img, x0 + 1 + c * cell_w, y0 + 1 + r * cell_h, cell_w - 1, cell_h - 1, head if r == 0 else body)


def arrow(img, x0, y, x1, thickness, colour):
    fill(img, x0, y - thickness // 2, x1 - x0 - thickness * 2, thickness, colour)
    for i in range(thickness * 3):
        fill(img, x1 - thickness * 3 + i, y - (thickness * 3 - i), 1, 2 * (thickness * 3 - i) + 1, colour)


def word(img, text, x0, y0, scale, colour):
    for i, letter in enumerate(text):
        for r, line in enumerate(GLYPHS[letter]):
            for c, bit in enumerate(line):
                if bit == "#":
                    fill(img, x0 + (i * 6 + c) * scale, y0 + r * scale, scale, scale, colour)


def splash():
    width, height = 450, 300
    img = canvas(width, height, (18, 74, 112), (10, 34, 58))
    white, pale, line, gold = (255, 255, 255, 255), (214, 232, 245, 255), (10, 34, 58, 255), (244, 190, 66, 255)
    table(img, 40, 40, 3, 5, 34, 18, gold, pale, line)
    table(img, 308, 40, 3, 5, 34, 18, gold, pale, line)
    arrow(img, 160, 86, 290, 6, white)
    word(img, "Vellamond", 225 - 9 * 6 * 4 // 2, 190, 4, white)
    return png(width, height, img)


def icon():
    size = 64
    img = [[(0, 0, 0, 0)] * size for _ in range(size)]
    fill(img, 2, 2, 60, 60, (18, 74, 112, 255))
    table(img, 8, 10, 2, 4, 11, 9, (244, 190, 66, 255), (214, 232, 245, 255), (10, 34, 58, 255))
    table(img, 35, 10, 2, 4, 11, 9, (244, 190, 66, 255), (214, 232, 245, 255), (10, 34, 58, 255))
    arrow(img, 12, 52, 52, 4, (255, 255, 255, 255))
    return img


# The sizes the desktop's hicolor icon theme holds for an application.
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def resample(img, size):
    """Scales a square picture to size x size by area: each new pixel is the
    mean of the source area it covers, so that the thin lines of the drawing
    fade rather than vanish when made smaller, and stay sharp when made larger.
    Colours are weighted by their opacity so that transparent pixels do not
    darken the edges."""
    source = len(img)
    step = source / size

    def spans(i):
        start, end = i * step, (i + 1) * step
        return [(s, min(end, s + 1) - max(start, s)) for s in range(int(start), min(source, math.ceil(end)))]

    out = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0] * 4
            for sy, wy in spans(y):
                for sx, wx in spans(x):
                    r, g, b, a = img[sy][sx]
                    w = wx * wy
                    total = [total[0] + r * a * w, total[1] + g * a * w, total[2] + b * a * w, total[3] + a * w]
            alpha = total[3] / (step * step)
            colour = [round(c / total[3]) if total[3] else 0 for c in total[:3]]
            row.append(tuple(colour) + (round(alpha),))
        out.append(row)
    return out


def main():
    with open(os.path.join(RESOURCES, "HAND-M.CUR"), "wb") as f:
        f.write(cursor(HAND, HAND_HOT_SPOT))
    with open(os.path.join(RESOURCES, "Splash", "vellamond.png"), "wb") as f:
        f.write(splash())
    drawn = icon()
    with open(os.path.join(RESOURCES, "vellamond.png"), "wb") as f:
        f.write(png(len(drawn), len(drawn), drawn))
    for size in ICON_SIZES:
        folder = os.path.join(RESOURCES, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vellamond.png"), "wb") as f:
            f.write(png(size, size, resample(drawn, size)))


if __name__ == "__main__":
    main()
