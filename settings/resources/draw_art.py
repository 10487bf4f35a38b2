#!/usr/bin/python3
"""Draws the artwork of the Velmora settings dialog.

Writes background.bmp (400x300, 24-bit, uncompressed) with the Velmora logo,
the "Video Settings" heading and the captions above the two drop-down lists,
and quensel.ico (a single 32x32 24-bit image of the Velmora emblem).
Needs Debian's python3-pil and fonts-dejavu-core.

Usage: /usr/bin/python3 draw_art.py [output_dir]   (default: this script's directory)
"""
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONTS = "/usr/share/fonts/truetype/dejavu/"
W, H = 400, 300
S = 4  # supersampling factor for everything except the small captions

GOLD = [(255, 244, 200), (240, 204, 118), (196, 140, 52), (232, 186, 96), (150, 98, 36)]
EDGE = (6, 7, 20)
PARCHMENT = (236, 220, 178)

# Where the dialog's lists land on the picture as Windows lays the dialog out
# (MS Shell Dlg 8 pt realised as Tahoma: base units 6 x 13 at 96 dpi).
LIST1_TOP, LIST2_TOP, LIST_LEFT = 156, 203, 116
BUTTON_STRIP_TOP = 244


def font(name, size):
    return ImageFont.truetype(FONTS + name, size)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def ramp(stops, t):
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    return mix(stops[i], stops[i + 1], t - i)


def vertical(size, stops):
    col = Image.new("RGB", (1, size[1]))
    col.putdata([ramp(stops, y / max(size[1] - 1, 1)) for y in range(size[1])])
    return col.resize(size, Image.NEAREST)


def radial(size):
    """L image: 255 in the centre fading smoothly to 0 at the ellipse's rim."""
    fade = Image.radial_gradient("L").point(lambda v: round(255 * max(0.0, 1 - v / 181) ** 2))
    return fade.resize(size, Image.BICUBIC)


def glow(img, box, colour, strength):
    x0, y0, x1, y1 = box
    mask = radial((x1 - x0, y1 - y0)).point(lambda v: v * strength // 255)
    img.paste(Image.new("RGB", mask.size, colour), (x0, y0), mask)


def gild(img, mask, top, bottom, pos=(0, 0)):
    """Paint the gold gradient through mask, spanning rows top..bottom of the mask."""
    grad = Image.new("RGB", mask.size)
    grad.paste(vertical((mask.size[0], bottom - top), GOLD), (0, top))
    grad.paste(GOLD[0], (0, 0, mask.size[0], top))
    grad.paste(GOLD[-1], (0, bottom, mask.size[0], mask.size[1]))
    img.paste(grad, pos, mask)


def poly(d, pts, cx, cy, r):
    d.polygon([(cx + x * r, cy + y * r) for x, y in pts], fill=255)


def star(cx, cy, long, short):
    pts = []
    for k in range(8):
        a = k * math.pi / 4 - math.pi / 2
        rad = long if k % 2 == 0 else short
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    return pts


def emblem(size, small=False):
    """The Velmora medallion (gold rings, a serif V under a four-pointed star) as RGBA.
    The small variant, for the icon, has one bold ring and one star."""
    r = size / 2
    c = r
    img = Image.new("RGB", (size, size), (16, 18, 44))
    field = Image.new("RGB", (size, size), (12, 14, 36))
    glow(field, (int(c - 0.8 * r), int(c - 0.95 * r), int(c + 0.8 * r), int(c + 0.65 * r)), (70, 96, 170), 230)
    inner = Image.new("L", (size, size), 0)
    ImageDraw.Draw(inner).ellipse((c - 0.8 * r, c - 0.8 * r, c + 0.8 * r, c + 0.8 * r), fill=255)
    img.paste(field, (0, 0), inner)

    gold = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(gold)
    d.ellipse((0, 0, size - 1, size - 1), fill=255)
    if not small:
        d.ellipse((c - 0.9 * r, c - 0.9 * r, c + 0.9 * r, c + 0.9 * r), fill=0)
        d.ellipse((c - 0.84 * r, c - 0.84 * r, c + 0.84 * r, c + 0.84 * r), fill=255)
    d.ellipse((c - 0.8 * r, c - 0.8 * r, c + 0.8 * r, c + 0.8 * r), fill=0)
    v = [(-0.54, -0.36), (-0.25, -0.36), (0.05, 0.36), (0.33, -0.36), (0.47, -0.36), (0.03, 0.66), (-0.03, 0.66)]
    poly(d, v, c, c, r)
    poly(d, [(-0.62, -0.42), (-0.17, -0.42), (-0.2, -0.36), (-0.59, -0.36)], c, c, r)
    poly(d, [(0.25, -0.42), (0.56, -0.42), (0.53, -0.36), (0.28, -0.36)], c, c, r)
    if small:
        d.polygon(star(c + 0.04 * r, c - 0.58 * r, 0.2 * r, 0.07 * r), fill=255)
    else:
        d.polygon(star(c + 0.04 * r, c - 0.07 * r, 0.2 * r, 0.055 * r), fill=255)
        d.polygon(star(c, c - 0.6 * r, 0.13 * r, 0.04 * r), fill=255)
    gild(img, gold, int(0.05 * size), int(0.95 * size))

    alpha = Image.new("L", (size, size), 0)
    ImageDraw.Draw(alpha).ellipse((0, 0, size - 1, size - 1), fill=255)
    img.putalpha(alpha)
    return img


def spaced_text_mask(text, fnt, spacing):
    widths = [fnt.getlength(ch) for ch in text]
    asc, desc = fnt.getmetrics()
    w = int(sum(widths) + spacing * (len(text) - 1)) + 2
    mask = Image.new("L", (w, asc + desc), 0)
    d = ImageDraw.Draw(mask)
    x = 0.0
    for ch, cw in zip(text, widths):
        d.text((x, 0), ch, font=fnt, fill=255)
        x += cw + spacing
    return mask.crop(mask.getbbox())


def shadowed(img, mask, pos, blur, darkness):
    shadow = mask.filter(ImageFilter.MaxFilter(5)).filter(ImageFilter.GaussianBlur(blur))
    img.paste(Image.new("RGB", mask.size, EDGE), pos, shadow.point(lambda v: v * darkness // 255))


def ornament_line(d, x0, x1, y, colour, width):
    d.line((x0, y, x1, y), fill=colour, width=width)


def diamond(d, cx, cy, rad, colour):
    d.polygon([(cx, cy - rad), (cx + rad, cy), (cx, cy + rad), (cx - rad, cy)], fill=colour)


def scenery(img):
    w, h = img.size
    img.paste(vertical((w, h), [(10, 12, 34), (24, 26, 66), (44, 36, 84), (30, 24, 58), (12, 12, 30)]))
    glow(img, (w // 2 - 260 * S, -60 * S, w // 2 + 260 * S, 190 * S), (92, 82, 150), 120)
    d = ImageDraw.Draw(img)
    seed = 20240611
    for _ in range(140):
        seed = (seed * 1103515245 + 12345) % 2**31
        x = seed % w
        seed = (seed * 1103515245 + 12345) % 2**31
        y = seed % (125 * S)
        seed = (seed * 1103515245 + 12345) % 2**31
        b = 90 + seed % 140
        rad = S * (0.35 + (seed % 7) / 10)
        d.ellipse((x - rad, y - rad, x + rad, y + rad), fill=mix((30, 30, 70), (255, 250, 230), b / 255))
    ridges = [((52, 46, 96), 92, 16, 0.9), ((34, 30, 70), 104, 13, 1.7), ((20, 18, 46), 118, 10, 2.6)]
    for i, (colour, base, amp, phase) in enumerate(ridges):
        if i == len(ridges) - 1:
            glow(img, (-40 * S, 70 * S, W * S + 40 * S, 150 * S), (120, 110, 170), 45)
            castle(img)
        pts = [(0, h)]
        for x in range(0, W + 1, 2):
            y = base - amp * (0.6 * math.sin(x / 37 + phase) + 0.3 * math.sin(x / 13 + 2 * phase) + 0.25 * math.sin(x / 71 - phase))
            pts.append((x * S, y * S))
        pts.append((w, h))
        mask = Image.new("L", img.size, 0)
        ImageDraw.Draw(mask).polygon(pts, fill=255)
        top = (base - amp) * S
        fill = Image.new("RGB", img.size, colour)
        fill.paste(vertical((w, h - top), [colour, mix(colour, EDGE, 0.7)]), (0, top))
        img.paste(fill, (0, 0), mask)


def tower(d, x0, x1, top, bottom, roof, colour):
    """A fantasy tower: body x0..x1 from top down to bottom, a cone roof of height roof and a pennant."""
    mid = (x0 + x1) / 2
    d.rectangle((x0 * S, top * S, x1 * S, bottom * S), fill=colour)
    d.polygon([((x0 - 1.5) * S, top * S), ((x1 + 1.5) * S, top * S), (mid * S, (top - roof) * S)], fill=colour)
    d.line((mid * S, (top - roof) * S, mid * S, (top - roof - 5) * S), fill=colour, width=S // 2)
    d.polygon([(mid * S, (top - roof - 5) * S), ((mid + 5) * S, (top - roof - 4) * S), (mid * S, (top - roof - 3) * S)], fill=colour)


def castle(img):
    d = ImageDraw.Draw(img)
    colour = (16, 14, 36)
    d.rectangle((324 * S, 108 * S, 382 * S, 130 * S), fill=colour)
    for x in range(324, 382, 4):
        d.rectangle((x * S, 105 * S, (x + 2) * S, 108 * S), fill=colour)
    tower(d, 326, 334, 97, 130, 9, colour)
    tower(d, 341, 357, 88, 130, 13, colour)
    tower(d, 364, 373, 96, 130, 10, colour)
    tower(d, 24, 31, 100, 130, 9, colour)
    lamp = (255, 196, 112)
    for x, y in ((347, 94), (351, 94), (349, 103), (368, 102), (329, 103), (27, 106)):
        d.rectangle((x * S, y * S, x * S + S, y * S + 2 * S), fill=lamp)
    glow(img, (328 * S, 76 * S, 372 * S, 120 * S), (255, 190, 110), 40)


def panel(img, box):
    x0, y0, x1, y1 = (v * S for v in box)
    shade = Image.new("L", img.size, 0)
    ImageDraw.Draw(shade).rounded_rectangle((x0, y0, x1, y1), radius=8 * S, fill=255)
    img.paste(Image.new("RGB", img.size, (10, 11, 28)), (0, 0), shade.point(lambda v: v * 200 // 255))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((x0, y0, x1, y1), radius=8 * S, outline=(150, 116, 58), width=S)
    d.rounded_rectangle((x0 + 3 * S, y0 + 3 * S, x1 - 3 * S, y1 - 3 * S), radius=6 * S, outline=(64, 54, 52), width=S // 2)
    for cx in (x0, x1):
        diamond(d, cx, (y0 + y1) // 2, 4 * S, (214, 170, 88))


def button_strip(img):
    w, h = img.size
    top = BUTTON_STRIP_TOP * S
    img.paste(vertical((w, h - top), [(14, 13, 32), (8, 8, 22)]), (0, top))
    d = ImageDraw.Draw(img)
    ornament_line(d, 0, w, top, (150, 116, 58), S)
    ornament_line(d, 0, w, top + 2 * S, (40, 34, 40), S)
    diamond(d, w // 2, top, 5 * S, (226, 184, 100))
    diamond(d, w // 2, top, 2 * S, (30, 24, 40))


def logo(img):
    size, gap = 70 * S, 12 * S
    word = spaced_text_mask("VELMORA", font("DejaVuSerif-Bold.ttf", 36 * S), 3 * S)
    ex, ey = (img.size[0] - size - gap - word.size[0]) // 2, 19 * S
    glow(img, (ex - 30 * S, ey - 30 * S, ex + size + 30 * S, ey + size + 30 * S), (160, 130, 80), 110)
    em = emblem(size)
    shadow = em.getchannel("A").filter(ImageFilter.GaussianBlur(3 * S))
    img.paste(Image.new("RGB", em.size, EDGE), (ex + S, ey + 2 * S), shadow)
    img.paste(em, (ex, ey), em)

    wx, wy = ex + size + gap, 28 * S
    shadowed(img, word, (wx, wy), 3 * S, 230)
    gild(img, word, 0, word.size[1], (wx, wy))
    d = ImageDraw.Draw(img)
    line_y = wy + word.size[1] + 7 * S
    ornament_line(d, wx, wx + word.size[0], line_y, (176, 136, 66), S)
    diamond(d, wx + word.size[0] // 2, line_y, 3 * S, (232, 192, 110))
    tag = spaced_text_mask("TARSICA SOFTWARE", font("DejaVuSans.ttf", 9 * S), 3 * S)
    tx = wx + (word.size[0] - tag.size[0]) // 2
    img.paste(Image.new("RGB", tag.size, (190, 176, 146)), (tx, line_y + 7 * S), tag)


def heading(img, text, cy):
    mask = spaced_text_mask(text, font("DejaVuSerif-Bold.ttf", 15 * S), S)
    x = (img.size[0] - mask.size[0]) // 2
    y = cy * S - mask.size[1] // 2
    shadowed(img, mask, (x, y), 2 * S, 200)
    gild(img, mask, 0, mask.size[1], (x, y))
    d = ImageDraw.Draw(img)
    for sign in (-1, 1):
        inner = img.size[0] // 2 + sign * (mask.size[0] // 2 + 10 * S)
        outer = inner + sign * 22 * S
        ornament_line(d, inner, outer, cy * S, (176, 136, 66), S)
        diamond(d, inner, cy * S, 3 * S, (232, 192, 110))


def caption(img, text, left, list_top):
    d = ImageDraw.Draw(img)
    fnt = font("DejaVuSans-Bold.ttf", 11)
    base = list_top - 4
    d.text((left + 1, base + 1), text, font=fnt, fill=EDGE, anchor="ls")
    d.text((left, base), text, font=fnt, fill=PARCHMENT, anchor="ls")


def background():
    img = Image.new("RGB", (W * S, H * S))
    scenery(img)
    panel(img, (84, 106, 316, 232))
    button_strip(img)
    logo(img)
    heading(img, "Video Settings", 124)
    img = img.resize((W, H), Image.LANCZOS)
    caption(img, "Screen Resolution", LIST_LEFT, LIST1_TOP)
    caption(img, "Hardware Performance", LIST_LEFT, LIST2_TOP)
    img.putpixel((0, 0), EDGE)  # a centred picture control fills its margins with this pixel's colour
    return img


def dib_rows(img):
    """24-bit bottom-up BGR rows, each padded to 4 bytes."""
    w, h = img.size
    pad = b"\0" * (-w * 3 % 4)
    return b"".join(img.crop((0, y, w, y + 1)).tobytes("raw", "BGR") + pad for y in range(h - 1, -1, -1))


def info_header(w, h, image_size):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, image_size, 2835, 2835, 0, 0)


def write_bmp(path, img):
    pixels = dib_rows(img)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(head + info_header(img.size[0], img.size[1], len(pixels)) + pixels)


def write_ico(path, rgba):
    w, h = rgba.size
    opaque = rgba.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
    colour = Image.new("RGB", (w, h), (0, 0, 0))
    colour.paste(rgba.convert("RGB"), (0, 0), opaque)
    xor = dib_rows(colour)
    and_rows = []
    for y in range(h - 1, -1, -1):
        bits = 0
        for x in range(w):
            bits = bits << 1 | (opaque.getpixel((x, y)) == 0)
        row = bits.to_bytes((w + 7) // 8, "big")
        and_rows.append(row + b"\0" * (-len(row) % 4))
    and_mask = b"".join(and_rows)
    image = info_header(w, h * 2, len(xor) + len(and_mask)) + xor + and_mask
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 24, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


def icon():
    return emblem(32 * 8, small=True).resize((32, 32), Image.LANCZOS)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "background.bmp"), background())
    write_ico(os.path.join(out, "quensel.ico"), icon())


if __name__ == "__main__":
    main()
