#!/usr/bin/env python3
"""Draws the demo book's pictures as PNG files and chooses the 231 picture colours.

Writes src/OBRAZKY/*.OBR.png and src/GRAFIKA.PAL.txt beside this script. Run it again after
changing a drawing, then demo/rebuild. Only the standard library is used: the shapes are rasterised here,
and the lettering inside pictures uses the same screen font as the book's own font image.
"""

import gzip
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "src")
FONT = os.path.join(SOURCE, "FONTY.OBR.psf.gz")  # Terminus, as Debian ships it
PICTURE_COLOURS = 231  # colours 25-255


class Canvas:
    def __init__(self, width, height, fill=None):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]  # None is transparent

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = colour

    def vgradient(self, x0, y0, x1, y1, stops):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            colour = blend_stops(stops, t)
            self.rect(x0, y, x1, y + 1, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            cy = y + 0.5
            crossings = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    crossings.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            for left, right in zip(crossings[::2], crossings[1::2]):
                for x in range(int(math.ceil(left - 0.5)), int(math.ceil(right - 0.5))):
                    self.put(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, width=1.0):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                      (x0 - nx, y0 - ny)], colour)

    def rounded(self, x0, y0, x1, y1, radius, colour):
        self.rect(x0 + radius, y0, x1 - radius, y1, colour)
        self.rect(x0, y0 + radius, x1, y1 - radius, colour)
        for cx, cy in ((x0 + radius, y0 + radius), (x1 - radius, y0 + radius),
                       (x0 + radius, y1 - radius), (x1 - radius, y1 - radius)):
            self.ellipse(cx, cy, radius, radius, colour)

    def paste(self, other, x0, y0):
        for y, row in enumerate(other.pixels):
            for x, colour in enumerate(row):
                if colour is not None:
                    self.put(x0 + x, y0 + y, colour)

    def write_png(self, path):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for colour in row:
                raw.extend((0, 0, 0, 0) if colour is None else (*colour, 255))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def blend_stops(stops, t):
    for (ta, ca), (tb, cb) in zip(stops, stops[1:]):
        if t <= tb:
            return mix(ca, cb, (t - ta) / max(1e-9, tb - ta))
    return stops[-1][1]


# --- lettering ------------------------------------------------------------------------------

def read_font(path):
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04", "a version 1 screen font is expected"
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table, at = {}, 4 + count * height
    for index in range(count):
        while True:
            code = struct.unpack("<H", data[at:at + 2])[0]
            at += 2
            if code == 0xFFFF:
                break
            table.setdefault(chr(code), glyphs[index])
    return table, height


GLYPHS, GLYPH_HEIGHT = read_font(FONT)


def lettering(canvas, text, x, y, colour, scale=1, shadow=None, gradient=None):
    for i, ch in enumerate(text):
        glyph = GLYPHS.get(ch)
        if glyph is None:
            continue
        for row in range(GLYPH_HEIGHT):
            for col in range(8):
                if not glyph[row] >> (7 - col) & 1:
                    continue
                c = colour if gradient is None else blend_stops(gradient, row / (GLYPH_HEIGHT - 1))
                gx, gy = x + (i * 8 + col) * scale, y + row * scale
                if shadow is not None:
                    canvas.rect(gx + scale, gy + scale, gx + 2 * scale, gy + 2 * scale, shadow)
                canvas.rect(gx, gy, gx + scale, gy + scale, c)


def lettering_over_shadow(canvas, text, x, y, scale, gradient, shadow):
    """Shadow first for every letter, then the letters, so no shadow falls on a letter."""
    lettering(canvas, text, x + scale, y + scale, shadow, scale)
    lettering(canvas, text, x, y, None, scale, gradient=gradient)


# --- the pictures ---------------------------------------------------------------------------

NAVY = (10, 14, 38)
TITLE_SHADOW = (20, 10, 30)
rng = random.Random(852)


def night_sky(canvas, height):
    canvas.vgradient(0, 0, canvas.width, height,
                     [(0.0, (8, 10, 40)), (0.55, (60, 36, 96)), (0.85, (200, 90, 90)),
                      (1.0, (255, 170, 90))])
    for _ in range(70):
        x, y = rng.randrange(canvas.width), rng.randrange(int(height * 0.6))
        canvas.put(x, y, mix((255, 255, 255), (120, 120, 170), rng.random()))


def hills(canvas, base, amplitude, period, phase, colour):
    points = [(0, canvas.height)]
    for x in range(0, canvas.width + 4, 4):
        points.append((x, base - amplitude * (0.6 * math.sin(x / period + phase) +
                                              0.4 * math.sin(x / (period * 0.43) + phase * 2))))
    points.append((canvas.width, canvas.height))
    canvas.polygon(points, colour)


def open_book(canvas, cx, top, width, height, cover, page_light, page_shadow):
    half = width // 2
    canvas.polygon([(cx - half - 4, top + 6), (cx, top + 10), (cx + half + 4, top + 6),
                    (cx + half + 4, top + height + 4), (cx, top + height + 8),
                    (cx - half - 4, top + height + 4)], cover)
    for side in (-1, 1):
        for i in range(4):
            edge = cx + side * (half - i)
            canvas.polygon([(cx, top + 4 + i), (edge, top + i), (edge, top + height - i),
                            (cx, top + height + 4 - i)],
                           mix(page_shadow, page_light, (i + 1) / 4))
        for line in range(6):
            y = top + 12 + line * 7
            x0, x1 = (cx + 8, cx + half - 8) if side > 0 else (cx - half + 8, cx - 8)
            canvas.line(x0, y, x1, y + 1.0 * side * 0, (150, 130, 110), 1.2)
    canvas.line(cx, top + 4, cx, top + height + 4, page_shadow, 2)


def title_picture():
    canvas = Canvas(320, 126)
    night_sky(canvas, 126)
    canvas.ellipse(262, 30, 15, 15, (255, 246, 200))
    canvas.ellipse(270, 25, 13, 13, canvas.pixels[25][240])  # the crescent's dark side
    hills(canvas, 100, 10, 40, 1.0, (40, 30, 70))
    hills(canvas, 112, 8, 25, 2.5, (22, 18, 46))
    # A castle on the far hill.
    for x0, w, h in ((40, 14, 30), (56, 30, 18), (88, 12, 36)):
        canvas.rect(x0, 96 - h, x0 + w, 100, (30, 22, 58))
        for bx in range(x0, x0 + w, 4):
            canvas.rect(bx, 96 - h - 3, bx + 2, 96 - h, (30, 22, 58))
    canvas.rect(91, 70, 95, 74, (255, 210, 120))
    canvas.rect(60, 84, 63, 88, (255, 210, 120))
    open_book(canvas, 226, 80, 120, 34, (120, 40, 30), (255, 248, 225), (190, 170, 140))
    gold = [(0.0, (255, 255, 230)), (0.5, (255, 214, 110)), (1.0, (214, 100, 30))]
    lettering_over_shadow(canvas, "ČTEČKA", 12, 14, 4, gold, TITLE_SHADOW)
    return canvas


def computer_picture():
    canvas = Canvas(104, 98)
    beige, dark_beige, darker = (214, 204, 176), (168, 156, 126), (120, 110, 88)
    canvas.rounded(8, 0, 96, 70, 6, beige)
    canvas.rect(16, 6, 88, 58, darker)
    canvas.vgradient(18, 8, 86, 56, [(0.0, (14, 20, 60)), (1.0, (8, 10, 34))])
    for row in range(5):
        canvas.rect(22, 12 + row * 8, 22 + rng.randrange(30, 60), 16 + row * 8,
                    mix((255, 230, 140), (230, 130, 40), row / 4))
    canvas.rect(24, 50, 28, 54, (120, 230, 255))
    canvas.rect(30, 51, 60, 53, (255, 214, 110))
    canvas.rect(70, 61, 84, 65, dark_beige)
    canvas.ellipse(22, 63, 2.5, 2.5, (90, 220, 90))
    canvas.rect(36, 70, 68, 76, dark_beige)
    canvas.polygon([(2, 84), (102, 84), (98, 96), (6, 96)], beige)
    for row in range(3):
        for key in range(11):
            x = 10 + key * 8 + row * 2
            canvas.rect(x, 86 + row * 3, x + 6, 88 + row * 3, darker)
    return canvas


def key_cap(canvas, x, y, width, label, light=(236, 232, 220)):
    canvas.rounded(x, y + 2, x + width, y + 24, 4, (110, 104, 96))
    canvas.rounded(x + 2, y, x + width - 2, y + 19, 3, light)
    canvas.rect(x + 5, y + 2, x + width - 5, y + 3, (255, 255, 255))
    lettering(canvas, label, x + (width - 8 * len(label)) // 2 + 1, y + 3, (40, 40, 60))


def keys_picture():
    """The reading keys: Esc and the top row of digits."""
    canvas = Canvas(318, 26)
    key_cap(canvas, 0, 0, 38, "Esc")
    for i, label in enumerate("1234567890"):
        key_cap(canvas, 44 + i * 27, 0, 26, label, (220, 240, 250))
    return canvas


def window_keys_picture():
    """The window's keys, one pair of text rows apart, for the text beside them."""
    canvas = Canvas(120, 108)
    rows = [[(0, 40, "F11")], [(0, 36, "Alt"), (48, 60, "Enter")], [(0, 48, "PrtSc")],
            [(0, 52, "Shift"), (64, 48, "PrtSc")]]
    for row, caps in enumerate(rows):
        for x, width, label in caps:
            key_cap(canvas, x, row * 28, width, label)
        if len(caps) == 2:
            lettering(canvas, "+", caps[0][1] + 2, row * 28 + 3, (255, 214, 110))
    return canvas


def landscape_picture():
    canvas = Canvas(320, 98)
    canvas.vgradient(0, 0, 320, 70, [(0.0, (70, 130, 210)), (0.7, (170, 210, 240)),
                                      (1.0, (255, 230, 180))])
    canvas.ellipse(250, 40, 16, 16, (255, 236, 150))
    canvas.ellipse(250, 40, 12, 12, (255, 250, 210))
    for cx, cy in ((60, 20), (80, 16), (100, 22), (170, 30), (188, 26)):
        canvas.ellipse(cx, cy, 16, 7, (250, 250, 255))
    hills(canvas, 64, 8, 36, 0.3, (110, 150, 120))
    hills(canvas, 76, 9, 22, 1.7, (70, 140, 60))
    hills(canvas, 88, 5, 30, 3.1, (40, 110, 40))
    canvas.polygon([(150, 98), (170, 70), (176, 70), (200, 98)], (90, 160, 220))
    for x, y, size in ((30, 74, 12), (52, 80, 10), (276, 78, 13), (298, 82, 9), (226, 86, 8)):
        canvas.rect(x - 1, y, x + 2, y + size // 2 + 4, (90, 60, 30))
        canvas.polygon([(x - size // 2, y + 2), (x, y - size), (x + size // 2, y + 2)],
                       (26, 80, 36))
    # Red roofs of a village.
    for x in (96, 112, 128):
        canvas.rect(x, 80, x + 12, 90, (240, 230, 210))
        canvas.polygon([(x - 2, 81), (x + 6, 73), (x + 14, 81)], (190, 50, 40))
        canvas.rect(x + 4, 84, x + 7, 87, (80, 70, 60))
    return canvas


def window_picture():
    """A wooden window whose panes are left transparent, on a stone sill."""
    canvas = Canvas(152, 88)
    wood, light, dark = (150, 90, 40), (200, 136, 76), (92, 52, 22)
    canvas.rect(4, 0, 148, 80, wood)
    canvas.rect(4, 0, 148, 2, light)
    canvas.rect(4, 0, 6, 80, light)
    canvas.rect(146, 0, 148, 80, dark)
    for x0 in (13, 80):
        for y0 in (9, 45):
            canvas.rect(x0 - 2, y0 - 2, x0 + 61, y0 + 29, dark)
            canvas.rect(x0 - 2, y0 + 27, x0 + 61, y0 + 29, light)
            canvas.rect(x0, y0, x0 + 59, y0 + 27, None)  # the pane: the page shows through
    canvas.rect(0, 80, 152, 85, (170, 166, 160))
    canvas.rect(0, 80, 152, 81, (210, 206, 200))
    canvas.rect(2, 85, 150, 88, (110, 106, 100))
    return canvas


def code_picture(lines, width_cells):
    """Page source as an author types it, on a dark editor panel."""
    height = len(lines) * GLYPH_HEIGHT + 8
    canvas = Canvas(width_cells * 8 + 12, height)
    canvas.rounded(0, 0, canvas.width, height, 3, (46, 50, 62))
    canvas.rect(2, 2, canvas.width - 2, 3, (70, 76, 92))
    for row, line in enumerate(lines):
        x = 6
        for part, colour in split_markup(line):
            lettering(canvas, part, x, 4 + row * GLYPH_HEIGHT, colour)
            x += 8 * len(part)
    return canvas


def split_markup(line):
    """Colours the directives of a line of page source."""
    parts, plain = [], ""
    i = 0
    while i < len(line):
        if line[i] == "#" and i + 1 < len(line) and line[i + 1] in "eto":
            if plain:
                parts.append((plain, (210, 220, 230)))
                plain = ""
            end = i + 2
            if line[i + 1] != "e":
                closing = {"t": 1, "o": 3}[line[i + 1]]
                for _ in range(closing):
                    end = line.index("#", end) + 1
            parts.append((line[i:end], (255, 200, 90)))
            i = end
        else:
            plain += line[i]
            i += 1
    if plain:
        parts.append((plain, (210, 220, 230)))
    return parts


def palette_picture(colours):
    canvas = Canvas(21 * 12 + 2, 11 * 8 + 2, (20, 20, 24))
    for i, colour in enumerate(colours):
        x, y = 2 + (i % 21) * 12, 2 + (i // 21) * 8
        canvas.rect(x, y, x + 10, y + 6, colour)
    return canvas


# --- the colours ----------------------------------------------------------------------------

def median_cut(pixels, count):
    boxes = [pixels]
    while len(boxes) < count:
        boxes.sort(key=lambda box: max(max(p[k] for p in box) - min(p[k] for p in box)
                                       for k in range(3)) * math.log(len(box) + 1))
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        channel = max(range(3), key=lambda k: max(p[k] for p in box) - min(p[k] for p in box))
        box.sort(key=lambda p: p[channel])
        middle = len(box) // 2
        boxes += [box[:middle], box[middle:]]
    return [tuple(sum(p[k] for p in box) // len(box) for k in range(3)) for box in boxes]


def choose_colours(canvases):
    pixels = [colour for canvas in canvases for row in canvas.pixels for colour in row
              if colour is not None]
    fixed = [(0, 0, 0), (255, 255, 255), NAVY, TITLE_SHADOW]
    chosen = []
    for colour in fixed + median_cut(pixels, PICTURE_COLOURS):
        if colour not in chosen:
            chosen.append(colour)
    # The drawings use few colours; the rest is an even spread of colours and greys, so that
    # other pictures convert well too.
    levels = (0, 64, 128, 192, 255)
    spread = [(r, g, b) for r in levels for g in levels for b in levels]
    spread += [(v, v, v) for v in range(16, 255, 16)]
    for colour in spread:
        if len(chosen) >= PICTURE_COLOURS:
            break
        if min(distance(colour, c) for c in chosen) > 24 * 24:
            chosen.append(colour)
    chosen = chosen[:PICTURE_COLOURS]
    while len(chosen) < PICTURE_COLOURS:
        chosen.append(mix((0, 0, 0), (255, 255, 255), len(chosen) / PICTURE_COLOURS))
    # Dark to light, so that the palette picture reads as an orderly chart.
    return sorted(chosen, key=lambda c: (round(colour_hue(c) * 6), sum(c)))


def distance(a, b):
    return sum((a[k] - b[k]) ** 2 for k in range(3))


def colour_hue(colour):
    r, g, b = (v / 255 for v in colour)
    high, low = max(r, g, b), min(r, g, b)
    if high - low < 0.08:
        return 1.2  # greys last
    if high == r:
        hue = ((g - b) / (high - low)) % 6
    elif high == g:
        hue = (b - r) / (high - low) + 2
    else:
        hue = (r - g) / (high - low) + 4
    return hue / 6


def main():
    pictures = {
        "TITUL": title_picture(),
        "POCITAC": computer_picture(),
        "KLAVESY": keys_picture(),
        "OKNOKL": window_keys_picture(),
        "KRAJINA": landscape_picture(),
        "OKNO": window_picture(),
        "KODRADKY": code_picture(["Řádky a zalamování#e", "#e", "Stránka má 14 řádků po",
                                  " 39 znacích.#e"], 22),
        "KODODKAZ": code_picture(["#t1KLAVESY.BRT#1 Jak číst#e", "#t0OBSAH.BRT#0 Obsah#e"], 27),
        "KODOBRAZ": code_picture(["#oKRAJINA.OBR#0#102#"], 20),
    }
    colours = choose_colours(list(pictures.values()))
    pictures["PALETA"] = palette_picture(colours)
    os.makedirs(os.path.join(SOURCE, "OBRAZKY"), exist_ok=True)
    for name, canvas in pictures.items():
        canvas.write_png(os.path.join(SOURCE, "OBRAZKY", name + ".OBR.png"))
    with open(os.path.join(SOURCE, "GRAFIKA.PAL.txt"), "w") as out:
        out.write("; Colours 25-255 of GRAFIKA.PAL, chosen by draw_pictures.py.\n")
        for colour in colours:
            # 252 is the brightest a colour register shows; 254 and 255 would show as 0.
            out.write("%d %d %d\n" % tuple(min(v, 252) for v in colour))


if __name__ == "__main__":
    main()
