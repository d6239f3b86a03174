#!/usr/bin/python3
"""Draws the pictures of the laboratory window and rasterises the window icon.

Needs Debian's python3 with python3-pil, the Liberation fonts (fonts-liberation2)
and rsvg-convert (librsvg2-bin) for the icon. Every picture is written next to
this script; the same inputs give the same bytes, so the outputs are committed
and only need regenerating after a change here, in icon.svg or in
instructions.txt:

    /usr/bin/python3 assets/draw_pictures.py

With "--instructions DIR" it draws only the instructions picture, into DIR,
and writes beside it instructions-drawn.txt: the words it set on the page,
one paragraph a line, each formula as written in instructions.txt.
"""

import io
import math
import os
import re
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/liberation2"

WHITE = (255, 255, 255)

# Small pictures are drawn this many times larger and averaged down, which
# gives smooth edges without relying on the drawing library's antialiasing.
SUPERSAMPLE = 8


# --------------------------------------------------------------------------
# Common helpers


class Layer:
    """A supersampled drawing in picture-pixel coordinates over white.

    Keeps the colour (already composited over white, where the pictures are
    shown) and the coverage, from which the GIF transparency is cut.
    """

    def __init__(self, width, height, scale=SUPERSAMPLE):
        self.size = (width, height)
        self.s = scale
        big = (width * scale, height * scale)
        self.rgb = Image.new("RGB", big, WHITE)
        self.cover = Image.new("L", big, 0)
        self.paint = ImageDraw.Draw(self.rgb)
        self.mask = ImageDraw.Draw(self.cover)

    def _pts(self, points):
        return [(x * self.s, y * self.s) for x, y in points]

    def disc(self, cx, cy, r, colour):
        box = [(cx - r) * self.s, (cy - r) * self.s,
               (cx + r) * self.s, (cy + r) * self.s]
        self.paint.ellipse(box, fill=colour)
        self.mask.ellipse(box, fill=255)

    def polygon(self, points, colour):
        pts = self._pts(points)
        self.paint.polygon(pts, fill=colour)
        self.mask.polygon(pts, fill=255)

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        box = [x0 * self.s, y0 * self.s, x1 * self.s, y1 * self.s]
        self.paint.rounded_rectangle(box, radius * self.s, fill=colour)
        self.mask.rounded_rectangle(box, radius * self.s, fill=255)

    def line(self, points, width, colour):
        pts = self._pts(points)
        w = max(1, round(width * self.s))
        self.paint.line(pts, fill=colour, width=w, joint="curve")
        self.mask.line(pts, fill=255, width=w, joint="curve")

    def result(self):
        """Colour and coverage at the final size."""
        return (self.rgb.resize(self.size, Image.Resampling.BOX),
                self.cover.resize(self.size, Image.Resampling.BOX))


def save_transparent_gif(rgb, cover, name, cut=96):
    """Writes a GIF89a whose pixels covered less than cut/255 are transparent.

    GIF transparency is a single palette entry, so partly covered edge pixels
    keep their colour blended with white, the background they are shown on.
    """
    opaque = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT,
                          dither=Image.Dither.NONE)
    palette = opaque.getpalette()[:255 * 3]
    palette += [0] * (255 * 3 - len(palette)) + list(WHITE)
    opaque.putpalette(palette)
    clear = cover.point(lambda v: 255 if v < cut else 0)
    opaque.paste(255, mask=clear)
    opaque.save(os.path.join(HERE, name), "GIF", transparency=255,
                optimize=False)


def font(style, size):
    files = {
        "regular": "LiberationSerif-Regular.ttf",
        "italic": "LiberationSerif-Italic.ttf",
        "bold": "LiberationSerif-Bold.ttf",
        "bolditalic": "LiberationSerif-BoldItalic.ttf",
    }
    # The basic layout keeps the output the same with or without libraqm.
    return ImageFont.truetype(os.path.join(FONT_DIR, files[style]), size,
                              layout_engine=ImageFont.Layout.BASIC)


# --------------------------------------------------------------------------
# The hook: a steel J hook screwed into the underside of a clamp block. The
# thread hangs from the bottom of the bend, which must be pixel (11, 35) so
# that the picture placed at window (107, 79) puts it on the suspension point.

HOOK_SIZE = (23, 37)
HOOK_TIP = (11, 35)

STEEL_DARK = (58, 60, 64)
STEEL_MID = (132, 136, 142)
STEEL_LIGHT = (228, 230, 234)


def wire_path(bend_r):
    """Centre line of the hook wire, from the block down to its raised end."""
    cx, cy = HOOK_TIP[0] + 0.5, HOOK_TIP[1] + 0.5 - bend_r
    shank_x = cx - bend_r
    pts = []
    y = 15.0
    while y < cy:
        pts.append((shank_x, y))
        y += 0.1
    # The bend: half a circle under the centre, from the shank to the far side.
    steps = 180
    for i in range(steps + 1):
        a = math.pi - math.pi * i / steps
        pts.append((cx + bend_r * math.cos(a), cy + bend_r * math.sin(a)))
    # The raised end leans a little outwards, as a bent hook does.
    end_len = 6.5
    for i in range(1, 66):
        t = i / 65
        pts.append((cx + bend_r + 0.9 * t * t, cy - end_len * t))
    return pts


def stroke_wire(layer, pts, width):
    """Draws a round steel wire: dark rim, grey body, highlight to upper left."""
    for p in pts:
        layer.disc(p[0], p[1], width / 2, STEEL_DARK)
    for p in pts:
        layer.disc(p[0], p[1], width * 0.34, STEEL_MID)
    for p in pts:
        layer.disc(p[0] - width * 0.14, p[1] - width * 0.12, width * 0.14,
                   STEEL_LIGHT)


def draw_hook():
    w, h = HOOK_SIZE
    layer = Layer(w, h)
    bend_r = 5.5
    shank_x = HOOK_TIP[0] + 0.5 - bend_r

    # Clamp block with a bevel: light upper face, dark lower edge.
    layer.rounded_rect(1.5, 0.5, 21.5, 8.0, 1.6, STEEL_DARK)
    layer.rounded_rect(2.2, 1.1, 20.8, 7.0, 1.2, (150, 154, 160))
    layer.rounded_rect(2.6, 1.4, 20.4, 3.4, 0.9, (206, 209, 214))

    # Threaded part of the shank, coming out of the block.
    layer.polygon([(shank_x - 1.9, 8.0), (shank_x + 1.9, 8.0),
                   (shank_x + 1.6, 14.6), (shank_x - 1.6, 14.6)], STEEL_DARK)
    layer.polygon([(shank_x - 1.3, 8.0), (shank_x + 1.3, 8.0),
                   (shank_x + 1.1, 14.6), (shank_x - 1.1, 14.6)], STEEL_MID)
    y = 8.4
    while y < 14.2:
        layer.line([(shank_x - 1.8, y + 0.7), (shank_x + 1.8, y - 0.2)], 0.55,
                   STEEL_DARK)
        layer.line([(shank_x - 1.2, y + 1.2), (shank_x + 0.9, y + 0.7)], 0.35,
                   STEEL_LIGHT)
        y += 1.5

    # Collar between the thread and the smooth shank.
    layer.rounded_rect(shank_x - 2.6, 14.4, shank_x + 2.6, 16.4, 0.7, STEEL_DARK)
    layer.rounded_rect(shank_x - 2.1, 14.8, shank_x + 2.1, 15.5, 0.3,
                       STEEL_LIGHT)

    stroke_wire(layer, wire_path(bend_r), 2.7)
    rgb, cover = layer.result()
    save_transparent_gif(rgb, cover, "hook.gif")


# --------------------------------------------------------------------------
# The ball: a dark grey sphere lit from the upper left.

BALL_SIZE = (27, 27)


def shade_sphere(nx, ny):
    """Colour of the sphere at a point given relative to its radius."""
    nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
    lx, ly, lz = -0.45, -0.55, 0.70
    norm = math.sqrt(lx * lx + ly * ly + lz * lz)
    lx, ly, lz = lx / norm, ly / norm, lz / norm
    diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
    # Half vector between the light and the viewer for the highlight.
    hx, hy, hz = lx, ly, lz + 1.0
    hn = math.sqrt(hx * hx + hy * hy + hz * hz)
    gloss = max(0.0, (nx * hx + ny * hy + nz * hz) / hn) ** 40
    base = (62, 64, 70)
    shade = 0.35 + 0.95 * diffuse
    # Light bounced off the white floor brightens the lower rim a little.
    bounce = 0.18 * max(0.0, ny) * (1.0 - nz)
    return tuple(min(255, round(c * shade + 255 * (0.85 * gloss + bounce)))
                 for c in base)


def draw_ball():
    w, h = BALL_SIZE
    s = SUPERSAMPLE
    r = 12.9
    cx, cy = w / 2, h / 2
    rgb = Image.new("RGB", (w * s, h * s), WHITE)
    cover = Image.new("L", (w * s, h * s), 0)
    px, pc = rgb.load(), cover.load()
    for j in range(h * s):
        y = (j + 0.5) / s
        for i in range(w * s):
            x = (i + 0.5) / s
            nx, ny = (x - cx) / r, (y - cy) / r
            if nx * nx + ny * ny <= 1.0:
                px[i, j] = shade_sphere(nx, ny)
                pc[i, j] = 255
    save_transparent_gif(rgb.resize((w, h), Image.Resampling.BOX),
                         cover.resize((w, h), Image.Resampling.BOX),
                         "ball.gif")


# --------------------------------------------------------------------------
# The shadow: a soft grey ellipse on the white floor.

SHADOW_SIZE = (35, 20)


def draw_shadow():
    w, h = SHADOW_SIZE
    sub = 4
    rgb = Image.new("RGB", (w, h), WHITE)
    cover = Image.new("L", (w, h), 0)
    px, pc = rgb.load(), cover.load()
    cx, cy = w / 2, h / 2
    ax, ay = w / 2 - 0.5, h / 2 - 0.5
    for j in range(h):
        for i in range(w):
            dark = 0.0
            for sj in range(sub):
                for si in range(sub):
                    x = i + (si + 0.5) / sub
                    y = j + (sj + 0.5) / sub
                    d = ((x - cx) / ax) ** 2 + ((y - cy) / ay) ** 2
                    # Dark core, fading smoothly to nothing at the rim.
                    t = max(0.0, 1.0 - d)
                    dark += 0.62 * t * t * (3 - 2 * t)
            dark /= sub * sub
            v = round(255 * (1.0 - dark))
            px[i, j] = (v, v, v)
            # Nearly white pixels would not show on the floor; leave them out.
            pc[i, j] = 255 if v < 247 else 0
    save_transparent_gif(rgb, cover, "shadow.gif")


# --------------------------------------------------------------------------
# The logo: a dial meter, a ruler and a measuring cylinder.

LOGO_SIZE = (78, 60)


def draw_logo():
    w, h = LOGO_SIZE
    layer = Layer(w, h, scale=6)

    # Dial meter: a navy case with a white face, a scale arc and a needle.
    navy = (30, 48, 96)
    layer.rounded_rect(2, 3, 42, 35, 3.5, navy)
    layer.rounded_rect(4.5, 5.5, 39.5, 28.5, 2, (250, 250, 246))
    cx, cy, r = 22.0, 26.5, 16.5
    arc = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a)))
           for a in range(150, 29, -2)]
    layer.line(arc, 0.9, (40, 40, 40))
    for k, a in enumerate(range(150, 29, -12)):
        inner = r - (4.0 if k % 5 == 0 else 2.4)
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        layer.line([(cx + r * ca, cy - r * sa), (cx + inner * ca, cy - inner * sa)],
                   0.9 if k % 5 == 0 else 0.7, (40, 40, 40))
    # The red zone at the end of the scale.
    red_arc = [(cx + (r - 1.3) * math.cos(math.radians(a)),
                cy - (r - 1.3) * math.sin(math.radians(a))) for a in range(54, 29, -2)]
    layer.line(red_arc, 1.6, (210, 40, 40))
    needle = math.radians(68)
    layer.line([(cx, cy), (cx + (r - 1.5) * math.cos(needle),
                           cy - (r - 1.5) * math.sin(needle))], 1.1, (200, 30, 30))
    layer.disc(cx, cy, 2.0, (40, 40, 40))
    # Terminals under the face.
    layer.disc(12, 31.8, 1.9, (200, 40, 40))
    layer.disc(32, 31.8, 1.9, (30, 30, 30))
    layer.disc(11.5, 31.3, 0.6, (255, 190, 190))
    layer.disc(31.5, 31.3, 0.6, (140, 140, 140))

    # Measuring cylinder: glass with blue water and a scale on the left.
    glass = (120, 150, 175)
    x0, x1, top, bottom = 52.0, 65.0, 5.0, 52.5
    layer.rounded_rect(47.5, bottom, 69.5, 56.5, 1.2, (95, 120, 145))
    layer.rounded_rect(x0, top, x1, bottom + 0.5, 1.0, glass)
    layer.rounded_rect(x0 + 0.9, top, x1 - 0.9, bottom - 0.3, 0.6, (232, 242, 250))
    water = 27.0
    layer.rounded_rect(x0 + 0.9, water, x1 - 0.9, bottom - 0.3, 0.6, (70, 140, 215))
    # Meniscus.
    layer.polygon([(x0 + 0.9, water - 1.4), (x0 + 2.4, water), (x1 - 2.4, water),
                   (x1 - 0.9, water - 1.4), (x1 - 0.9, water + 0.6),
                   (x0 + 0.9, water + 0.6)], (70, 140, 215))
    # The lip with its spout.
    layer.polygon([(x0 - 1.6, top - 1.4), (x1 + 0.6, top - 0.6), (x1 + 0.6, top + 1.2),
                   (x0 - 0.4, top + 1.2)], glass)
    # Highlight down the glass.
    layer.line([(x1 - 2.6, top + 3), (x1 - 2.6, bottom - 3)], 0.9, (250, 252, 255))
    for k in range(10):
        y = bottom - 4.0 - k * 4.4
        length = 5.0 if k % 2 == 0 else 3.0
        layer.line([(x0 + 0.9, y), (x0 + 0.9 + length, y)], 0.7, (25, 45, 80))

    # Ruler: a yellow strip with millimetre and centimetre marks.
    layer.rounded_rect(1.5, 41.0, 44.5, 55.0, 1.0, (150, 110, 30))
    layer.rounded_rect(2.2, 41.7, 43.8, 54.3, 0.7, (246, 206, 84))
    for k in range(0, 41):
        x = 3.6 + k * 1.0
        length = 5.5 if k % 10 == 0 else (4.0 if k % 5 == 0 else 2.4)
        layer.line([(x, 41.7), (x, 41.7 + length)], 0.45, (60, 40, 10))

    rgb, _cover = layer.result()
    # Digits on the ruler are drawn at the final size, hinted, so they stay legible.
    ruler_font = font("bold", 7)
    draw = ImageDraw.Draw(rgb)
    for k, label in enumerate("0123"):
        tick_x = 3.6 + k * 10.0
        draw.text((tick_x + (1.6 if k == 0 else 0), 53.2), label, font=ruler_font,
                  fill=(60, 40, 10), anchor="ms")
    rgb.save(os.path.join(HERE, "logo.jpg"), "JPEG", quality=92, subsampling=0,
             dpi=(96, 96))


# --------------------------------------------------------------------------
# The instructions: text and formulas set on a white page.

PAGE_SIZE = (445, 664)
PAGE_MARGIN = 12
PAGE_MARGIN_BOTTOM = 14
BODY_SIZE = 16
MATH_SIZE = 17

F_BODY = font("regular", BODY_SIZE)
F_BODY_ITALIC = font("italic", BODY_SIZE)
F_HEAD = font("bolditalic", BODY_SIZE)
F_TITLE = font("bolditalic", BODY_SIZE + 2)
F_MATH = font("regular", MATH_SIZE)
F_MATH_ITALIC = font("italic", MATH_SIZE)
F_MATH_SUP = font("regular", round(MATH_SIZE * 0.7))

INK = 0


def aa_polyline(page, points, width):
    """Draws a smooth black polyline onto the greyscale page."""
    s = SUPERSAMPLE
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    x0, y0 = math.floor(min(xs) - width - 1), math.floor(min(ys) - width - 1)
    x1, y1 = math.ceil(max(xs) + width + 1), math.ceil(max(ys) + width + 1)
    big = Image.new("L", ((x1 - x0) * s, (y1 - y0) * s), 0)
    ImageDraw.Draw(big).line([((x - x0) * s, (y - y0) * s) for x, y in points],
                             fill=255, width=round(width * s), joint="curve")
    mask = big.resize((x1 - x0, y1 - y0), Image.Resampling.BOX)
    page.paste(INK, (x0, y0, x1, y1), mask)


class Sym:
    """A run of characters in one font; vertical extent from its ink."""

    def __init__(self, text, fnt, left=0.0, right=0.0):
        self.text, self.font = text, fnt
        self.left, self.right = left, right
        bbox = fnt.getbbox(text, anchor="ls")
        self.width = left + fnt.getlength(text) + right
        self.ascent, self.descent = -bbox[1], max(0, bbox[3])

    def draw(self, page, draw, x, base):
        draw.text((x + self.left, base), self.text, font=self.font, fill=INK,
                  anchor="ls")


def var(name):
    # Italic letters lean out to the right; a hair of space keeps them clear.
    return Sym(name, F_MATH_ITALIC, right=1.0)


def num(text):
    return Sym(text, F_MATH)


def rel(text):
    space = MATH_SIZE * 0.28
    return Sym(text, F_MATH, left=space, right=space)


class Row:
    def __init__(self, *items):
        self.items = items
        self.width = sum(i.width for i in items)
        self.ascent = max(i.ascent for i in items)
        self.descent = max(i.descent for i in items)

    def draw(self, page, draw, x, base):
        for item in self.items:
            item.draw(page, draw, x, base)
            x += item.width


class Sup:
    """A base with a raised exponent."""

    def __init__(self, base, exponent):
        self.base = base
        self.exp = Sym(exponent, F_MATH_SUP, left=0.5)
        self.rise = round(MATH_SIZE * 0.42)
        self.width = base.width + self.exp.width + 0.5
        self.ascent = max(base.ascent, self.rise + self.exp.ascent)
        self.descent = base.descent

    def draw(self, page, draw, x, base):
        self.base.draw(page, draw, x, base)
        self.exp.draw(page, draw, x + self.base.width, base - self.rise)


class Frac:
    """Numerator over denominator, the bar on the mathematical axis."""

    GAP = 3
    PAD = 2

    def __init__(self, num, den):
        self.num, self.den = num, den
        self.axis = round(MATH_SIZE * 0.27)
        self.width = max(num.width, den.width) + 2 * self.PAD
        self.num_base = self.axis + self.GAP + num.descent
        self.den_base = den.ascent + self.GAP - self.axis + 1
        self.ascent = self.num_base + num.ascent
        self.descent = self.den_base + den.descent

    def draw(self, page, draw, x, base):
        bar_y = base - self.axis
        draw.rectangle([round(x + 1), bar_y, round(x + self.width - 1), bar_y],
                       fill=INK)
        self.num.draw(page, draw, x + (self.width - self.num.width) / 2,
                      base - self.num_base)
        self.den.draw(page, draw, x + (self.width - self.den.width) / 2,
                      base + self.den_base)


class Sqrt:
    """A radical sign with its overbar spanning the radicand."""

    GAP = 3
    SIGN = 10

    def __init__(self, body):
        self.body = body
        self.width = self.SIGN + body.width + 3
        self.ascent = body.ascent + self.GAP + 1
        self.descent = body.descent + 1

    def draw(self, page, draw, x, base):
        top = base - self.ascent + 0.6
        bottom = base + self.descent - 0.5
        mid = base - (self.ascent - self.descent) * 0.35
        aa_polyline(page, [(x + 0.5, mid + 1.5), (x + 2.5, mid), (x + 5.2, bottom),
                           (x + self.SIGN - 0.5, top), (x + self.width, top)], 1.1)
        self.body.draw(page, draw, x + self.SIGN + 1, base)


class Word:
    def __init__(self, text, fnt):
        self.text, self.font = text, fnt
        self.width = fnt.getlength(text)
        self.ascent, self.descent = fnt.getmetrics()

    def draw(self, page, draw, x, base):
        draw.text((x, base), self.text, font=self.font, fill=INK, anchor="ls")


class Glue:
    def __init__(self, fnt):
        self.width = fnt.getlength(" ")


def words(text, fnt):
    """Tokens of a text: words with glue between, punctuation kept attached."""
    tokens = []
    parts = text.split(" ")
    for k, part in enumerate(parts):
        if part:
            tokens.append(Word(part, fnt))
        if k < len(parts) - 1:
            tokens.append(Glue(fnt))
    return tokens


class Paragraph:
    """Ragged-right text: a narrow column justified shows gaping spaces."""

    def __init__(self, tokens, indent=0, hang=0, label=None, centre=False):
        self.tokens = tokens
        self.indent, self.hang, self.label = indent, hang, label
        self.centre = centre

    def lines(self, width):
        """Greedy line breaking; each line is a list of tokens."""
        lines, line, used = [], [], 0.0
        avail = width - self.hang - self.indent
        for tok in self.tokens:
            if isinstance(tok, Glue):
                if line:
                    line.append(tok)
                    used += tok.width
                continue
            if line and used + tok.width > avail:
                while line and isinstance(line[-1], Glue):
                    used -= line.pop().width
                lines.append(line)
                line, used = [], 0.0
                avail = width - self.hang
            line.append(tok)
            used += tok.width
        while line and isinstance(line[-1], Glue):
            line.pop()
        if line:
            lines.append(line)
        return lines


LINE_ASCENT, LINE_DESCENT = F_BODY.getmetrics()
LINE_GAP = 1  # leading between the lines of a paragraph


def layout_height(blocks, width):
    total = 0
    for kind, block in blocks:
        if kind == "space":
            total += block
            continue
        for line in block.lines(width):
            total += line_extent(line)[2]
    return total


def line_extent(line):
    """Ascent, descent and the advance to the next line."""
    ascent, descent = LINE_ASCENT, LINE_DESCENT
    for tok in line:
        # Formulas get a little air so they do not touch the lines around them.
        pad = 0 if isinstance(tok, (Word, Glue)) else 4
        if not isinstance(tok, Glue):
            ascent = max(ascent, tok.ascent + pad)
            descent = max(descent, tok.descent + pad)
    return ascent, descent, ascent + descent + LINE_GAP


INSTRUCTIONS_TEXT = os.path.join(HERE, "instructions.txt")

# instructions.txt holds the words of the picture; the program reads the same
# file as the picture's text for screen readers. One paragraph a line:
#   "= text"    a centred title
#   "$ formula" a centred formula
#   "N. text"   an item of the numbered list
#   anything else a paragraph, its first line indented unless it opens with
#   a heading;
# a blank line is a wider gap. Inside a paragraph "*heading*", "_italic_"
# and "$formula$". Formulas: letters are variables; digits and π numbers;
# "²" raises what stands before it, "a/b" is a fraction of everything on
# either side up to "=", "√(…)" a root.

SUPERSCRIPTS = {"²": "2", "³": "3"}
NUMBER = "0123456789π"


def formula_items(text):
    """Items of a formula row, split by its relations."""
    sides, side = [], []
    k = 0
    while k < len(text):
        ch = text[k]
        if ch == " ":
            k += 1
        elif ch == "=":
            sides.append(side)
            sides.append(rel("="))
            side = []
            k += 1
        elif ch == "√" and text[k + 1:k + 2] == "(":
            depth, close = 0, k + 1
            while True:
                depth += {"(": 1, ")": -1}.get(text[close], 0)
                if depth == 0:
                    break
                close += 1
            side.append(Sqrt(formula(text[k + 2:close])))
            k = close + 1
        elif ch == "/":
            side.append("/")
            k += 1
        elif ch in SUPERSCRIPTS:
            side[-1] = Sup(side[-1], SUPERSCRIPTS[ch])
            k += 1
        elif ch in NUMBER:
            # A run of digits and π is set as one number, except a character
            # that carries an exponent.
            run = ch
            k += 1
            while k < len(text) and text[k] in NUMBER and text[k + 1:k + 2] not in SUPERSCRIPTS:
                run += text[k]
                k += 1
            side.append(num(run))
        elif ch.isalpha():
            side.append(var(ch))
            k += 1
        else:
            sys.exit(f"instructions: cannot set {ch!r} in the formula {text!r}")
    sides.append(side)
    items = []
    for part in sides:
        if not isinstance(part, list):
            items.append(part)
        elif "/" in part:
            bar = part.index("/")
            items.append(Frac(group(part[:bar]), group(part[bar + 1:])))
        else:
            items.extend(part)
    return items


def group(items):
    return items[0] if len(items) == 1 else Row(*items)


def formula(text):
    set_formula = group(formula_items(text))
    set_formula.source = text
    return set_formula


def drawn_text(block):
    """A paragraph as plain text: its label, words and formulas."""
    parts = [block.label.text + " "] if block.label is not None else []
    for tok in block.tokens:
        if isinstance(tok, Glue):
            parts.append(" ")
        elif isinstance(tok, Word):
            parts.append(tok.text)
        else:
            parts.append(tok.source)
    return "".join(parts)


def inline_tokens(text, body):
    """Tokens of a paragraph with its headings, italics and formulas."""
    tokens = []
    for k, piece in enumerate(re.split(r"(\*[^*]+\*|_[^_]+_|\$[^$]+\$)", text)):
        if k % 2 == 0:
            tokens += words(piece, body)
        elif piece[0] == "*":
            tokens += words(piece[1:-1], F_HEAD)
        elif piece[0] == "_":
            tokens += words(piece[1:-1], F_BODY_ITALIC)
        else:
            tokens.append(formula(piece[1:-1]))
    return tokens


def instruction_blocks():
    body = F_BODY
    indent = 22
    blocks = []
    with open(INSTRUCTIONS_TEXT, encoding="utf-8") as source:
        lines = source.read().splitlines()
    for line in lines:
        item = re.match(r"(\d+\.) (.*)", line)
        if not line:
            blocks.append(("space", "gap"))
        elif line.startswith("= "):
            blocks.append(("para", Paragraph(words(line[2:], F_TITLE), centre=True)))
        elif line.startswith("$ "):
            blocks.append(("para", Paragraph([formula(line[2:])], centre=True)))
        elif item:
            blocks.append(("space", "item"))
            blocks.append(("para", Paragraph(inline_tokens(item.group(2), body), hang=24,
                                             label=Word(item.group(1), body))))
        else:
            heading = line.startswith("*")
            blocks.append(("para", Paragraph(inline_tokens(line, body),
                                             indent=0 if heading else indent)))
    return blocks


def draw_instructions(out_dir=HERE, words_file=False):
    w, h = PAGE_SIZE
    width = w - 2 * PAGE_MARGIN
    blocks = instruction_blocks()

    # Spread the free height over the gaps so that the list ends near the
    # bottom of the page rather than leaving an empty tail.
    weights = {"gap": 3.0, "item": 1.0}
    fixed = layout_height([b for b in blocks if b[0] != "space"], width)
    spare = h - PAGE_MARGIN - PAGE_MARGIN_BOTTOM - fixed
    total_weight = sum(weights[b[1]] for b in blocks if b[0] == "space")
    if spare < total_weight * 2:
        sys.exit(f"instructions: the text does not fit, {spare} px to spare")
    unit = min(spare / total_weight, 5.0)

    page = Image.new("L", (w, h), 255)
    draw = ImageDraw.Draw(page)
    y = float(PAGE_MARGIN)
    for kind, block in blocks:
        if kind == "space":
            y += weights[block] * unit
            continue
        lines = block.lines(width)
        for index, line in enumerate(lines):
            ascent, descent, step = line_extent(line)
            base = round(y + ascent)
            left = PAGE_MARGIN + block.hang + (block.indent if index == 0 else 0)
            avail = width - block.hang - (block.indent if index == 0 else 0)
            if block.centre:
                left += (avail - sum(t.width for t in line)) / 2
            if index == 0 and block.label is not None:
                block.label.draw(page, draw, PAGE_MARGIN + block.hang - 6
                                 - block.label.width, base)
            x = left
            for tok in line:
                if isinstance(tok, Glue):
                    x += tok.width
                else:
                    tok.draw(page, draw, round(x), base)
                    x += tok.width
            y += step
    if y > h - PAGE_MARGIN_BOTTOM + 1:
        sys.exit(f"instructions: the text runs {y - h} px past the page")

    # Sixteen grey levels keep the antialiased text and a small file.
    levels = page.point(lambda v: round(v / 17))
    pal = Image.new("P", (w, h))
    pal.putpalette([c for k in range(16) for c in (k * 17,) * 3])
    pal.putdata(list(levels.getdata()))
    pal.info["version"] = b"89a"
    pal.save(os.path.join(out_dir, "instructions.gif"), "GIF", optimize=False)
    if words_file:
        with open(os.path.join(out_dir, "instructions-drawn.txt"), "w",
                  encoding="utf-8") as drawn:
            for kind, block in blocks:
                if kind == "para":
                    drawn.write(drawn_text(block) + "\n")


# --------------------------------------------------------------------------
# The icon: icon.svg is its only source; both sizes are rasterised from it.


def render_svg(name, size):
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size),
                          os.path.join(HERE, name)], check=True,
                         capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGBA")


def draw_icons():
    big = render_svg("icon.svg", 48)
    big.save(os.path.join(HERE, "icon-48.png"), optimize=False)
    small = render_svg("icon.svg", 32)
    # The window icon is a classic 16-colour one: fifteen colours and one
    # fully transparent entry, the edge pixels either in or out.
    shown = small.getchannel("A").point(lambda a: 255 if a >= 112 else 0)
    colours = small.convert("RGB").quantize(colors=15,
                                            method=Image.Quantize.MEDIANCUT,
                                            dither=Image.Dither.NONE)
    palette = colours.getpalette()[:15 * 3]
    palette += [0] * (15 * 3 - len(palette)) + list(WHITE)
    colours.putpalette(palette)
    colours.paste(15, mask=shown.point(lambda a: 255 - a))
    colours.save(os.path.join(HERE, "icon-32.png"), bits=4, transparency=15,
                 optimize=False)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--instructions":
        draw_instructions(sys.argv[2], words_file=True)
        return
    draw_hook()
    draw_ball()
    draw_shadow()
    draw_logo()
    draw_instructions()
    draw_icons()


if __name__ == "__main__":
    main()
