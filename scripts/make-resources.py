#!/usr/bin/env python3
"""Draws the program's bundled pictures: the hand pointer HAND-M.CUR, the
splash picture and the application icon. They are committed under
resources/; run this again only to change them. Needs nothing beyond the
Python standard library."""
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
    return png(size, size, img)


def main():
    with open(os.path.join(RESOURCES, "HAND-M.CUR"), "wb") as f:
        f.write(cursor(HAND, HAND_HOT_SPOT))
    with open(os.path.join(RESOURCES, "Splash", "vellamond.png"), "wb") as f:
        f.write(splash())
    with open(os.path.join(RESOURCES, "vellamond.png"), "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
