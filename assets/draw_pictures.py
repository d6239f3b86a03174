#!/usr/bin/python3
"""Draws the pictures of the laboratory window and rasterises the window icon.

Needs Debian's python3 with python3-pil, the Liberation fonts (fonts-liberation2)
and rsvg-convert (librsvg2-bin) for the icon. Every picture is written next to
this script; the same inputs give the same bytes, so the outputs are committed
and only need regenerating after a change here or in icon.svg:

    /usr/bin/python3 assets/draw_pictures.py

The instructions are not a picture: the window sets their words
(instructions.txt) as text.
"""

import io
import math
import os
import subprocess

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
    draw_hook()
    draw_ball()
    draw_shadow()
    draw_logo()
    draw_icons()


if __name__ == "__main__":
    main()
