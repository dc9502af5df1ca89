#!/usr/bin/env python3
"""Draws the pictures of the capture dialog (window icon, quality symbols, live mark, auto-focus
button faces, region cursors) and writes them as .ico, .bmp and .cur files into the folder given
on the command line. The build runs it; the resource script names the files it writes.

Colour pictures are drawn from a few shapes (discs, rounded boxes, thick strokes, polygons),
4 x 4 samples a pixel, so edges come out smooth. Cursors are monochrome: black shapes with a
one-pixel white rim, the classic look that reads on any background."""
import hashlib
import math
import pathlib
import struct
import sys

SAMPLES = 4

# The dialog's own colours the pictures sit on.
WHITE = (255, 255, 255)
BUTTON_FACE = (240, 240, 240)
CROSS_FILL = (243, 100, 130)
TICK_FILL = (113, 240, 99)
BAR_FILL = (255, 255, 153)


# --- shapes: each is a function of a point (x, y) in pixel units, true inside ---------------

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner < (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def box(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside


def stroke(points, half_width):
    """A polyline of the given half width with round ends and joins."""
    segments = list(zip(points, points[1:]))

    def inside(x, y):
        for (ax, ay), (bx, by) in segments:
            vx, vy = bx - ax, by - ay
            t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
            t = min(1.0, max(0.0, t))
            if (x - ax - t * vx) ** 2 + (y - ay - t * vy) ** 2 <= half_width * half_width:
                return True
        return False
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def grown(shape, d):
    """The shape widened by d pixels (sampled on a ring of 8 offsets)."""
    offsets = [(d * math.cos(a * math.pi / 4), d * math.sin(a * math.pi / 4)) for a in range(8)]
    return lambda x, y: shape(x, y) or any(shape(x + ox, y + oy) for ox, oy in offsets)


# --- rendering ------------------------------------------------------------------------------

def render(width, height, background, layers):
    """Composites (colour, shape) layers over the background; returns rows of (r, g, b, a),
    top row first. background None leaves the picture transparent where nothing is drawn."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = background
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                            round(255 * n / (SAMPLES * SAMPLES))))
        rows.append(row)
    return rows


def mask_rows(width, height, shape):
    """1 where the pixel centre lies in the shape."""
    return [[1 if shape(px + 0.5, py + 0.5) else 0 for px in range(width)] for py in range(height)]


# --- file formats ---------------------------------------------------------------------------

def bmp24(rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def bits_rows(rows):
    """1-bit rows, bottom row first, each padded to 32 bits."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((len(row) + 31) // 32 * 4)
        for x, bit in enumerate(row):
            if bit:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def icon_image(rows):
    """32-bit icon image: BGRA colour with straight alpha, and the AND mask of the clear pixels."""
    height, width = len(rows), len(rows[0])
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a)) if a else bytes(4)
    mask = bits_rows([[1 if a == 0 else 0 for *_, a in row] for row in rows])
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask),
                       0, 0, 0, 0)
    return info + bytes(colour) + mask


def cursor_image(black, white):
    """Monochrome cursor image: the XOR mask paints white, the AND mask keeps the screen."""
    height, width = len(black), len(black[0])
    xor = [[w for w in row] for row in white]
    keep = [[0 if (b or w) else 1 for b, w in zip(brow, wrow)] for brow, wrow in zip(black, white)]
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    body = bits_rows(xor) + bits_rows(keep)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 1, 0, len(body), 0, 0, 2, 0)
    return info + palette + body


def directory(kind, entries):
    """An .ico (kind 1) or .cur (kind 2) file; entries are (width, height, field1, field2,
    image), where the two fields are planes and bit count for icons, the hot spot for cursors."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    colours = 2 if kind == 2 else 0
    for width, height, f1, f2, image in entries:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, f1, f2,
                           len(image), offset)
        offset += len(image)
    return out + b"".join(e[4] for e in entries)


# --- the pictures ---------------------------------------------------------------------------

def camera_icon(size):
    """A compact camera: dark body with a viewfinder hump, shutter release, flash and a large
    lens with a blue glass and a highlight. Drawn on a 32-unit grid and scaled; the 16-pixel
    version keeps fewer details so it stays crisp."""
    k = size / 32.0
    body = (58, 64, 76)
    if size <= 16:
        return render(size, size, None, [
            (body, union(box(0.5 * 2 * k, 9 * k, 31.5 * k, 28 * k, 3.5 * k),
                         box(9 * k, 4.5 * k, 21 * k, 11 * k, 2 * k))),
            ((214, 220, 230), disc(16 * k, 18.5 * k, 8.6 * k)),
            ((40, 44, 54), disc(16 * k, 18.5 * k, 6.8 * k)),
            ((72, 148, 226), disc(16 * k, 18.5 * k, 4.8 * k)),
            ((255, 255, 255), disc(14 * k, 16.5 * k, 1.5 * k)),
        ])
    return render(size, size, None, [
        ((34, 38, 46), box(23, 7, 27.5, 10, 1.0)),                     # shutter release
        (body, union(box(2, 9, 30, 27, 3.5), box(10, 5, 21, 11, 2))),  # body and hump
        ((86, 94, 110), box(3, 10, 29, 12.2, 1.5)),                    # top light edge
        ((255, 230, 140), box(4.5, 12.5, 8.5, 15, 0.8)),              # flash window
        ((214, 220, 230), disc(16, 18.5, 8.0)),                        # lens barrel
        ((40, 44, 54), disc(16, 18.5, 6.4)),
        ((72, 148, 226), disc(16, 18.5, 4.6)),                         # glass
        ((140, 196, 244), disc(16, 18.5, 2.2)),
        ((255, 255, 255), disc(14.2, 16.7, 1.3)),                      # highlight
    ])


def live_mark():
    """A red "on air" dot with a soft ring, on the dialog's white."""
    return render(16, 16, WHITE, [
        ((250, 190, 190), disc(8, 8, 7.4)),
        ((255, 255, 255), disc(8, 8, 5.8)),
        ((214, 28, 36), disc(8, 8, 4.6)),
        ((255, 140, 140), disc(6.6, 6.6, 1.2)),
    ])


def outlined(fill, shape, rim=(255, 255, 255), width=1.1):
    """A symbol with a light rim, so it stands off the box colour behind it."""
    return [(rim, grown(shape, width)), (fill, shape)]


def cross():
    shape = union(stroke([(5, 5), (15, 15)], 2.0), stroke([(15, 5), (5, 15)], 2.0))
    return render(20, 20, CROSS_FILL, outlined((176, 0, 22), shape))


def tick():
    shape = stroke([(4, 10.5), (8.2, 14.5), (16, 5)], 2.0)
    return render(20, 20, TICK_FILL, outlined((0, 112, 24), shape))


def bar():
    shape = box(3.5, 7.5, 16.5, 12.5, 1.5)
    return render(20, 20, BAR_FILL, outlined((236, 118, 0), shape, rim=(150, 70, 0), width=1.0))


def focus_brackets(colour, centre):
    """Four corner brackets around a small cross: the auto-focus frame."""
    x0, y0, x1, y1, arm, w = 9.5, 5.5, 38.5, 26.5, 6.5, 1.25
    corners = [
        [(x0, y0 + arm), (x0, y0), (x0 + arm, y0)],
        [(x1 - arm, y0), (x1, y0), (x1, y0 + arm)],
        [(x0, y1 - arm), (x0, y1), (x0 + arm, y1)],
        [(x1 - arm, y1), (x1, y1), (x1, y1 - arm)],
    ]
    brackets = union(*(stroke(c, w) for c in corners))
    target = union(stroke([(24, 11.5), (24, 20.5)], 1.0), stroke([(19.5, 16), (28.5, 16)], 1.0))
    return render(48, 32, BUTTON_FACE, [(colour, brackets), (centre, target)])


def double_arrow(cx, cy, ux, uy, length, head, half_shaft):
    """A double-headed arrow through (cx, cy) along the unit direction (ux, uy)."""
    vx, vy = -uy, ux

    def inside(x, y):
        s = (x - cx) * ux + (y - cy) * uy
        t = (x - cx) * vx + (y - cy) * vy
        a = abs(s)
        if a > length:
            return False
        if a >= length - head:
            return abs(t) <= (length - a) + 0.5
        return abs(t) <= half_shaft
    return inside


def cursor(shape, hot):
    black = mask_rows(32, 32, shape)
    rim = [[0] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if black[y][x]:
                continue
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    if 0 <= y + dy < 32 and 0 <= x + dx < 32 and black[y + dy][x + dx]:
                        rim[y][x] = 1
    return directory(2, [(32, 32, hot[0], hot[1], cursor_image(black, rim))])


HOT = (15, 15)
C = HOT[0] + 0.5
D = 1 / math.sqrt(2)


def pictures():
    """File name -> bytes of every picture the resource script names."""
    return {
        "capture_camera.ico": directory(1, [
            (32, 32, 1, 32, icon_image(camera_icon(32))),
            (16, 16, 1, 32, icon_image(camera_icon(16))),
        ]),
        "live_mark.bmp": bmp24(live_mark()),
        "quality_cross.bmp": bmp24(cross()),
        "quality_tick.bmp": bmp24(tick()),
        "quality_bar.bmp": bmp24(bar()),
        "focus_disabled.bmp": bmp24(focus_brackets((160, 160, 160), (190, 190, 190))),
        "focus_normal.bmp": bmp24(focus_brackets((24, 32, 48), (214, 28, 36))),
        "size_nwse.cur": cursor(double_arrow(C, C, D, D, 12.5, 5.5, 0.9), HOT),
        "size_nesw.cur": cursor(double_arrow(C, C, D, -D, 12.5, 5.5, 0.9), HOT),
        "move.cur": cursor(union(double_arrow(C, C, 1, 0, 12, 4.5, 1.0),
                                 double_arrow(C, C, 0, 1, 12, 4.5, 1.0)), HOT),
    }


def main(folder):
    out = pathlib.Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    digest = hashlib.sha256()
    for name, data in sorted(pictures().items()):
        digest.update(name.encode() + data)
        path = out / name
        if not path.exists() or path.read_bytes() != data:
            path.write_bytes(data)
    # Included by the resource script, so its objects are rebuilt when a picture changes.
    stamp = out / "CaptureArtStamp.h"
    text = f"// Pictures written by captureart.py; digest {digest.hexdigest()}\n"
    if not stamp.exists() or stamp.read_text() != text:
        stamp.write_text(text)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
