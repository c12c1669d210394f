"""The game's panels and interface pictures: the score table, the info panel, the
instructions, the heads-up overlay, the hole's points tab, the white cover and the
intros, and the image clips they show (digits, par names, medals, the table's bars,
labels, icons, link buttons, the title, the rolling box and the splash).

Every image clip is drawn twice at one size: frame 1 the standard picture, frame 2 the
same with finer curves and an extra highlight or outline. Image clips are centred on
their origin, except the table's bars (standing on their origin, so that a column grows
upward as its height is set) and the splash (the screen from its top left corner).

The panels are laid out for the phone: the score table and the info panel are placed at
(96, 22) of the design screen and enlarged 1.3 times, so their own pixels from about
(-105, -18) to (850, 520) are on the screen; the instructions stand at the screen's
centre at 1.7 times, about 365 of their pixels either side and 200 up and down. Words
are drawn about 20 of a panel's pixels high or more (26 design units on the screen), in
the movie's embedded fonts, light on the panels' dark blue.

A clip that plays on by itself (no script stops it and the game seldom or never does)
keeps one picture for all its frames, which would otherwise flicker; the cover's logo,
the overlay's sound switch, the info panel's scoring box and the medals' shine are such.
"""

import math

from .shapes import Layer, layers, linear, radial, shade, with_alpha, ellipse_points, rounded_rect_points
from .shapes import symbol, text

REGULAR, BOLD = "Font01", "Font05"
# DejaVu Sans: the line's ascent and the capitals' height, in ems.
ASCENT, CAP_HEIGHT = 0.928, 0.729

INK = "#0b1430"
PANEL = "#15234a"
PANEL_LIGHT = "#22396f"
PANEL_EDGE = "#f3c24a"
WHITE = "#ffffff"
LABEL = "#bcd0f2"
GOLD = "#ffd34d"
CYAN = "#5fdcff"
GREEN = "#3fc26b"
RED = "#ff5a5f"
PINK = "#ff63b4"
BLUE = "#3f8bff"
GREY = "#5e6a86"

# The words of strokes against par, from three under to over.
PAR_NAMES = ("ALBATROSS", "EAGLE", "BIRDIE", "PAR", "BOGEY")
PAR_COLOURS = ("#8d5cff", "#2f7dff", "#25b45a", "#f0b429", "#e8484d")

# Each medal's own colour, medals 1 to 16.
MEDAL_COLOURS = ("#2fbf71", "#1fa7a0", "#e8484d", "#f0b429", "#f0b429", "#ff7a2f", "#3f8bff", "#2f62d8",
                 "#2343a8", "#8d5cff", "#ff63b4", "#e0e6f0", "#f0b429", "#f0b429", "#7b4fe0", "#d6459a")
MEDAL_IMAGES = 13  # medal01bitmap ... medal13bitmap; medals 14 to 16 are drawn in place


def segments(fine):
    return 48 if fine else 20


def estimated_width(words, size, font=BOLD):
    """About how wide `words` are drawn, a little more rather than less."""
    return len(words) * size * (0.74 if font == BOLD else 0.64)


def field_top(cy, size):
    """The top of a text field whose capitals stand centred on `cy`: its first line's
    baseline is 2 pixels and the ascent below its top. The manifest's text fields of
    the panels are placed by it too."""
    return cy - 2 - (ASCENT - CAP_HEIGHT / 2) * size


def caption(words, x, cy, size, colour=WHITE, font=BOLD, width=None, align="center"):
    """`words` whose capitals stand centred on the line `cy`: centred on x, or starting
    (align left) or ending (align right) at x, past the field's 2-pixel gutter."""
    width = int(width or estimated_width(words, size, font) + 12)
    left = {"center": x - width / 2, "left": x - 2, "right": x - width + 2}[align]
    return text(words, left, field_top(cy, size), size, colour, font, width, align)


def shadowed(words, x, cy, size, colour=WHITE, shadow=INK, fine=False, font=BOLD, width=None, align="center"):
    """Words over a drop shadow; the finer picture rings them with a thin outline too."""
    parts = [caption(words, x + size * 0.06, cy + size * 0.07, size, shadow, font, width, align)]
    if fine:
        step = max(0.6, size * 0.035)
        parts += [caption(words, x + dx, cy + dy, size, shadow, font, width, align)
                  for dx, dy in ((-step, 0), (step, 0), (0, -step), (0, step))]
    parts.append(caption(words, x, cy, size, colour, font, width, align))
    return parts


def arc_band(cx, cy, outer, inner, start, sweep, count):
    """The points of a band between two arcs around (cx, cy)."""
    return ellipse_points(cx, cy, outer, outer, count, start, sweep) + \
        list(reversed(ellipse_points(cx, cy, inner, inner, count, start, sweep)))


def star(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    return [(cx + (outer if k % 2 == 0 else inner) * math.cos(turn + math.pi * k / points),
             cy + (outer if k % 2 == 0 else inner) * math.sin(turn + math.pi * k / points))
            for k in range(2 * points)]


def turned(points, angle, about=(0, 0)):
    cos, sin = math.cos(angle), math.sin(angle)
    ax, ay = about
    return [(ax + (x - ax) * cos - (y - ay) * sin, ay + (x - ax) * sin + (y - ay) * cos) for x, y in points]


def glossy(colour, top, bottom):
    """A fill lighter at the top and darker at the bottom, from y `top` to `bottom`."""
    return linear([(0, shade(colour, 1.35)), (0.5, colour), (1, shade(colour, 0.7))], (0, top), (0, bottom))


def plate(x, y, w, h, colour, fine, radius=None, edge=None):
    """A rounded button or plaque face from (x, y), `w` by `h`, with a rim; the finer
    picture adds a highlight along its top."""
    radius = h * 0.3 if radius is None else radius
    face = Layer().contour(rounded_rect_points(x, y, w, h, radius, 8 if fine else 4), glossy(colour, y, y + h),
                           (2.5, edge or shade(colour, 0.55)))
    if not fine:
        return [face]
    shine = Layer().contour(rounded_rect_points(x + 4, y + 3, w - 8, h * 0.32, min(radius, h * 0.16), 8),
                            with_alpha(WHITE, 0.28))
    return [face, shine]


def disc(cx, cy, r, colour, fine, rim=None):
    """A round button face with a rim; the finer picture adds a highlight."""
    face = Layer().circle(cx, cy, r, radial([(0, shade(colour, 1.3)), (0.7, colour), (1, shade(colour, 0.75))],
                                            (cx - r * 0.3, cy - r * 0.35), r * 1.3),
                          (max(1.5, r * 0.1), rim or shade(colour, 0.5)), segments(fine))
    if not fine:
        return [face]
    shine = Layer().ellipse(cx - r * 0.15, cy - r * 0.45, r * 0.55, r * 0.28, with_alpha(WHITE, 0.35), None, 24)
    return [face, shine]


def panel(x, y, w, h):
    """A panel's background: dark blue, lighter at its top, a gold rim and a fainter one
    inside it."""
    back = Layer().rect(x, y, w, h, linear([(0, PANEL_LIGHT), (0.35, PANEL), (1, INK)], (0, y), (0, y + h)),
                        (5, PANEL_EDGE), 26)
    inner = Layer().rect(x + 9, y + 9, w - 18, h - 18, None, (1.5, with_alpha(PANEL_EDGE, 0.45)), 20)
    return [back, inner]


def inset(x, y, w, h, colour=INK, alpha=0.55, radius=12):
    """A darker well inside a panel."""
    return Layer().rect(x, y, w, h, with_alpha(colour, alpha), (1.5, with_alpha(LABEL, 0.35)), radius)


# ----- image clips

def digit(number, fine):
    """A digit about 10 wide and 14 high, centred: the points counter sets digits 10.5 apart."""
    return layers(*shadowed(str(number), 0, 0, 15, WHITE, INK, fine))


def par_name(index, fine):
    """A banner of the word for strokes against par."""
    word, colour = PAR_NAMES[index], PAR_COLOURS[index]
    w, h = 132, 32
    tail = Layer()
    for side in (-1, 1):
        x0 = side * (w / 2 - 6)
        tail.contour([(x0, -h / 2 + 8), (x0 + side * 22, -h / 2 + 8), (x0 + side * 14, 4 + 8),
                      (x0 + side * 22, h / 2 + 8), (x0, h / 2 + 8)], shade(colour, 0.6), (1.5, shade(colour, 0.4)))
    face = plate(-w / 2, -h / 2, w, h, colour, fine, 6)
    size = 20 if len(word) > 6 else 22
    return layers(tail, *face, *shadowed(word, 0, 0, size, WHITE, shade(colour, 0.35), fine))


def medal_face(number, fine):
    """A medal: ribbon tails, a rim and a disc of the medal's colour with its number."""
    colour = MEDAL_COLOURS[number - 1]
    ribbon = Layer()
    for side in (-1, 1):
        ribbon.contour([(side * 4, 8), (side * 18, 10), (side * 22, 34), (side * 14, 29), (side * 8, 35)],
                       shade(colour, 0.75), (1.2, shade(colour, 0.45)))
    rim = Layer().circle(0, 0, 24, linear([(0, "#fff2b0"), (0.5, "#e0a92a"), (1, "#9c6a12")], (0, -24), (0, 24)),
                         (1.5, "#6b4a0c"), segments(fine))
    face = Layer().circle(0, 0, 18.5, radial([(0, shade(colour, 1.4)), (0.75, colour), (1, shade(colour, 0.7))],
                                              (-5, -6), 24), None, segments(fine))
    parts = [ribbon, rim, face]
    if fine:
        parts.append(Layer().contour(star(0, 0, 17, 8, 8), with_alpha(WHITE, 0.16)))
        parts.append(Layer().ellipse(-4, -11, 9, 4, with_alpha(WHITE, 0.4), None, 24))
    dark = number in (12,)  # the silver-white medal takes dark figures
    parts += shadowed(str(number), 0, 0.5, 18 if number < 10 else 16, INK if dark else WHITE,
                      WHITE if dark else shade(colour, 0.35), fine)
    return layers(*parts)


def medal_at_rest(fine):
    """A medal not won yet: a grey disc with an empty star."""
    rim = Layer().circle(0, 0, 24, "#3a4563", (2, "#6d7a99"), segments(fine))
    mark = Layer().contour(star(0, 1, 13, 6), None, (2, "#7d8aa8"))
    return layers(rim, mark)


def medal_picture(number, fine):
    """Medal `number` as its image clip shows it, or drawn in place past the clips."""
    if number <= MEDAL_IMAGES:
        return [symbol("medal%02dbitmap" % number)]
    return medal_face(number, fine)


BAR_COLOURS = {"01": BLUE, "02": PINK}


def bar_body(which, gold, fine):
    """A column's body: 16 wide and 40 high above its origin, shaded as a rod."""
    colour = GOLD if gold else BAR_COLOURS[which]
    body = Layer().rect(-8, -40, 16, 40, linear([(0, shade(colour, 0.6)), (0.35, shade(colour, 1.3)),
                                                  (1, shade(colour, 0.55))], (-8, 0), (8, 0)))
    if not fine:
        return layers(body)
    return layers(body, Layer().rect(-4.5, -40, 2.5, 40, with_alpha(WHITE, 0.35)))


def bar_cap(which, gold, fine):
    """A column's end: a lit ellipse 16 by 7 around its origin."""
    colour = GOLD if gold else BAR_COLOURS[which]
    cap = Layer().ellipse(0, 0, 8, 3.5, radial([(0, shade(colour, 1.6)), (1, shade(colour, 0.9))], (-2, -1), 9),
                          (1, shade(colour, 0.5)) if fine else None, segments(fine))
    return layers(cap)


def label_plate(words, fine, width):
    return layers(*plate(-width / 2, -17, width, 34, PANEL, fine, 10, PANEL_EDGE),
                  *shadowed(words, 0, 0, 20, GOLD, INK, fine))


def info_mark(cx, cy, r, colour=WHITE):
    """The letter i as shapes: a dot over a stem."""
    mark = Layer().circle(cx, cy - r * 0.48, r * 0.16, colour)
    mark.rect(cx - r * 0.13, cy - r * 0.18, r * 0.26, r * 0.72, colour, None, r * 0.05)
    return mark


def note_mark(cx, cy, r, colour=WHITE, fine=False):
    """A musical note: a round head, a stem and a flag."""
    mark = Layer().ellipse(cx - r * 0.18, cy + r * 0.38, r * 0.3, r * 0.22, colour, None, segments(fine))
    mark.rect(cx + r * 0.04, cy - r * 0.55, r * 0.12, r * 0.95, colour)
    mark.contour([(cx + r * 0.1, cy - r * 0.58), (cx + r * 0.5, cy - r * 0.3), (cx + r * 0.45, cy - r * 0.1),
                  (cx + r * 0.14, cy - r * 0.3)], colour)
    return mark


def play_mark(cx, cy, r, colour=WHITE):
    return Layer().contour([(cx - r * 0.35, cy - r * 0.5), (cx + r * 0.55, cy), (cx - r * 0.35, cy + r * 0.5)],
                           colour, (r * 0.08, colour))


def icon(kind, fine):
    if kind == "dash":
        return layers(*disc(0, 0, 12, GREY, fine), Layer().rect(-6.5, -1.6, 13, 3.2, WHITE, None, 1))
    if kind == "info":
        return layers(*disc(0, 0, 12, BLUE, fine, WHITE), info_mark(0, 1, 12))
    if kind == "music":
        return layers(*disc(0, 0, 12, "#8d5cff", fine, WHITE), note_mark(0, 0, 12, WHITE, fine))
    return layers(*disc(0, 0, 22, GREEN, fine, WHITE), play_mark(2, 0, 22))


def ring(radius, width, colour, fine):
    parts = [Layer().circle(0, 0, radius, None, (width, colour), segments(fine) + 16)]
    if fine:
        parts.append(Layer().circle(0, 0, radius + width / 2 - 0.6, None, (1, shade(colour, 1.5)), 64))
    return layers(*parts)


def title_logo(fine):
    """The game's name over a small rainbow."""
    bands = Layer()
    for k, colour in enumerate(("#ff5a5f", "#ffb347", "#ffe04d", "#4fd07a", "#4fb4ff", "#8d5cff")):
        bands.contour(arc_band(150, -16, 28 - 4 * k, 24 - 4 * k, math.pi, math.pi, 24 if fine else 12), colour)
    return layers(bands, *shadowed("Glimmerhop", 0, 4, 44, GOLD, INK, fine, width=330))


def rainbow_man(fine):
    """A small round figure holding a rainbow over its head."""
    bands = Layer()
    for k, colour in enumerate(("#ff5a5f", "#ffe04d", "#4fd07a", "#4fb4ff")):
        bands.contour(arc_band(0, -2, 30 - 4 * k, 26 - 4 * k, math.pi, math.pi, 24 if fine else 12), colour)
    body = Layer().ellipse(0, 20, 13, 12, glossy("#3f8bff", 8, 32), (1.5, "#1d3f80"), segments(fine))
    head = Layer().circle(0, 0, 10, "#ffd9a8", (1.5, "#b07a48"), segments(fine))
    face = Layer().circle(-3.5, -1, 1.4, INK).circle(3.5, -1, 1.4, INK)
    face.polyline(ellipse_points(0, 2, 4, 3, 8, 0.3, math.pi - 0.6), 1.2, INK)
    arms = Layer().polyline([(-11, 16), (-22, 4)], 3, "#1d3f80").polyline([(11, 16), (22, 4)], 3, "#1d3f80")
    parts = [bands, arms, body, head, face]
    if fine:
        parts.append(Layer().ellipse(-3, -5, 4, 2, with_alpha(WHITE, 0.5), None, 16))
    return layers(*parts)


RAINBOW = ("#ff4d4d", "#ff9f3a", "#ffe14d", "#4cd36f", "#3fa8ff", "#7a5cff")


def fat_rainbow(fine):
    """A thick rainbow arch standing on its origin's line, 120 wide."""
    bands = Layer()
    for k, colour in enumerate(RAINBOW):
        outer = 60 - 6 * k
        bands.contour(arc_band(0, 0, outer, outer - 6, math.pi, math.pi, 32 if fine else 16), colour)
    parts = [bands]
    if fine:
        parts.append(Layer().polyline(ellipse_points(0, 0, 57, 57, 32, math.pi, math.pi), 1.2, with_alpha(WHITE, 0.5)))
    return layers(*parts)


def link_button(kind, fine):
    """A plain round link button in a neutral blue-grey: a note, a bird-like t, an f."""
    colour = {"soundtrack": "#56657f", "twitter": "#4f7193", "facebook": "#4c5a86"}[kind]
    parts = disc(0, 0, 20, colour, fine, "#dfe6f2")
    if kind == "soundtrack":
        parts.append(note_mark(0, 0, 20, WHITE, fine))
    elif kind == "twitter":
        wing = Layer().contour([(4, -10), (14, -14), (10, -6)], with_alpha(WHITE, 0.8))
        parts += [wing] + shadowed("t", -1, 1, 28, WHITE, shade(colour, 0.4), fine, width=30)
    else:
        parts += shadowed("f", 1, 1, 30, WHITE, shade(colour, 0.4), fine, width=30)
    return layers(*parts)


def lark(cx, cy, size, colour):
    """A small bird in flight: two swept wings and a body."""
    bird = Layer().contour([(cx - size, cy - size * 0.3), (cx - size * 0.2, cy), (cx, cy - size * 0.1),
                            (cx + size * 0.2, cy), (cx + size, cy - size * 0.3), (cx + size * 0.25, cy + size * 0.25),
                            (cx, cy + size * 0.15), (cx - size * 0.25, cy + size * 0.25)], colour)
    return bird


def maker_button(fine):
    """The maker's web button: its name beside a lark."""
    return layers(*plate(-80, -20, 160, 40, "#2a3b66", fine, 12, "#c9d6ee"), lark(-58, 0, 12, GOLD),
                  *shadowed("MIRELARK", 12, 0, 18, WHITE, INK, fine, width=124))


def rolling_box(step, fine):
    """A box 36 wide, turned step by step through a quarter turn about its lower right
    corner as it rolls to the right."""
    angle = math.radians(9 * step)
    corner = (18, 18)
    outline = turned([(-18, -18), (18, -18), (18, 18), (-18, 18)], angle, corner)
    box = Layer().contour(outline, linear([(0, "#e2b070"), (1, "#a8733a")], outline[0], outline[2]),
                          (2, "#6b451e"))
    tape = Layer().contour(turned([(-4, -18), (4, -18), (4, 18), (-4, 18)], angle, corner), "#c98f4e")
    parts = [box, tape]
    if fine:
        parts.append(Layer().contour(turned([(-14, -14), (-6, -14), (-6, -10), (-14, -10)], angle, corner),
                                     with_alpha(WHITE, 0.35)))
        parts.append(Layer().polyline(turned([(-18, -18), (18, -18)], angle, corner), 1.2, "#f4cf98"))
    return layers(*parts)


def hill(base, amplitude, waves, phase, count):
    """A hill's outline across the splash's 942 pixels and down to its foot."""
    top = [(942 * k / count, base - amplitude * math.sin(math.pi * waves * k / count + phase)) for k in range(count + 1)]
    return top + [(942, 706), (0, 706)]


def splash(fine):
    """The splash: the title over a sky, two hills, and a ball by its flag."""
    count = 48 if fine else 16
    sky = Layer().rect(0, 0, 942, 706, linear([(0, "#3d6fd9"), (0.6, "#8fb8ff"), (1, "#d8e6ff")], (0, 0), (0, 706)))
    back = Layer().contour(hill(520, 40, 1.5, 0.4, count), "#46b562")
    front = Layer().contour(hill(610, 30, 1.0, 2.2, count), "#2f8f49")
    cup = Layer().ellipse(660, 612, 30, 9, "#173b22", None, segments(fine))
    flag = Layer().rect(658, 470, 4, 142, "#f0f0f0").contour([(662, 470), (712, 487), (662, 504)], RED)
    ball = Layer().circle(560, 604, 16, radial([(0, WHITE), (1, "#c8ccd8")], (554, 598), 20), (1.5, "#8a90a0"),
                          segments(fine))
    parts = [sky, back, front, cup, flag, ball]
    if fine:
        parts.append(Layer().ellipse(554, 597, 5, 2.5, with_alpha(WHITE, 0.9), None, 16))
    parts += shadowed("Glimmerhop", 471, 250, 120, GOLD, "#1b2a5c", fine, width=900)
    return layers(*parts)


def image_drawings():
    """The picture of each image clip of the interface, by class, as f(fine)."""
    drawn = {}
    drawn["number00"] = lambda fine: digit(0, fine)
    for n in range(1, 10):
        drawn["Number%02d" % n] = lambda fine, n=n: digit(n, fine)
    for k in range(5):
        drawn["parname%02d" % (k + 1)] = lambda fine, k=k: par_name(k, fine)
    for m in range(1, MEDAL_IMAGES + 1):
        drawn["medal%02dbitmap" % m] = lambda fine, m=m: medal_face(m, fine)
    for which in ("01", "02"):
        for gold in ("", "G"):
            drawn["bar%sa%sbitmap" % (which, gold)] = lambda fine, w=which, g=gold: bar_body(w, g == "G", fine)
            drawn["bar%sb%sbitmap" % (which, gold)] = lambda fine, w=which, g=gold: bar_cap(w, g == "G", fine)
    drawn["scoretext"] = lambda fine: label_plate("SCORE", fine, 110)
    drawn["Strokelabel"] = lambda fine: label_plate("STROKE", fine, 124)
    drawn["icondashbitmap"] = lambda fine: icon("dash", fine)
    drawn["iconinfobitmap"] = lambda fine: icon("info", fine)
    drawn["iconmusicbitmap"] = lambda fine: icon("music", fine)
    drawn["playbitmap"] = lambda fine: icon("play", fine)
    drawn["helpringbitmap"] = lambda fine: ring(22, 5, CYAN, fine)
    drawn["levelringbitmap"] = lambda fine: ring(28, 5, GOLD, fine)
    drawn["Logo2"] = title_logo
    drawn["rainbowman"] = rainbow_man
    drawn["fatrainbowbitmap"] = fat_rainbow
    drawn["GHsoundtrack"] = lambda fine: link_button("soundtrack", fine)
    drawn["GHtwitter"] = lambda fine: link_button("twitter", fine)
    drawn["GHfacebook"] = lambda fine: link_button("facebook", fine)
    drawn["Mirelark1"] = maker_button
    for step in range(10):
        drawn["Boxroll%02d" % step] = lambda fine, s=step: rolling_box(s, fine)
    drawn["splashbitmap"] = splash
    return drawn


IMAGES = image_drawings()


# ----- the score table (Totaltag)

# Its 18 columns, their tiles and the 16 medals across the table.
COLUMN_LEFT, COLUMN_STEP = -60, 48.3
COLUMN_BASE = 188          # the line the columns stand on
TILE_TOP, TILE_SIZE = 196, 44
MEDAL_LEFT, MEDAL_STEP, MEDAL_ROW = -59, 57.7, 279
# The rows of figures: their lines and the columns of labels, figures and words.
FIGURE_ROWS = {"par": 322, "glimmer": 358, "time": 394, "total": 436, "rank": 476}
LABEL_X, FIGURE_RIGHT, WORDS_X = -80, 236, 256
BUTTONS_X = 610


def column_centre(hole):
    return COLUMN_LEFT + COLUMN_STEP * (hole - 0.5)


def score_table_background():
    parts = panel(-100, -14, 947, 532)
    parts.append(inset(-88, 56, 924, 190))           # the columns and their tiles
    parts.append(inset(-88, 252, 924, 54))           # the medals
    parts.append(inset(-88, 304 + 6, 690, 196))      # the figures
    grid = Layer()
    for hole in range(1, 19):
        x = column_centre(hole)
        grid.polyline([(x, 66), (x, COLUMN_BASE)], 1, with_alpha(LABEL, 0.12))
    grid.polyline([(-80, COLUMN_BASE + 0.5), (828, COLUMN_BASE + 0.5)], 2, with_alpha(LABEL, 0.6))
    parts.append(grid)
    parts.append(caption("HOLES", -80, 72, 20, LABEL, align="left"))
    key = Layer().rect(20, 64, 14, 14, BLUE, None, 3).rect(94, 64, 14, 14, PINK, None, 3)
    parts.append(key)
    parts.append(caption("PAR", 40, 71, 18, LABEL, align="left"))
    parts.append(caption("GLIMMER", 114, 71, 18, LABEL, align="left"))
    for row, words in (("par", "PAR"), ("glimmer", "GLIMMER"), ("time", "TIME"), ("total", "TOTAL"),
                       ("rank", "RANK")):
        parts.append(caption(words, LABEL_X, FIGURE_ROWS[row], 20, LABEL, align="left"))
    parts.append(Layer().polyline([(-76, 414), (590, 414)], 1.5, with_alpha(LABEL, 0.4)))
    parts.append(caption("GAMES", BUTTONS_X + 2, 322, 20, LABEL, align="left"))
    return layers(*parts)


def bank_tab_row(selected):
    """The four bank tabs, the one shown lit."""
    tabs = Layer()
    for k in range(4):
        lit = k == selected
        tabs.rect(k * 134, 0, 130, 46, glossy("#3d7bd9" if lit else "#1c2c55", 0, 46),
                  (3 if lit else 1.5, GOLD if lit else "#5a6c96"), 12)
    return layers(tabs)


BANK_WORDS = ("THIS GAME", "LAST GAME", "BEST", "2ND BEST")


def bank_tab(index):
    """A tab's word over a face that lets the row's light show through; the face is its
    hit area."""
    face = Layer().rect(index * 134, 0, 130, 46, with_alpha(WHITE, 0.02), None, 12)
    return layers(face, caption(BANK_WORDS[index], index * 134 + 65, 23, 19, WHITE, width=130))


def restart_button(frame):
    """The play-again button: restart (armed by a tap), play again after a finished
    course, and the confirmation a first tap asks for."""
    words, colour = {1: ("RESTART", "#3170d8"), 2: ("RESTART", "#4a86ea"), 3: ("PLAY AGAIN", "#2aa85a"),
                     4: ("PLAY AGAIN", "#36c06b"), 5: ("TAP AGAIN", "#e07a1f")}[frame]
    return layers(*plate(0, 0, 226, 56, colour, True, 16, WHITE), *shadowed(words, 113, 28, 26, WHITE, INK))


def button_face(w, h, words, colour, size=22, fine=True):
    return layers(*plate(0, 0, w, h, colour, fine, 14, "#dfe6f2"), *shadowed(words, w / 2, h / 2, size, WHITE, INK))


def close_button():
    cross = Layer().polyline([(15, 15), (33, 33)], 5, WHITE).polyline([(33, 15), (15, 33)], 5, WHITE)
    return layers(*disc(24, 24, 23, RED, True, WHITE), cross)


def music_switch(frame):
    """The music switch: ON at the left, OFF at the right, the state shown lit."""
    track = Layer().rect(0, 0, 226, 46, with_alpha(INK, 0.8), (2, "#5a6c96"), 14)
    lit = Layer().rect(3 if frame == 1 else 116, 3, 107, 40, glossy(GREEN if frame == 1 else GREY, 3, 43),
                       (2, WHITE), 12)
    return layers(track, lit)


def music_segment(words, fine):
    """A segment's note and word; the face under them is the button's hit area."""
    cross = None
    if words == "OFF":
        cross = Layer().polyline([(-24, -10), (-8, 10)], 2.5, RED)
    face = Layer().rect(-53, -20, 106, 40, with_alpha(WHITE, 0.02), None, 12)
    return layers(face, note_mark(-16, 0, 20, WHITE, fine), cross, caption(words, 14, 0, 20, WHITE, width=60))


def check_badge(frame):
    """The par check: none yet, under par, on par, over par."""
    if frame == 1:
        return layers(Layer().circle(0, 0, 12, None, (2, GREY)))
    colour = {2: GREEN, 3: GOLD, 4: RED}[frame]
    mark = Layer()
    if frame == 2:
        mark.polyline([(-6, 0), (-2, 5), (7, -6)], 3, WHITE)
    elif frame == 3:
        mark.rect(-6, -1.5, 12, 3, WHITE)
    else:
        mark.polyline([(-5, -5), (5, 5)], 3, WHITE).polyline([(5, -5), (-5, 5)], 3, WHITE)
    return layers(*disc(0, 0, 12, colour, True), mark)


def score_list(frame):
    """The list of scores: lines of a card, lit when chosen."""
    card = Layer().rect(-18, -22, 36, 44, "#f4f6fb" if frame == 1 else "#fff4c4", (2, GOLD if frame == 2 else GREY), 5)
    lines = Layer()
    for k in range(4):
        lines.rect(-11, -13 + 8 * k, 22, 3, "#8a96b2")
    return layers(card, lines)


def baked_digit(frame):
    return [symbol("number00" if frame == 1 else "Number%02d" % (frame - 1))]


# ----- hole tiles (levelselect) and medal selectors (medalselect)

def tile(frame):
    """A hole's tile on the table: locked, the current hole locked, the current hole,
    open; the level picture and the number stand over it."""
    colour, edge, width = {1: ("#262f48", "#4b5675", 2), 2: ("#2a3e62", CYAN, 3.5),
                           3: ("#1f5a7a", CYAN, 3.5), 4: ("#1e4a3a", "#63d98f", 2.5)}[frame]
    face = Layer().rect(0, 0, TILE_SIZE, TILE_SIZE, colour, (width, edge), 6)
    parts = [face]
    if frame in (1, 2):
        lock = Layer().rect(TILE_SIZE - 13, 3, 10, 8, "#9aa6c2", None, 2)
        lock.polyline(ellipse_points(TILE_SIZE - 8, 4, 3.2, 3.2, 8, math.pi, math.pi), 1.6, "#9aa6c2")
        parts.append(lock)
    return layers(*parts)


def level_picture_fitted(hole, manifest, box):
    """The level picture of a hole scaled into `box` (x, y, w, h), its middle on the
    box's middle."""
    from .sheet import bounds_of  # measures the board's picture, drawn by the package
    x, y, w, h = box
    left, top, right, bottom = bounds_of("levelpic%02d" % hole, manifest)
    scale = min(w / max(1e-6, right - left), h / max(1e-6, bottom - top))
    return symbol("levelpic%02d" % hole, x + w / 2 - scale * (left + right) / 2,
                  y + h / 2 - scale * (top + bottom) / 2, scale)


def tile_picture(hole, manifest):
    """The tile's level picture inset in its face, a dark strip under its number."""
    strip = Layer().rect(3, TILE_SIZE - 17, TILE_SIZE - 6, 14, with_alpha(INK, 0.72), None, 4)
    return layers(level_picture_fitted(hole, manifest, (4, 4, TILE_SIZE - 8, TILE_SIZE - 8)), strip)


TILE_BUBBLES = {2: ("TAP AGAIN", GREEN), 3: ("LOCKED", GREY), 4: ("YOU ARE HERE", CYAN), 5: ("PLAY", GREEN)}


def tile_bubble(frame):
    """What a tile says under the finger: a bubble above the tile."""
    if frame not in TILE_BUBBLES:
        return None
    words, colour = TILE_BUBBLES[frame]
    cx = TILE_SIZE / 2
    width = 136 if len(words) < 10 else 176
    size = 19
    shape = Layer().contour(rounded_rect_points(cx - width / 2, -44, width, 34, 10, 4) , glossy(colour, -44, -10),
                            (2, WHITE))
    point = Layer().contour([(cx - 8, -11), (cx + 8, -11), (cx, -1)], shade(colour, 0.8), (2, WHITE))
    return layers(point, shape, caption(words, cx, -27, size, WHITE, width=width))


def medal_bubble():
    """The bubble under a medal that names it and tells how it is won."""
    shape = Layer().contour(rounded_rect_points(-142, 8, 284, 68, 14, 6), "#fdfcf6", (2.5, PANEL_EDGE))
    point = Layer().contour([(-10, 9.5), (10, 9.5), (0, -2)], "#fdfcf6", (2.5, PANEL_EDGE))
    cover = Layer().rect(-9, 8.5, 18, 3, "#fdfcf6")
    return layers(point, shape, cover)


# ----- the info panel (Helptag)

HELP_PAGES = {
    1: ["Glimmerhop is mini golf over eighteen holes.",
        "Sink each hole in as few strokes as you can."],
    2: ["AIM: touch near the ball and drag back.",
        "PUTT: let go. The longer the drag, the harder.",
        "ZOOM: pinch with two fingers.",
        "Watch the moving parts of a hole: time",
        "your stroke to ride them."],
    3: ["GLIMMER: roll through the glimmer on a hole",
        "to collect it and fill the rainbow.",
        "MEDALS: win them for great play; see them",
        "on the score table.",
        "Tap a hole's tile on the table twice to play it."],
}


def help_page(page):
    lines = HELP_PAGES[page]
    parts = [inset(-88, 60, 614, 330)]
    for k, line in enumerate(lines):
        parts.append(caption(line, -70, 100 + 46 * k, 24, WHITE, REGULAR, 590, "left"))
    return layers(*parts)


SCORING_LINES = (("ALBATROSS", "3 under par"), ("EAGLE", "2 under par"), ("BIRDIE", "1 under par"),
                 ("PAR", "on par"), ("BOGEY", "over par"))


def scoring_box():
    """How a hole scores."""
    parts = [Layer().rect(540, 60, 296, 330, with_alpha(INK, 0.75), (1.5, with_alpha(LABEL, 0.4)), 12)]
    parts.append(caption("SCORING", 688, 88, 24, GOLD))
    for k, (name, words) in enumerate(SCORING_LINES):
        parts.append(caption(name, 556, 126 + 36 * k, 20, PAR_COLOURS[k] if k != 3 else GOLD, align="left"))
        parts.append(caption(words, 822, 126 + 36 * k, 20, WHITE, REGULAR, align="right"))
    parts.append(caption("+ glimmer, - 1 a second", 688, 320, 20, LABEL, REGULAR, 290))
    parts.append(caption("10000 on a hole: gold", 688, 356, 20, GOLD, REGULAR, 290))
    return layers(*parts)


LINKS = {"ghfacebook": ("GHfacebook", "FACEBOOK"), "ghtwitter": ("GHtwitter", "TWITTER"),
         "ghbandcamp": ("GHsoundtrack", "SOUNDTRACK"), "ghplovik": (None, "MORE GAMES")}


def link_clip(name):
    """A link: its round button over a face that takes the taps, its word under it."""
    image, words = LINKS[name]
    face = Layer().rect(-70, -30, 140, 84, with_alpha(INK, 0.5), (1.5, with_alpha(LABEL, 0.35)), 12)
    parts = [face]
    if image:
        parts.append(symbol(image, 0, -2))
    else:
        parts += disc(0, -2, 20, "#5a6484", True, "#dfe6f2")
        parts.append(Layer().contour(star(0, -2, 12, 5), WHITE))
    parts.append(caption(words, 0, 36, 18 if len(words) > 8 else 20, WHITE, width=140))
    return layers(*parts)


def info_panel_background():
    parts = panel(-100, -14, 947, 532)
    parts.append(Layer().circle(-56, 22, 20, BLUE, (2, WHITE), 32))
    parts.append(info_mark(-56, 23, 20))
    parts.append(caption("HOW TO PLAY", -26, 22, 32, GOLD, align="left", width=400))
    return layers(*parts)


# ----- the instructions (Instructions and its pages)

INSTRUCTION_PAGES = {
    2: (["Touch near the ball and drag back to aim.", "Let go to putt: drag further to hit harder.",
         "Sink every hole in as few strokes as you can."],
        ["Pinch with two fingers to zoom in and out.", "Tap the i in the corner for help and scores."],
        ("Glimmerhop_fla.instructionscontent1anim_193", 1.7)),
    3: (["Roll through the glimmer on each hole:", "it fills the rainbow and adds points.",
         "Finish under par for bigger scores."],
        ["Win medals for great holes and games.", "Pick any hole you reached on the score table."],
        ("Glimmerhop_fla.instructionscontent2_196", 0.8)),
}


def instruction_page(page):
    """A page of the instructions: lines above the play button, lines under it and a
    small moving example at the left."""
    above, below, (example, scale) = INSTRUCTION_PAGES[min(max(page, 2), 3)]
    parts = [inset(-318, -124, 636, 110, INK, 0.5), inset(-318, 92, 636, 86, INK, 0.5),
             symbol(example, -262, -62, scale)]
    for k, line in enumerate(above):
        parts.append(caption(line, -206, -98 + 33 * k, 21, WHITE, REGULAR, 520, "left"))
    for k, line in enumerate(below):
        parts.append(caption(line, 0, 116 + 34 * k, 21, LABEL, REGULAR, 620))
    return layers(*parts)


def instructions_background():
    parts = panel(-334, -190, 668, 382)
    parts += shadowed("HOW TO PLAY", 0, -154, 32, GOLD, INK, True, width=500)
    return layers(*parts)


def play_button():
    """The instructions' play button, 260 by 86 around the middle of the panel's lower half."""
    return layers(*plate(-130, -6, 260, 86, GREEN, True, 24, WHITE), symbol("playbitmap", -78, 37),
                  *shadowed("PLAY", 22, 37, 44, WHITE, "#145c2e", True, width=190))


def drag_example(frame):
    """A ball, a finger's drag back from it and the aim it makes, over eleven frames."""
    t = min(1, (frame - 1) / 9)
    ball = Layer().circle(0, -14, 9, radial([(0, WHITE), (1, "#c8ccd8")], (-3, -17), 11), (1.2, "#8a90a0"), 24)
    pull = 6 + 26 * t
    line = Layer().polyline([(0, -14), (-pull * 0.6, -14 + pull * 0.8)], 2.5, with_alpha(WHITE, 0.8))
    aim = Layer().contour([(0, -14 - 4), (pull * 0.9, -14 - pull * 1.2 - 4), (4, -14)], with_alpha(GOLD, 0.85))
    finger = Layer().circle(-pull * 0.6, -14 + pull * 0.8, 7, with_alpha("#ffd9a8", 0.95), (1.2, "#b07a48"), 20)
    return layers(aim, line, ball, finger)


def rainbow_example(frame):
    """Glimmer drifting up into the rainbow (the clip's own child), over 50 frames."""
    t = (frame - 1) / 49
    gems = Layer()
    for k in range(3):
        rise = (t * 2 + k / 3) % 1
        cx, cy = -30 + 30 * k, 44 - 50 * rise
        gems.contour([(cx, cy - 6), (cx + 5, cy), (cx, cy + 6), (cx - 5, cy)], with_alpha("#9ff3ff", 1 - 0.7 * rise),
                     (1, WHITE))
    return layers(gems)


def medal_example(frame):
    """A medal that turns toward the viewer and shines."""
    t = (frame - 1) / 49
    turn = abs(math.cos(t * math.pi * 2))
    face = Layer().ellipse(0, 0, 16 * max(0.15, turn), 16, glossy(GOLD, -16, 16), (2, "#9c6a12"), 24)
    return layers(face, Layer().contour(star(0, 0, 7 * max(0.15, turn), 3), WHITE) if turn > 0.3 else None)


def speaker(on, fine=True):
    """A loudspeaker, with sound waves when on, crossed when off."""
    cone = Layer().contour([(-10, -4), (-4, -4), (3, -11), (3, 11), (-4, 4), (-10, 4)], WHITE)
    if on:
        cone.polyline(ellipse_points(3, 0, 7, 7, 8, -0.9, 1.8), 2, WHITE)
        cone.polyline(ellipse_points(3, 0, 12, 12, 10, -0.9, 1.8), 2, WHITE)
        return layers(*disc(0, 0, 18, GREEN, fine, WHITE), cone)
    cross = Layer().polyline([(7, -6), (15, 6)], 2.5, WHITE).polyline([(15, -6), (7, 6)], 2.5, WHITE)
    return layers(*disc(0, 0, 18, GREY, fine, WHITE), cone, cross)


# ----- the cover, the pause screen and the intros

def cover():
    """The white cover of the opening, over the whole screen from the overlay's corner."""
    return layers(Layer().rect(-320, -80, 1400, 860, WHITE))


def maker_logo():
    """The maker's name and lark on the cover."""
    return layers(lark(-150, -6, 34, "#2a3b66"), *shadowed("MIRELARK", 40, 0, 64, "#2a3b66", "#c9d6ee", True, width=440))


def pause_screen():
    veil = Layer().rect(-160, -40, 1262, 786, with_alpha(INK, 0.78))
    return layers(veil, *shadowed("PAUSED", 471, 300, 72, WHITE, INK, True, width=500),
                  symbol("playbitmap", 471, 420, 2))


def intro_card(frame):
    """The publisher's card: a rising sun, then its name, over 116 frames."""
    grow = min(1, frame / 40)
    back = Layer().rect(-160, -40, 1262, 786, "#10162b")
    sun = Layer().contour(arc_band(471, 380, 40 + 80 * grow, 0.01, math.pi, math.pi, 24), "#ffb347")
    parts = [back, sun]
    if frame >= 40:
        parts += shadowed("BRINDLOW", 471, 440, 60, WHITE, "#2a3558", True, width=520)
    return layers(*parts)


def maker_animation(frame):
    """The maker's logo: still on frame 1; from frame 2 its lark flies across and lands."""
    if frame == 1:
        return maker_logo()
    t = (frame - 2) / 100
    parts = shadowed("MIRELARK", 40, 0, 64, "#2a3b66", "#c9d6ee", True, width=440)
    parts.append(lark(-300 + 150 * t * 1.0, -60 * math.sin(math.pi * t) - 6 * (1 - t), 34, "#2a3b66"))
    return layers(*parts)


# ----- the points tab of a hole (Infotab)

def points_tab():
    plaque = Layer().rect(-46, -15, 92, 30, with_alpha(INK, 0.72), (1.5, with_alpha(PANEL_EDGE, 0.9)), 9)
    return layers(plaque)


def gem_slots(frame):
    """Three gem slots, one lit for each collectable taken on the hole."""
    if frame == 1:
        return None
    taken = frame - 2
    gems = Layer()
    for k in range(3):
        cx = -14 + 14 * k
        lit = k < taken
        gems.contour([(cx, -5), (cx + 5, 0), (cx, 5), (cx - 5, 0)], "#7ff0ff" if lit else with_alpha(INK, 0.6),
                     (1, WHITE if lit else GREY))
    return layers(gems)


def glimmer_meter(frame):
    """The collectables' meter: filled to the part of the hole's glimmer not yet counted."""
    fill = (frame - 1) / 100
    meter = Layer().rect(-30, -3, 60, 6, with_alpha(INK, 0.7), (1, WHITE), 3)
    parts = [meter]
    if fill > 0:
        parts.append(Layer().rect(-29, -2, 58 * fill, 4, linear([(0, "#ff63b4"), (1, "#7ff0ff")], (-29, 0), (29, 0)),
                                  None, 2))
    return layers(*parts)


def result_banner_frames():
    """The result banner's frames: the word of the strokes against par, par on frame 20."""
    return {1: [symbol("parname01", 0, 0, 0.6)], 18: [symbol("parname02", 0, 0, 0.6)],
            19: [symbol("parname03", 0, 0, 0.6)], 20: [symbol("parname04", 0, 0, 0.6)],
            21: [symbol("parname05", 0, 0, 0.6)]}


# ----- which clip draws what

def medal_frames(fine):
    """The frames of a medal selector or badge: at rest, then medal m on frame m + 1."""
    drawn = {1: medal_at_rest(fine)}
    for m in range(1, 17):
        drawn[m + 1] = medal_picture(m, fine)
    return drawn


def column_pictures(path):
    """The table's columns: the par column (bar) and the glimmer column riding on it (war)
    are made of the bars' clips, which the manifest places; the sum marker (sar) is a slim
    pale rod. The columns' own clips show nothing of their own."""
    if path.count(".") == 1:
        return {1: None}
    if path.endswith(".collumn"):
        return {1: layers(Layer().rect(-2.5, -36, 5, 36, with_alpha(WHITE, 0.28), None, 2))}
    return {1: None}


def timeline_pictures(path, frames, manifest):
    """The pictures of an interface timeline clip by frame, or None when it is not one."""
    if path == "Totaltag":
        return {1: score_table_background()}
    if path.startswith("Totaltag.") and path.split(".")[1].rstrip("0123456789") in ("bar", "war", "sar"):
        return column_pictures(path)
    fixed = {
        "StandardUI": None,
        "StandardUI.info_btn": layers(*disc(12, 12, 12, BLUE, True, WHITE)),
        "StandardUI.info_btn.mov": [symbol("iconinfobitmap", 12, 12)],
        "StandardUI.fpsfeed": None,
        "Totaltag.mixer": None,
        "Helptag": info_panel_background(),
        "Instructions": instructions_background(),
        "Instructions.playgame": play_button(),
        "Infotab": points_tab(),
        "Infotab.boostup": None,
        "Infotab.glimmerpoints.rainbow": [symbol("fatrainbowbitmap", -38, 3, 0.12)],
        "Whitefade": cover(),
        "Pausescreen": pause_screen(),
        "levelselect.check": None,
        "levelselect.disc": [symbol("playbitmap", 0, 0, 2.6)],
        "medalselect.zone": layers(Layer().circle(0, 0, 27, with_alpha(WHITE, 0.01), None, 24)),
        "medalselect.check": None,
        "medalselect.check.bubble": medal_bubble(),
        "Glimmerhop_fla.instructionscontent2_196.gather": None,
        # These play on and on (no script stops them, and the game stops them seldom or
        # never): each keeps one picture, which would otherwise flicker on the screen.
        "StandardUI.audio": speaker(True),
        "Helptag.scoring": scoring_box(),
        "medalselect.shine": None,
        "Whitefade.website_btn": maker_logo(),
    }
    if path in fixed:
        return {1: fixed[path]}
    by_frame = {
        "Glimmerhop_fla.Audio_185": lambda f: None,
        "Glimmerhop_fla.banks_291": lambda f: bank_tab_row(f - 1),
        "Glimmerhop_fla.Music_323": music_switch,
        "Glimmerhop_fla.Music_323.music1_btn": lambda f: layers(Layer().rect(-53, -20, 106, 40, with_alpha(WHITE, 0.02), None, 12)),
        "Glimmerhop_fla.Music_323.music2_btn": lambda f: layers(Layer().rect(-53, -20, 106, 40, with_alpha(WHITE, 0.02), None, 12)),
        "Glimmerhop_fla.Music_323.music1_btn.mov": lambda f: music_segment("OFF", f == 2),
        "Glimmerhop_fla.Music_323.music2_btn.mov": lambda f: music_segment("ON", f == 2),
        "Glimmerhop_fla.restartbutton_296": restart_button,
        "Glimmerhop_fla.checkpar_289": check_badge,
        "Glimmerhop_fla.scorelist_204": score_list,
        "Glimmerhop_fla.NumberBaked_369": baked_digit,
        "Glimmerhop_fla.pages_192": lambda f: instruction_page(f if f > 1 else 2),
        "Helptag.pages": help_page,
        "levelselect": tile,
        "levelselect.check.bubble": tile_bubble,
        "Infotab.cols": gem_slots,
        "Glimmerhop_fla.instructionscontent1anim_193": drag_example,
    }
    if path in by_frame:
        return changes({frame: by_frame[path](frame) for frame in range(1, frames + 1)})
    stepped = {
        "Intro_Brindlow": (intro_card, 4),
        "Glimmerhop_fla.ML_Logo_330": (maker_animation, 10),
        "Glimmerhop_fla.instructionscontent2_196": (rainbow_example, 7),
        "Glimmerhop_fla.instructionscontent3_201": (medal_example, 5),
        "Infotab.glimmerpoints": (glimmer_meter, 5),
    }
    if path in stepped:
        drawing, step = stepped[path]
        return changes({frame: drawing(frame) for frame in range(1, frames + 1, step)})
    if path in ("medalselect", "Glimmerhop_fla.medalbadge_304"):
        return medal_frames(False)
    if path in LINKS_PATHS:
        return {1: link_clip(path.split(".")[1])}
    if path == "Infotab.boostup.boost":
        return result_banner_frames()
    if path == "levelselect.pic":
        return {hole: tile_picture(hole, manifest) for hole in range(1, frames + 1)}
    if path == "Glimmerhop_fla.levelpic_268":
        return {hole: [level_picture_fitted(hole, manifest, (-40, -30, 80, 60))] for hole in range(1, frames + 1)}
    bars = {"Glimmerhop_fla.bar01a_252": "bar01a", "Glimmerhop_fla.bar01b_249": "bar01b",
            "Glimmerhop_fla.bar02a_259": "bar02a", "Glimmerhop_fla.bar02b_256": "bar02b"}
    if path in bars:
        return {1: [symbol(bars[path] + "bitmap")], 2: [symbol(bars[path] + "Gbitmap")]}
    return None


LINKS_PATHS = {"Helptag." + name for name in LINKS}


def changes(by_frame):
    """Pictures by frame with each frame that shows the picture before it left out: a
    picture stands until the next one given."""
    kept, last = {}, object()
    for frame in sorted(by_frame):
        if by_frame[frame] != last:
            kept[frame] = last = by_frame[frame]
    return kept


def pictures(path, kind, frames, manifest):
    if kind == "image":
        drawing = IMAGES.get(path)
        return None if drawing is None else {1: drawing(False), 2: drawing(True)}
    return timeline_pictures(path, frames, manifest)


def button(path, manifest):
    if path.startswith("Glimmerhop_fla.banks_291.bank"):
        return bank_tab(int(path[-1]))
    buttons = {
        "Totaltag.highscores_btn": lambda: button_face(108, 48, "SCORES", "#7a4fd8", 20),
        "Totaltag.info_btn": lambda: button_face(108, 48, "INFO", BLUE, 20),
        "Totaltag.submit_btn": lambda: button_face(108, 48, "SEND", "#7a4fd8", 20),
        "Totaltag.close_btn": close_button,
        "Helptag.close_btn": close_button,
        "Helptag.scores_btn": lambda: button_face(200, 48, "SCORES", "#7a4fd8", 22),
        "Helptag.website_btn": lambda: layers(Layer().rect(-84, -24, 168, 48, with_alpha(INK, 0.5), None, 14),
                                              symbol("Mirelark1")),
        "Glimmerhop_fla.Audio_185.audio1_btn": lambda: speaker(True),
        "Glimmerhop_fla.Audio_185.audio2_btn": lambda: speaker(False),
    }
    drawing = buttons.get(path)
    return None if drawing is None else drawing()
