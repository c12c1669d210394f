"""The image clips of the course's artwork, each drawn standing on its origin in board
units (see scenery.py): `IMAGES` maps a clip's class to the function that draws it on a
pen, with finer detail when the pen asks for it.
"""

import math

from . import shapes as S
from .pen import across, arc, block, glow, pts, shadow, vertical

IMAGES = {}


def image(name):
    """Registers the drawing of the image clip `name`."""
    def register(draw):
        IMAGES[name] = draw
        return draw
    return register


# -- the balloon ----------------------------------------------------------------------------

BALLOON_RED, BALLOON_GOLD, WICKER = "#d8443a", "#f2c14e", "#a8743f"


def envelope_width(y, radius):
    """Half the width of a full balloon's envelope at `y` below its widest line."""
    if y <= 0:
        return radius * math.sqrt(max(0.0, 1 - (y / radius) ** 2))
    return radius * (1 - 0.7 * (y / (1.15 * radius)) ** 1.3)


def envelope(pen, cy, radius, colours=(BALLOON_RED, BALLOON_GOLD), squash=1.0):
    """A balloon's envelope, widest at `cy`, in gores of alternating colours; `squash`
    below 1 draws it half filled, sagging and wide."""
    ys = [-radius + radius * 2.15 * k / 8 for k in range(9)]

    def side(u):
        return [(u * envelope_width(y, radius) * (2 - squash), cy + y * squash) for y in ys]

    outline = side(-1) + side(1)[::-1]
    pen.layer().smooth(outline, colours[0], pen.edge(colours[0]), corners=(8, 9))
    gores = pen.layer()
    for u in (-0.62, 0.08, 0.62):
        gores.smooth(side(u) + side(min(1.0, u + 0.3))[::-1], colours[1], corners=(8, 9))
    if pen.fine:
        pen.layer().oval(-radius * 0.35, cy - radius * 0.45 * squash, radius * 0.18, radius * 0.3 * squash, "#ffffff55")


def basket(pen, ball=False):
    """The basket standing on the origin, with the ball looking over its rim."""
    if ball:
        ink = pen.layer().circle(0, -9, 3.2, S.radial([(0, "#ffffff"), (1, "#c9ccd6")], (-1, -10), 4))
    ink = pen.layer()
    ink.poly(pts(-5.5, -8, 5.5, -8, 4.5, 0, -4.5, 0), WICKER, pen.edge(WICKER))
    ink.rect(-6.2, -9, 12.4, 1.8, S.shade(WICKER, 0.75), radius=0.8)
    if pen.fine:
        weave = pen.layer()
        for y in (-5.5, -3):
            weave.line(pts(-5, y, 5, y), 0.4, S.shade(WICKER, 0.6))
        for x in (-2.5, 0, 2.5):
            weave.line(pts(x, -7, x * 0.9, -0.5), 0.4, S.shade(WICKER, 0.6))


def balloon(pen, ball):
    """A hot-air balloon standing on the origin: envelope, ropes and basket."""
    shadow(pen, 9)
    envelope(pen, -42, 17)
    ropes = pen.layer()
    for x in (-1, 1):
        ropes.line(pts(x * 5.2, -23.5, x * 5.8, -9), 0.5, "#5a4632")
    basket(pen, ball)
    pen.layer().rect(-3, -25, 6, 2.5, "#6b6b6b", radius=0.8)


image("Balloon")(lambda pen: balloon(pen, True))
image("balloonnoball")(lambda pen: balloon(pen, False))
image("Balloonmask")(lambda pen: basket(pen, False))


# -- the barn and the truck --------------------------------------------------------------

BARN_RED, BARN_TRIM = "#b23a2e", "#f3efe2"


@image("barnback")
def barnback(pen):
    """The barn's walls: a red front with its gable and the dark way in."""
    shadow(pen, 30, 10, 4)
    ink = pen.layer()
    block(ink, -22, 0, 44, 26, 22, BARN_RED, side=S.shade(BARN_RED, 0.7), line=pen.edge(BARN_RED))
    ink.poly(pts(-22, -26, 22, -26, 14, -36, 0, -40, -14, -36), S.shade(BARN_RED, 0.92), pen.edge(BARN_RED))
    inside = pen.layer().rect(-11, -22, 22, 22, "#3b2418")
    inside.rect(-5, -36, 10, 7, "#3b2418")
    hay = pen.layer().smooth(pts(-10, 0, -9, -7, -3, -9, 4, -8, 10, -5, 10, 0), "#e0c060", corners=(0, 5))
    if pen.fine:
        hay.line(pts(-7, -3, -2, -6, 4, -4), 0.4, "#b99a3a")
        trim = pen.layer()
        trim.line(pts(-22, 0, -22, -26, -14, -36, 0, -40, 14, -36, 22, -26, 22, 0), 0.9, BARN_TRIM)
        for x in (-18, -15, 15, 18):
            trim.line(pts(x, -2, x, -24), 0.35, S.shade(BARN_RED, 0.75))


BARN_GABLE = pts(-23.5, -25, -15, -36.5, 0, -41, 15, -36.5, 23.5, -25)


@image("barncover")
def barncover(pen):
    """The barn's roof: four pitches of shingles over the gable, going back."""
    back = (12.1, -8.8)
    ink = pen.layer()
    for k, colour in enumerate(("#4e5057", "#6a6d75", "#7d8089", "#5d5f66")):
        (x0, y0), (x1, y1) = BARN_GABLE[k], BARN_GABLE[k + 1]
        ink.poly([(x0, y0), (x1, y1), (x1 + back[0], y1 + back[1]), (x0 + back[0], y0 + back[1])], colour,
                 pen.edge(colour))
    ink.line(BARN_GABLE, 1.1, "#3d3f45")
    if pen.fine:
        rows = pen.layer()
        for k in range(4):
            (x0, y0), (x1, y1) = BARN_GABLE[k], BARN_GABLE[k + 1]
            for t in (0.33, 0.66):
                rows.line([(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t),
                           (x0 + (x1 - x0) * t + back[0], y0 + (y1 - y0) * t + back[1])], 0.3, "#34363b")


@image("barndoor")
def barndoor(pen):
    """The barn's door, white-trimmed planks crossed by a brace, slid across the way in."""
    wood = "#c24a3a"
    pen.layer().rect(-11.5, -22.5, 23, 22.5, wood, pen.edge(wood))
    brace = pen.layer()
    brace.rect(-11.5, -22.5, 23, 22.5, None, (1.4, BARN_TRIM))
    brace.line(pts(-11, -22, 11, 0), 1.4, BARN_TRIM)
    brace.line(pts(11, -22, -11, 0), 1.4, BARN_TRIM)
    if pen.fine:
        planks = pen.layer()
        for x in (-6, 0, 6):
            planks.line(pts(x, -21.5, x, -1), 0.3, S.shade(wood, 0.7))


TRUCK_BLUE = "#2f6fb5"


def wheel(pen, x, y, r):
    pen.layer().circle(x, y, r, "#26262a")
    pen.layer().circle(x, y, r * 0.5, "#b9bcc4", pen.edge("#b9bcc4", 0.3))


@image("truckbitmap")
def truckbitmap(pen):
    """A farm truck seen from its side and above: the cab in front, the bed behind."""
    shadow(pen, 24, 6)
    ink = pen.layer()
    ink.rect(-21, -9, 40, 4, "#3a3a40")
    block(ink, 6, -8, 14, 14, 8, TRUCK_BLUE, line=pen.edge(TRUCK_BLUE))
    ink.poly(pts(-21, -8, 6, -8, 6, -11, -21, -11), S.shade(TRUCK_BLUE, 0.8))
    glass = pen.layer().poly(pts(13, -20, 19, -20, 19, -14, 11, -14), "#bfe3f2", pen.edge("#bfe3f2", 0.3))
    glass.rect(19.6, -13, 2, 2.2, "#ffe9a0")
    for x in (-14, 12):
        wheel(pen, x, -4, 4.2)
    if pen.fine:
        pen.layer().line(pts(13.5, -19.5, 15.5, -15), 0.5, "#ffffff99")


@image("truckback")
def truckback(pen):
    """The truck's bed: slatted sides around a load of grain."""
    wood = "#b58a55"
    ink = pen.layer()
    block(ink, -21, -11, 26, 7, 8, wood, line=pen.edge(wood))
    pen.layer().smooth(pts(-20, -18, -16, -23, -6, -25, 3, -23, 8, -20, 4, -18), "#e6c35a",
                       pen.edge("#e6c35a", 0.3), corners=(0, 5))
    if pen.fine:
        slats = pen.layer()
        for x in (-15, -9, -3):
            slats.line(pts(x, -11, x, -17.5), 0.4, S.shade(wood, 0.6))


@image("Truckdoor01")
def truckdoor(pen):
    """The cab's door: its window, handle and step."""
    ink = pen.layer().rect(6.5, -20, 9, 12, S.shade(TRUCK_BLUE, 1.1), pen.edge(TRUCK_BLUE), 1)
    ink = pen.layer()
    ink.rect(8, -19, 6, 4.5, "#bfe3f2")
    ink.rect(12, -13, 2.5, 0.9, "#d9dde3")
    ink.rect(7.5, -8, 7, 1.2, "#3a3a40")
    if pen.fine:
        pen.layer().line(pts(8.5, -18.5, 10, -15.5), 0.4, "#ffffff99")


# -- toads, lilies and the lake ---------------------------------------------------------------

TOAD = "#6f8f3a"


def toad_body(pen, colour, puffed=False, leaping=False):
    belly = S.mix(colour, "#f1e6b0", 0.55)
    shadow(pen, 5 if not leaping else 3.5, dx=1)
    lift = -4 if leaping else 0
    ink = pen.layer()
    if leaping:
        leg = S.shade(colour, 0.8)
        ink.line(pts(-3, -5.5, -10, -3, -7, 0.5), 2.2, leg)
        ink.poly(pts(-7.5, 0, -4.5, 1.5, -5, -0.2), leg)
    ink.smooth(pts(-5, 0 + lift, -6, -4 + lift, -3, -8 + lift, 3, -8.5 + lift, 6, -5 + lift, 5, 0 + lift),
               colour, pen.edge(colour), corners=(0, 5))
    legs = pen.layer()
    legs.oval(-4, -1 + lift, 2.6, 1.4, S.shade(colour, 0.85))
    legs.oval(4.2, -0.8 + lift, 1.8, 1, S.shade(colour, 0.85))
    eyes = pen.layer()
    for x in (0.2, 3.6):
        eyes.circle(x, -8.3 + lift, 1.5, "#e8d24a", pen.edge("#e8d24a", 0.3))
    pupils = pen.layer()
    for x in (0.5, 3.9):
        pupils.oval(x, -8.3 + lift, 0.9, 0.5, "#1b1b12")
    if puffed:
        pen.layer().oval(3.4, -3.5, 2.8, 2.4, belly, pen.edge(belly, 0.3))
    else:
        pen.layer().smooth(pts(1, -3 + lift, 4, -4 + lift, 5.5, -2 + lift, 3, -1 + lift), belly)
    if pen.fine:
        spots = pen.layer()
        for x, y in ((-3, -5), (-1, -6.5), (1.5, -5.2)):
            spots.circle(x, y + lift, 0.6, S.shade(colour, 0.7))


image("toad1")(lambda pen: toad_body(pen, TOAD))
image("toad2")(lambda pen: toad_body(pen, "#8a9a3e", puffed=True))
image("toad3")(lambda pen: toad_body(pen, "#5b7d4a", leaping=True))


LILY_PAD = "#4f9a4a"


def lily_pad(pen, rx, colour=LILY_PAD):
    """A floating pad with its notch, seen from above on the water."""
    ry = rx * 0.45
    outline = arc(0, 0, rx, ry, -60, 260, 12) + [(0, 0)]
    pen.layer().smooth(outline, colour, pen.edge(colour), corners=(12,))
    if pen.fine:
        veins = pen.layer()
        for angle in (-20, 40, 100, 160, 220):
            a = math.radians(angle)
            veins.line([(0, 0), (rx * 0.8 * math.cos(a), ry * 0.8 * math.sin(a))], 0.3, S.shade(colour, 0.75))


@image("Lily01")
def lily01(pen):
    """A lily pad with a pink flower open on it."""
    lily_pad(pen, 7)
    petals = pen.layer()
    for k in range(6):
        a = math.radians(k * 60 + 30)
        petals.smooth([(0, -2), (3.2 * math.cos(a) - 0.5, -2.8 + 1.4 * math.sin(a) - 1.2),
                       (3.4 * math.cos(a), -2.2 + 1.6 * math.sin(a))], "#f29ac0")
    middle = pen.layer().smooth(pts(-1.6, -2, -1.2, -4.5, 0, -5.6, 1.2, -4.5, 1.6, -2, 0, -1.4), "#f7c6dc",
                                pen.edge("#f29ac0", 0.3))
    middle.circle(0, -2.6, 0.8, "#f4d34c")


@image("Lily02")
def lily02(pen):
    """A plain lily pad."""
    lily_pad(pen, 6.5, "#5ea64e")
    if pen.fine:
        pen.layer().oval(-2, -0.8, 2, 0.7, "#ffffff30")


LAKE_RX, LAKE_RY = 58, 23


@image("lakebottom")
def lakebottom(pen):
    """The lake's bed: a muddy bowl with stones and weed."""
    pen.layer().oval(0, 0, LAKE_RX + 4, LAKE_RY + 2.5, "#6e8a4a", pen.edge("#6e8a4a"))
    pen.layer().oval(0, 1, LAKE_RX, LAKE_RY, glow([(0, "#5a4a36"), (0.7, "#7a6446"), (1, "#8f7a55")], 0, 1,
                                                     LAKE_RX, LAKE_RY))
    stones = pen.layer()
    for x, y, r in ((-30, 8, 3), (-24, 10, 2), (18, -9, 2.5), (35, 6, 3.4), (5, 14, 2)):
        stones.oval(x, y, r, r * 0.6, "#9c9486", pen.edge("#9c9486", 0.3))
    weed = pen.layer()
    for x in (-40, -10, 26, 44):
        weed.curve(pts(x, 6, x - 2, 0, x + 1, -5), 0.9, "#3f6b3a")


@image("laketop")
def laketop(pen):
    """The lake's water: a clear sheet of blue with its glints."""
    pen.layer().oval(0, 1, LAKE_RX, LAKE_RY, glow([(0, "#3b8fc455"), (0.75, "#4aa3d0aa"), (1, "#8fd0eecc")],
                                                   0, 1, LAKE_RX, LAKE_RY), pen.edge("#4aa3d0", 0.6))
    glints = pen.layer()
    for x, y, w in ((-20, -8, 12), (10, 6, 16), (28, -4, 8)):
        glints.oval(x, y, w, 1.1, "#e6f6ffaa")
    if pen.fine:
        pen.layer().oval(0, 1, LAKE_RX * 0.8, LAKE_RY * 0.75, None, (0.4, "#e6f6ff66"))



# -- the clockwork tortoise -------------------------------------------------------------------
# Its parts, drawn where they sit in the whole tortoise (facing right, about 46 units long):
# chassis plates and legs, the axle rod, the four plates of its shell, the rim ring, the gear
# ring, the top plate and winding key, the collar rings, the screws, the head and the tail.

STEEL, BRASS, SHELL_GREEN, SHELL_BROWN = "#8d97a3", "#c9a13f", "#6f8a3c", "#8a6a3a"


def tortoise_leg(pen, x, colour):
    ink = pen.layer()
    ink.smooth(pts(x - 3.5, -6, x - 4, -1, x - 4.2, 0.4, x + 4.2, 0.4, x + 4, -1, x + 3.5, -6), colour,
               pen.edge(colour), corners=(2, 3))
    if pen.fine:
        for y in (-3.5, -1.5):
            ink.line(pts(x - 3.6, y, x + 3.6, y), 0.3, S.shade(colour, 0.7))
        for k in (-2.5, 0, 2.5):
            pen.layer().oval(x + k, 0.2, 0.8, 0.5, "#e8e2cf")


@image("T_chasis1")
def t_chasis1(pen):
    """The base plate under the shell: a riveted oval of steel."""
    shadow(pen, 24, 6)
    pen.layer().oval(0, -5, 21, 5.5, STEEL, pen.edge(STEEL))
    rivets = pen.layer()
    for k in range(8):
        a = math.radians(k * 45 + 22)
        rivets.circle(17.5 * math.cos(a), -5 + 4.4 * math.sin(a), 0.8, S.shade(STEEL, 0.7))


image("T_chasis2")(lambda pen: (tortoise_leg(pen, 9, "#7d8f55"), tortoise_leg(pen, 15, "#728450")))
image("T_chasis3")(lambda pen: (tortoise_leg(pen, -15, "#728450"), tortoise_leg(pen, -9, "#7d8f55")))


@image("T_rod")
def t_rod(pen):
    """The axle rod that runs under the shell, its ends showing."""
    ink = pen.layer().rect(-23, -8, 46, 2.4, across([(0, "#8a6d25"), (0.5, "#e6c766"), (1, "#8a6d25")], -23, 23),
                           pen.edge(BRASS, 0.3), 1.2)
    for x in (-23, 23):
        ink.circle(x, -6.8, 1.6, BRASS)


@image("T_head")
def t_head(pen):
    """The head on its neck, looking ahead, one eye and a smile."""
    skin = "#86a04e"
    pen.layer().smooth(pts(14, -10, 20, -14, 25, -19, 30, -19, 33, -16, 32, -12, 27, -11, 22, -8), skin,
                       pen.edge(skin))
    face = pen.layer()
    face.circle(28.5, -16.3, 1.7, "#ffffff")
    face.circle(29, -16.2, 0.9, "#1b1b12")
    face.curve(pts(29, -12.8, 31, -12.4, 32.3, -13.8), 0.4, "#3c4a22")
    if pen.fine:
        pen.layer().oval(26, -18, 2.2, 0.9, "#ffffff55")


@image("T_tail")
def t_tail(pen):
    """A short pointed tail."""
    pen.layer().smooth(pts(-17, -9, -23, -7, -27, -5.5, -21, -5, -16, -6), "#7d8f55", pen.edge("#7d8f55"),
                       corners=(2,))


def shell_plate(pen, left, right, colour):
    """One of the four plates of the domed shell, between the x of `left` and `right`."""
    top = lambda x: -8 - 20 * math.sqrt(max(0.0, 1 - (x / 20) ** 2))
    xs = [left + (right - left) * k / 6 for k in range(7)]
    outline = [(x, top(x)) for x in xs] + [(right, -8), (left, -8)]
    pen.layer().poly(outline, S.mix(colour, "#ffffff", 0.12), pen.edge(colour))
    middle = (left + right) / 2
    centre = sum(y for _, y in outline) / len(outline)
    pen.layer().smooth([(middle + (x - middle) * 0.6, centre + (y - centre) * 0.6) for x, y in outline], colour)
    if pen.fine:
        pen.layer().line([(middle, top(middle) + 2), (middle, top(middle) + 5)], 0.4, "#ffffff66")


image("T_shell1")(lambda pen: shell_plate(pen, -20, -10, SHELL_BROWN))
image("T_shell2")(lambda pen: shell_plate(pen, -10, 0, SHELL_GREEN))
image("T_shell3")(lambda pen: shell_plate(pen, 0, 10, SHELL_BROWN))
image("T_shell4")(lambda pen: shell_plate(pen, 10, 20, SHELL_GREEN))


def ring(pen, cx, cy, rx, ry, colour, thickness):
    pen.layer().oval(cx, cy, rx, ry, None, (thickness, colour))
    if pen.fine:
        pen.layer().oval(cx, cy - thickness * 0.2, rx, ry, None, (thickness * 0.3, S.shade(colour, 1.4)))


image("T_ring1")(lambda pen: ring(pen, 0, -8, 20.5, 3.6, BRASS, 1.3))
image("T_ring2")(lambda pen: ring(pen, 18, -11, 1.6, 3.4, BRASS, 1.2))
image("T_ring3")(lambda pen: ring(pen, -17, -7.5, 1.2, 2.4, BRASS, 1))


@image("T_inring1")
def t_inring1(pen):
    """The gear ring turning on the shell's side: teeth round a hub."""
    teeth = []
    for k in range(24):
        a = math.radians(k * 15)
        r = 5.2 if k % 2 else 4.2
        teeth.append((-4 + r * math.cos(a), -16 + r * math.sin(a)))
    pen.layer().poly(teeth, BRASS, pen.edge(BRASS, 0.3))
    hub = pen.layer().circle(-4, -16, 2.4, S.shade(BRASS, 0.7))
    hub.circle(-4, -16, 0.9, "#3a3020")


@image("T_top1")
def t_top1(pen):
    """The top plate of the shell: a six-sided boss."""
    plate = [(4.5 * math.cos(math.radians(k * 60)), -27.5 + 2 * math.sin(math.radians(k * 60))) for k in range(6)]
    pen.layer().poly([(x, y) for x, y in plate], "#55702f", pen.edge("#55702f"))
    pen.layer().poly([(x * 0.55, -27.5 + (y + 27.5) * 0.55) for x, y in plate], "#7f9e48")


@image("T_top2")
def t_top2(pen):
    """The winding key standing on top of the shell."""
    ink = pen.layer()
    ink.rect(-0.8, -34, 1.6, 6.5, BRASS)
    ink.smooth(pts(0, -34, -5, -36, -6.5, -39, -4, -40.5, 0, -37.5), BRASS, pen.edge(BRASS, 0.3))
    ink.smooth(pts(0, -34, 5, -36, 6.5, -39, 4, -40.5, 0, -37.5), S.shade(BRASS, 0.85), pen.edge(BRASS, 0.3))
    if pen.fine:
        pen.layer().circle(0, -34.5, 0.8, S.shade(BRASS, 1.4))


def screw(pen, x, y, r):
    pen.layer().circle(x, y, r, S.radial([(0, "#e3e6ea"), (1, "#6d7480")], (x - r * 0.3, y - r * 0.3), r * 1.2),
                       pen.edge(STEEL, 0.25))
    pen.layer().line([(x - r * 0.7, y + r * 0.3), (x + r * 0.7, y - r * 0.3)], r * 0.35, "#3a3f47")


image("T_screw1")(lambda pen: screw(pen, -12, -9, 1.5))
image("T_screw2")(lambda pen: screw(pen, 12, -9, 1.5))
image("T_screw3")(lambda pen: screw(pen, 4, -20, 1.2))

TORTOISE_PARTS = ("T_chasis3", "T_tail", "T_ring3", "T_chasis1", "T_rod", "T_chasis2", "T_head", "T_ring2",
                  "T_shell1", "T_shell2", "T_shell3", "T_shell4", "T_ring1", "T_inring1", "T_top1", "T_top2",
                  "T_screw1", "T_screw2", "T_screw3")


@image("tortoisebitmap")
def tortoisebitmap(pen):
    """The whole clockwork tortoise: its parts placed back to front, and in the finer
    picture the shine of its polished shell."""
    for name in TORTOISE_PARTS:
        pen.symbol(name)
    if pen.fine:
        pen.layer().curve(pts(-14, -20, -6, -26, 4, -27), 1.2, "#ffffff66")


@image("brokenshellbitmap")
def brokenshellbitmap(pen):
    """The shell broken in two, the halves tipped apart and a gear fallen out."""
    shadow(pen, 26, 6)
    for dx, tilt, colour in ((-9, -1, SHELL_BROWN), (9, 1, SHELL_GREEN)):
        crack = [(0, -28), (-2, -23), (1, -18), (-1.5, -13), (0.5, -8)]
        if tilt < 0:
            outline = arc(0, -8, 20, 20, 180, 270, 6) + crack + [(-20, -8)]
        else:
            outline = [(x, y) for x, y in crack][::-1] + arc(0, -8, 20, 20, 270, 360, 6) + [(0.5, -8)]
        turned = [(dx + x + tilt * (y + 8) * 0.15, y + 6 - tilt * x * 0.12) for x, y in outline]
        pen.layer().poly(turned, colour, pen.edge(colour))
    gear = pen.at(2, 8, 0.8)
    t_inring1(gear)



# -- the whale and the fish -----------------------------------------------------------------

WHALE, WHALE_BELLY, WATER, FOAM = "#3d5f8c", "#c9d6e3", "#3f9fd0", "#eef8ff"


@image("whalebitmap")
def whalebitmap(pen):
    """A whale surfacing, head to the right, its tail up behind."""
    shadow(pen, 30, 7, colour="#1d4f7a44")
    body = pts(-26, -6, -20, -13, -4, -19, 14, -19, 26, -14, 30, -7, 26, -2, 10, 0, -10, -1, -22, -3)
    pen.layer().smooth(body, WHALE, pen.edge(WHALE))
    tail = pen.layer()
    tail.smooth(pts(-22, -5, -30, -12, -37, -20, -34, -12, -40, -10, -31, -8), WHALE, pen.edge(WHALE),
                corners=(2, 4))
    pen.layer().smooth(pts(-6, -2, 8, -3, 24, -4, 27, -3, 12, 0, -4, 0), WHALE_BELLY)
    face = pen.layer()
    face.circle(20, -10, 1.3, "#10202f")
    face.curve(pts(29, -6, 24, -4.5, 17, -5), 0.5, "#243a55")
    face.smooth(pts(2, -6, 8, -4, 10, -1, 4, -3), S.shade(WHALE, 0.8))
    if pen.fine:
        pen.layer().curve(pts(-10, -16, 4, -19, 16, -17), 0.8, "#ffffff44")


@image("whaleflume")
def whaleflume(pen):
    """The whale's spout: a plume of spray rising from its blowhole and falling apart."""
    spray = pen.layer()
    spray.smooth(pts(-1, 0, -2, -10, -9, -20, -12, -27, -4, -24, 0, -30, 4, -24, 12, -27, 9, -20, 2, -10, 1, 0),
                 "#d8efffcc", pen.edge("#9fd0ee", 0.4), corners=(0, 10))
    drops = pen.layer()
    for x, y, r in ((-13, -22, 1.2), (13, -22, 1.2), (-9, -15, 0.9), (9, -15, 0.9), (0, -32, 1)):
        drops.circle(x, y, r, "#e6f6ff")


@image("whalematte")
def whalematte(pen):
    """The whale's back above the water line, with the water lapping round it."""
    pen.layer().oval(0, 0, 30, 6, S.with_alpha(WATER, 0.6))
    pen.layer().smooth(pts(-26, 0, -18, -7, 0, -11, 18, -9, 28, -3, 24, 0), WHALE, pen.edge(WHALE),
                       corners=(0, 5))
    pen.layer().oval(0, 0.5, 26, 2.2, FOAM)


@image("whaleripple")
def whaleripple(pen):
    """Rings of ripples spreading over the water."""
    ink = pen.layer()
    for k, alpha in ((1, 0.9), (2, 0.6), (3, 0.35)):
        ink.oval(0, 0, 10 * k, 4 * k, None, (0.9, S.with_alpha(FOAM, alpha)))
    if pen.fine:
        pen.layer().oval(0, 0, 5, 2, S.with_alpha(FOAM, 0.5))


@image("whalesplash")
def whalesplash(pen):
    """A splash: a crown of water thrown up and drops flying."""
    pen.layer().oval(0, 0, 22, 6, S.with_alpha(FOAM, 0.7))
    crown = pen.layer()
    crown.smooth(pts(-18, 0, -20, -12, -14, -6, -10, -20, -5, -8, 0, -24, 5, -8, 10, -20, 14, -6, 20, -12, 18, 0),
                 "#cfeaffdd", pen.edge("#8cc6ea", 0.4), corners=(0, 1, 3, 5, 7, 9, 10))
    drops = pen.layer()
    for x, y in ((-24, -18), (-15, -28), (-4, -32), (8, -30), (18, -26), (25, -16)):
        drops.smooth(pts(x, y - 2, x + 1.2, y + 0.6, x - 1.2, y + 0.6), "#e6f6ff")


def fish_body(pen, colour, stripe):
    """A fish facing right without its tail, which is a clip of its own."""
    pen.layer().smooth(pts(-5, 0, -3, -3.2, 2, -3.6, 6, -1.5, 6.5, 0, 6, 1.2, 2, 2.6, -3, 2.2), colour,
                       pen.edge(colour))
    ink = pen.layer()
    ink.smooth(pts(-1, -3.3, 1, -5.5, 3, -3.4), S.shade(colour, 0.8))
    ink.smooth(pts(-2, -2.6, 0, -3.2, 0.5, 1.8, -1.5, 2), stripe)
    eye = pen.layer().circle(4, -0.8, 0.9, "#ffffff")
    eye.circle(4.2, -0.8, 0.45, "#111111")
    if pen.fine:
        pen.layer().curve(pts(-2, -2.2, 2, -3, 5, -1.6), 0.35, "#ffffff77")


def fish_tail(pen, colour):
    pen.layer().smooth(pts(-4.5, 0, -8.5, -4, -7.5, 0, -8.5, 4), S.shade(colour, 0.9), pen.edge(colour),
                       corners=(0, 1, 3))
    if pen.fine:
        ink = pen.layer()
        for y in (-2, 0, 2):
            ink.line([(-5, 0), (-7.8, y * 1.2)], 0.25, S.shade(colour, 0.65))


FISH_BLUE, FISH_ORANGE = "#3a7bd5", "#f08a24"
image("fishbluebitmap")(lambda pen: fish_body(pen, FISH_BLUE, "#cfe3ff"))
image("fishorangebitmap")(lambda pen: fish_body(pen, FISH_ORANGE, "#fff3e0"))
image("fishtailbluebitmap")(lambda pen: fish_tail(pen, FISH_BLUE))
image("fishtailorangebitmap")(lambda pen: fish_tail(pen, FISH_ORANGE))


# -- the temple and its stone heads ---------------------------------------------------------

TEMPLE_STONE, TEMPLE_DARK = "#b9a47a", "#8c7650"


@image("Aztec")
def aztec(pen):
    """A stepped temple: four terraces, a stair up the front and a shrine on top."""
    shadow(pen, 46, 15)
    ink = pen.layer()
    for k in range(4):
        w, h = 80 - 16 * k, 9
        block(ink, -w / 2, -h * k, w, h, 30 - 6 * k, S.mix(TEMPLE_STONE, TEMPLE_DARK, k * 0.12),
              line=pen.edge(TEMPLE_STONE))
    stair = pen.layer()
    stair.poly(pts(-7, 0, 7, 0, 5, -36, -5, -36), "#d4c196", pen.edge(TEMPLE_STONE))
    for k in range(1, 12):
        y = -3 * k
        stair.line([(-7 + k * 0.17, y), (7 - k * 0.17, y)], 0.4, TEMPLE_DARK)
    shrine = pen.layer()
    block(shrine, -9, -36, 18, 11, 10, "#a8553c", line=pen.edge("#a8553c"))
    pen.layer().rect(-3, -44, 6, 8, "#3a2416", radius=1.5)
    if pen.fine:
        frieze = pen.layer()
        for k in range(4):
            w = 80 - 16 * k
            frieze.line([(-w / 2 + 2, -9 * k - 6), (-9, -9 * k - 6)], 0.5, TEMPLE_DARK)
            frieze.line([(9, -9 * k - 6), (w / 2 - 2, -9 * k - 6)], 0.5, TEMPLE_DARK)


def stone_head(pen, stone, crest, wide):
    """A great carved head of stone: brow, eyes, broad nose and mouth."""
    shadow(pen, 17 * wide, 6)
    w = 14 * wide
    pen.layer().smooth(pts(-w, 0, -w - 1, -18, -w + 2, -30, 0, -34, w - 2, -30, w + 1, -18, w, 0), stone,
                       pen.edge(stone), corners=(0, 6))
    face = pen.layer()
    face.rect(-w + 2, -25, 2 * w - 4, 3, S.shade(stone, 0.8), radius=1)
    for x in (-5.5 * wide, 5.5 * wide):
        face.oval(x, -19, 3.2, 1.9, "#f2eee0", pen.edge(stone, 0.3))
    face.smooth(pts(-3, -10, -1.5, -19, 1.5, -19, 3, -10, 0, -9), S.shade(stone, 0.85), corners=(0, 3))
    face.smooth(pts(-6, -5, 0, -6.5, 6, -5, 0, -2.5), "#5a3a2a")
    pupils = pen.layer()
    for x in (-5.5 * wide, 5.5 * wide):
        pupils.circle(x, -19, 1.1, "#1a1a1a")
    if crest:
        band = pen.layer()
        band.poly(pts(-w - 2, -27, w + 2, -27, w, -35, -w, -35), crest, pen.edge(crest))
        for k in range(-2, 3):
            band.smooth([(k * 4.5 - 1.8, -35), (k * 5.5, -44), (k * 4.5 + 1.8, -35)], S.shade(crest, 1.3),
                        corners=(0, 2))
    if pen.fine:
        pen.layer().curve(pts(-w + 1, -8, -w + 2, -20, -w + 5, -29), 0.7, "#ffffff33")


image("Aztec_head")(lambda pen: stone_head(pen, "#8f9a8a", None, 1.0))
image("Aztec_head2")(lambda pen: stone_head(pen, "#b07a55", "#2f8f7f", 0.85))


# -- the ski run ----------------------------------------------------------------------------

SNOW, SNOW_SHADE, PINE = "#f7fbff", "#c9dbea", "#2f6b4a"


def pine(ink, x, y, size, colour=PINE, snow=None):
    ink.rect(x - size * 0.08, y - size * 0.25, size * 0.16, size * 0.25, "#6b4a2b")
    for k in range(3):
        w, top = size * (0.42 - 0.1 * k), y - size * (0.2 + 0.27 * k)
        ink.poly([(x - w, top), (x + w, top), (x, top - size * 0.42)], colour)
        if snow:
            ink.poly([(x - w * 0.35, top - size * 0.26), (x + w * 0.35, top - size * 0.26), (x, top - size * 0.42)],
                     snow)


def chair(ink, x, y, colour):
    ink.line([(x, y), (x, y + 4)], 0.4, "#333333")
    ink.rect(x - 2, y + 4, 4, 2.4, colour, radius=0.6)


@image("Skilift")
def skilift(pen):
    """A chair lift: two pylons, the cable slung between them and chairs on it."""
    pylon = "#7c8794"
    ink = pen.layer()
    for x, y, h in ((-24, 8, 22), (20, -10, 26)):
        ink.poly([(x - 1.2, y), (x + 1.2, y), (x + 0.6, y - h), (x - 0.6, y - h)], pylon, pen.edge(pylon, 0.3))
        ink.rect(x - 4, y - h - 1, 8, 1.6, pylon)
    cable = pen.layer()
    for side in (-3.5, 3.5):
        cable.curve([(-24 + side, -14.5), (-2 + side, -21), (20 + side, -36.5)], 0.4, "#3a3a3a")
    chairs = pen.layer()
    for t, colour in ((0.25, "#d9483b"), (0.55, "#3b7dd9"), (0.82, "#e8b83a")):
        x = -24 + 44 * t
        y = -14.5 * (1 - t) ** 2 - 2 * 21 * t * (1 - t) - 36.5 * t * t
        chair(chairs, x + 3.5, y, colour)
    if pen.fine:
        pen.layer().line(pts(-25, -13, -23, -13), 0.4, "#ffffff")


@image("skilift_matte")
def skilift_matte(pen):
    """The lift's station at the foot of the run: a timber hut with a snowy roof and the bullwheel."""
    shadow(pen, 15, 5)
    ink = pen.layer()
    block(ink, -11, 0, 22, 12, 10, "#8b5a3c", line=pen.edge("#8b5a3c"))
    ink.poly(pts(-13, -12, 13, -12, 18.5, -16, -7.5, -16), SNOW, pen.edge(SNOW_SHADE))
    win = pen.layer()
    win.rect(-8, -9, 6, 5, "#ffe9a8")
    win.rect(2, -9, 6, 5, "#ffe9a8")
    wheel_ = pen.layer().oval(4, -19, 6, 2.2, None, (1, "#5c6670"))
    if pen.fine:
        wheel_.line(pts(-8, -6.5, -2, -6.5), 0.3, "#8b5a3c")


@image("skislopedetails")
def skislopedetails(pen):
    """What stands on the slope: slalom flags, ski tracks and snowy pines."""
    tracks = pen.layer()
    for k in (-1, 1):
        tracks.curve([(k * 2 - 20, 10), (k * 2 - 2, -4), (k * 2 + 10, -12), (k * 2 + 4, -24)], 0.5, SNOW_SHADE)
    flags = pen.layer()
    for x, y, colour in ((-14, 4, "#e0342c"), (2, -6, "#2c62e0"), (8, -18, "#e0342c")):
        flags.line([(x, y), (x, y - 8)], 0.5, "#333333")
        flags.poly([(x, y - 8), (x + 4, y - 6.5), (x, y - 5)], colour)
    trees = pen.layer()
    for x, y, size in ((-30, 8, 14), (-36, 0, 11), (24, 6, 15), (30, -6, 12)):
        pine(trees, x, y, size, snow=SNOW)
    if pen.fine:
        pen.layer().oval(-20, 10, 3, 1, "#ffffff")


# -- rockets --------------------------------------------------------------------------------


def rocket(pen, height, body, trim, windows):
    """A rocket standing on its fins: a pointed body, its fins and round windows."""
    w = height * 0.14
    shadow(pen, w * 1.8, w * 0.6)
    fins = pen.layer()
    for k in (-1, 1):
        fins.poly([(k * w * 0.8, -height * 0.32), (k * w * 2, -height * 0.05), (k * w * 2, 0.5),
                   (k * w * 0.9, -height * 0.1)], trim, pen.edge(trim))
    outline = [(-w, -height * 0.08), (-w * 1.05, -height * 0.45), (-w * 0.75, -height * 0.72), (0, -height),
               (w * 0.75, -height * 0.72), (w * 1.05, -height * 0.45), (w, -height * 0.08), (0, -height * 0.04)]
    pen.layer().smooth(outline, across([(0, S.shade(body, 0.7)), (0.4, body), (1, S.shade(body, 0.6))], -w, w),
                       pen.edge(body), corners=(0, 3, 6))
    nose = pen.layer().smooth([(-w * 0.62, -height * 0.78), (-w * 0.3, -height * 0.92), (0, -height),
                               (w * 0.3, -height * 0.92), (w * 0.62, -height * 0.78)], trim, corners=(0, 2, 4))
    nose.poly([(-w * 0.9, -height * 0.1), (w * 0.9, -height * 0.1), (w * 0.6, 0), (-w * 0.6, 0)], S.shade(trim, 0.7))
    glass = pen.layer()
    for k in range(windows):
        glass.circle(0, -height * (0.62 - 0.16 * k), w * 0.38, "#9fd8f5", (w * 0.12, "#d9dde2"))
    if pen.fine:
        pen.layer().curve([(-w * 0.55, -height * 0.2), (-w * 0.7, -height * 0.5), (-w * 0.35, -height * 0.8)],
                          w * 0.18, "#ffffff66")


image("bigrocketbitmap")(lambda pen: rocket(pen, 70, "#eef1f5", "#d6332a", 1))
image("Rocketship")(lambda pen: rocket(pen, 40, "#c3cbd6", "#2f5fb0", 3))


# -- mattes: the shapes they cover ----------------------------------------------------------


@image("colmatt03")
def colmatt03(pen):
    """A fluted stone column with its base and capital."""
    stone = "#e5dccb"
    shadow(pen, 8, 3)
    ink = pen.layer()
    ink.rect(-6, -3, 12, 3, S.shade(stone, 0.85))
    ink.rect(-4.2, -38, 8.4, 35, across([(0, S.shade(stone, 0.75)), (0.35, stone), (1, S.shade(stone, 0.7))],
                                        -4.2, 4.2), pen.edge(stone))
    ink.poly(pts(-6.5, -38, 6.5, -38, 5, -41, -5, -41), S.shade(stone, 0.9), pen.edge(stone))
    ink.rect(-7, -43.5, 14, 2.5, stone, pen.edge(stone))
    flutes = pen.layer()
    for x in (-2.4, 0, 2.4):
        flutes.line([(x, -36), (x, -5)], 0.45, S.shade(stone, 0.7))


def dome(pen, radius, fill, rim, lantern=None, ribs=None):
    """A dome on its drum, seen from the front and a little above."""
    h = radius * 0.9
    pen.layer().rect(-radius, -radius * 0.35, 2 * radius, radius * 0.35, rim, pen.edge(rim))
    outline = arc(0, -radius * 0.35, radius, h, 180, 360, 10)
    pen.layer().smooth(outline, fill, pen.edge(rim), corners=(0, 10))
    if ribs:
        ink = pen.layer()
        for u in (-0.6, -0.2, 0.2, 0.6):
            ink.curve([(u * radius, -radius * 0.35), (u * radius * 1.02, -radius * 0.35 - h * 0.6),
                       (u * radius * 0.2, -radius * 0.35 - h * 0.98)], radius * 0.03, ribs)
    if lantern:
        top = -radius * 0.35 - h
        ink = pen.layer()
        ink.rect(-radius * 0.1, top - radius * 0.22, radius * 0.2, radius * 0.24, lantern, pen.edge(lantern))
        ink.poly([(-radius * 0.14, top - radius * 0.22), (radius * 0.14, top - radius * 0.22), (0, top - radius * 0.4)],
                 S.shade(lantern, 0.8))
    if pen.fine:
        pen.layer().curve([(-radius * 0.7, -radius * 0.55), (-radius * 0.55, -radius * 1.05),
                           (-radius * 0.15, -radius * 1.2)], radius * 0.06, "#ffffff55")


image("domematte")(lambda pen: dome(pen, 20, vertical([(0, "#8fd1b5"), (1, "#3f9a7a")], -38, -7), "#d9cfb8",
                                    lantern="#d9cfb8", ribs="#2f7a5f"))
image("domematte02")(lambda pen: dome(pen, 26, vertical([(0, "#e9f6ffcc"), (1, "#7fb6dcaa")], -50, -9), "#9aa6b4",
                                      ribs="#ffffffaa"))


@image("waterfallmatte")
def waterfallmatte(pen):
    """A waterfall pouring over a rock ledge into a foaming pool."""
    rock = "#7d7468"
    pen.layer().oval(0, 0, 20, 6, S.with_alpha(WATER, 0.8))
    ink = pen.layer()
    ink.smooth(pts(-22, -30, -16, -44, 16, -44, 22, -30, 18, -26, -18, -26), rock, pen.edge(rock), corners=(0, 3))
    fall = pen.layer()
    fall.poly(pts(-12, -33, 12, -33, 14, -2, -14, -2), vertical([(0, "#bfe6ff"), (1, "#5db5e6")], -33, -2))
    streaks = pen.layer()
    for x in (-8, -3, 2, 7):
        streaks.line([(x, -31), (x * 1.1, -5)], 0.6, "#ffffff99")
    pen.layer().oval(0, -1.5, 16, 3.5, FOAM)



# -- the other course artwork ---------------------------------------------------------------

METAL, COPPER, GRASS, EARTH, ROCK = "#a7b0ba", "#c77b45", "#6fae4f", "#8a6a48", "#8b8378"


def duct(ink, x, y, length, colour, fine):
    """A round duct lying along x from (x, y), its open mouth at the right facing us."""
    ink.rect(x, y - 4, length, 8, vertical([(0, S.shade(colour, 1.3)), (0.5, colour), (1, S.shade(colour, 0.6))],
                                           y - 4, y + 4), (0.4, S.shade(colour, 0.55)) if fine else None)
    ink.oval(x + length, y, 2.2, 4, S.shade(colour, 0.8))
    ink.oval(x + length, y, 1.4, 3, "#2b3036")


@image("airductbitmaps")
def airductbitmaps(pen):
    """A bank of air ducts: three pipes on stands, their vents pointing the way the air blows."""
    shadow(pen, 22, 6)
    stands = pen.layer()
    for x in (-12, 8):
        stands.rect(x, -8, 2, 8, "#5b636c")
    pipes = pen.layer()
    for k, colour in enumerate((METAL, "#9aa4ae", METAL)):
        duct(pipes, -18, -10 - 7 * k + 0 * k, 30 - 4 * k, colour, pen.fine)
    arrows = pen.layer()
    for k in range(3):
        y = -10 - 7 * k
        arrows.poly([(-10, y - 1), (-4, y - 1), (-4, y - 2.5), (0, y), (-4, y + 2.5), (-4, y + 1), (-10, y + 1)],
                    "#f2c230")


@image("bitmap")
def bitmap(pen):
    """A wooden signpost by the course, its arrows pointing to the holes."""
    wood = "#a0703f"
    shadow(pen, 5, 2)
    pen.layer().rect(-0.9, -22, 1.8, 22, S.shade(wood, 0.8))
    boards = pen.layer()
    boards.poly(pts(-1, -20, 11, -20, 14, -17, 11, -14, -1, -14), wood, pen.edge(wood))
    boards.poly(pts(1, -12, -11, -12, -14, -9, -11, -6, 1, -6), S.shade(wood, 0.9), pen.edge(wood))
    marks = pen.layer()
    marks.poly(pts(4, -19, 4, -15, 7, -18), "#e03b2e")
    marks.circle(-6, -9, 1.4, "#ffffff")
    if pen.fine:
        marks.line(pts(4, -19, 4, -14.5), 0.3, "#333333")


@image("Bridge01")
def bridge01(pen):
    """An arched stone bridge over a stream."""
    stone = "#b3a58f"
    pen.layer().oval(0, 2, 34, 7, S.with_alpha(WATER, 0.8))
    ink = pen.layer()
    deck = arc(0, -4, 30, 16, 180, 360, 10)
    ink.poly([(-32, 0)] + [(x, y - 4) for x, y in deck] + [(32, 0), (18, 0)] + arc(0, 0, 18, 12, 0, -180, 8)[1:-1]
             + [(-18, 0)], stone, pen.edge(stone))
    ink.poly([(x, y - 4) for x, y in deck] + [(x, y - 7) for x, y in deck[::-1]], S.shade(stone, 1.2))
    courses = pen.layer()
    for k in range(-3, 4):
        a = math.radians(180 + (k + 3) * 30)
        courses.line([(18 * math.cos(a) * 1.0, 12 * math.sin(a)), (20.5 * math.cos(a), 14.5 * math.sin(a))], 0.5,
                     S.shade(stone, 0.7))
    if pen.fine:
        rail = pen.layer()
        rail.curve([(x, y - 7) for x, y in deck][::2], 0.6, S.shade(stone, 0.7))


@image("Cave")
def cave(pen):
    """A rocky hill with a dark cave mouth in its face."""
    shadow(pen, 28, 8)
    pen.layer().smooth(pts(-28, 0, -24, -16, -10, -30, 6, -32, 20, -22, 28, -8, 26, 0), ROCK, pen.edge(ROCK),
                       corners=(0, 6))
    ink = pen.layer()
    ink.smooth(pts(-10, 0, -11, -10, -4, -18, 5, -17, 10, -9, 9, 0), "#24201c", corners=(0, 5))
    ink.smooth(pts(-22, -18, -12, -27, 0, -29, -8, -24), S.shade(ROCK, 1.2))
    moss = pen.layer()
    moss.smooth(pts(-6, -30, 6, -33, 18, -24, 8, -27), "#6f8f4a")
    if pen.fine:
        moss.line(pts(14, -12, 20, -14), 0.5, S.shade(ROCK, 0.7))


@image("Circus_tent")
def circus_tent(pen):
    """A big top: red and white striped walls, a peaked roof and a pennant."""
    red, white = "#d9352f", "#fbf4e6"
    shadow(pen, 32, 10)
    walls = pen.layer()
    walls.poly(pts(-28, 0, 28, 0, 28, -16, -28, -16), white, pen.edge(red))
    stripes = pen.layer()
    for k in range(7):
        x = -28 + k * 8
        stripes.rect(x, -16, 4, 16, red)
    stripes.poly(pts(-4, 0, 4, 0, 3, -12, -3, -12), "#3a1a14")
    roof = pen.layer()
    for k in range(8):
        x0, x1 = -30 + k * 7.5, -30 + (k + 1) * 7.5
        roof.poly([(x0, -16), (x1, -16), (0, -40)], red if k % 2 else white, pen.edge(red) if k == 0 else None)
    top = pen.layer()
    top.line(pts(0, -40, 0, -48), 0.6, "#444444")
    top.poly(pts(0, -48, 7, -46, 0, -44), "#f2c230")
    scallop = pen.layer()
    for k in range(8):
        scallop.smooth([(-30 + k * 7.5, -16), (-26.25 + k * 7.5, -12), (-22.5 + k * 7.5, -16)],
                       "#f2c230" if k % 2 else red, corners=(0, 2))


@image("City_lift02")
def city_lift02(pen):
    """One of the city's lifts: a glass car on its platform, at the lift's place."""
    lift_car(pen, "#5a7bd1")


def lift_car(pen, colour):
    shadow(pen, 10, 4)
    ink = pen.layer()
    ink.oval(0, 0, 9, 3.6, S.shade(colour, 0.7))
    ink.oval(0, -1.2, 9, 3.6, colour, pen.edge(colour))
    glass = pen.layer()
    glass.rect(-6, -15, 12, 13.5, "#cfeaf888", pen.edge("#7fb0cc", 0.3))
    glass.oval(0, -15, 6.5, 2.4, colour)
    if pen.fine:
        pen.layer().line(pts(-4.5, -13, -4.5, -3), 0.5, "#ffffff99")


def cloud(pen, width, colour="#ffffff", shade_colour="#d5e1ec"):
    """A fluffy cloud, `width` across, its flat base on the origin: round puffs heaped up."""
    w = width / 2
    puffs = ((-0.62, -0.3, 0.36), (-0.22, -0.55, 0.5), (0.28, -0.62, 0.42), (0.66, -0.32, 0.34))
    base = pen.layer()
    base.rect(-w * 0.9, -w * 0.34, w * 1.8, w * 0.34, shade_colour, radius=w * 0.17)
    for x, y, r in puffs:
        base.circle(x * w, y * w + w * 0.06, r * w, shade_colour)
    top = pen.layer()
    for x, y, r in puffs:
        top.circle(x * w - w * 0.03, y * w, r * w * 0.92, colour)
    if pen.fine:
        pen.layer().oval(-w * 0.3, -w * 0.78, w * 0.2, w * 0.1, "#ffffffcc")


image("cloudgraphic")(lambda pen: cloud(pen, 48))


def cow(pen, x, y, size=1.0):
    """A black and white cow's head and shoulders, looking at us."""
    c = pen.at(x, y, size)
    c.layer().smooth(pts(-6, 0, -7, -8, -5, -12, 5, -12, 7, -8, 6, 0), "#f7f4ee", c.edge("#777777"),
                     corners=(0, 5))
    head = c.layer()
    head.smooth(pts(-7, -12, -9, -14, -6, -14.5), "#2a2a2a")
    head.smooth(pts(7, -12, 9, -14, 6, -14.5), "#2a2a2a")
    head.smooth(pts(-4, -20, 4, -20, 4.5, -12, 3.5, -9, -3.5, -9, -4.5, -12), "#f7f4ee", c.edge("#777777"))
    spots = c.layer()
    spots.smooth(pts(-4, -20, 0, -20.5, -1, -16, -4.3, -15), "#2a2a2a")
    spots.smooth(pts(2, -6, 5.5, -8, 6, -3, 3, -2), "#2a2a2a")
    spots.oval(0, -10.2, 3.6, 2, "#f2b5b0")
    spots.smooth(pts(-3.5, -20, -5, -23, -2.5, -20.5), "#e8d9a8")
    spots.smooth(pts(3.5, -20, 5, -23, 2.5, -20.5), "#e8d9a8")
    eyes = c.layer()
    for ex in (-2, 2):
        eyes.circle(ex, -15.5, 0.8, "#1a1a1a")


def hedge(ink, x0, x1, height, colour):
    bumps = [(x0, 0)]
    count = max(2, int((x1 - x0) / 6))
    for k in range(count + 1):
        x = x0 + (x1 - x0) * k / count
        bumps.append((x, -height - (2 if k % 2 else 0)))
    bumps.append((x1, 0))
    ink.smooth(bumps, colour, corners=(0, len(bumps) - 1))


@image("cowhedge")
def cowhedge(pen):
    """A hedge along the field with a cow looking over it."""
    shadow(pen, 28, 5)
    cow(pen, 8, -6, 0.9)
    green = "#3f7d3a"
    ink = pen.layer()
    hedge(ink, -26, 26, 9, green)
    if pen.fine:
        leaves = pen.layer()
        for x in range(-22, 24, 6):
            leaves.circle(x, -6 - (x % 4), 1.2, S.shade(green, 1.2))


@image("cranearm")
def cranearm(pen):
    """A crane's arm: a yellow lattice boom reaching out, its cable and hook hanging."""
    yellow = "#e8b52c"
    ink = pen.layer()
    ink.rect(-4, -10, 8, 10, "#4a4f57")
    top, bottom = [], []
    for k in range(8):
        t = k / 7
        top.append((-2 + 52 * t, -14 - 22 * t))
        bottom.append((-2 + 52 * t, -9 - 18 * t))
    boom = pen.layer()
    boom.poly(top + bottom[::-1], None, (0.5, yellow))
    boom.line(top, 1.2, yellow)
    boom.line(bottom, 1.2, yellow)
    for k in range(7):
        boom.line([top[k], bottom[k + 1]], 0.6, yellow)
        boom.line([bottom[k], top[k]], 0.6, yellow)
    hook = pen.layer()
    hook.line(pts(48, -35, 48, -16), 0.4, "#333333")
    hook.curve(pts(48, -16, 49.5, -12, 47, -12.5, 46.5, -14), 0.9, "#555555")
    if pen.fine:
        hook.rect(46.5, -18, 3, 2, "#777777")


@image("Craters")
def craters(pen):
    """Ground pocked by three craters, their rims thrown up round dark pits."""
    pen.layer().oval(0, 0, 30, 11, "#a38a6a", pen.edge("#a38a6a"))
    pits = pen.layer()
    for x, y, r in ((-13, -1, 8), (10, -3, 6), (5, 5, 4)):
        pits.oval(x, y, r + 1.5, r * 0.45 + 0.8, "#c4ab87")
    holes = pen.layer()
    for x, y, r in ((-13, -1, 8), (10, -3, 6), (5, 5, 4)):
        holes.oval(x, y + 0.4, r, r * 0.42, "#5a4634")


@image("dropletbitmap")
def dropletbitmap(pen):
    """One drop of water."""
    pen.layer().smooth(pts(0, -8, 1.2, -5, 3, -2.2, 2.2, 0, -2.2, 0, -3, -2.2, -1.2, -5), "#5fb8ea",
                       pen.edge("#5fb8ea", 0.3), corners=(0,))
    pen.layer().oval(-0.9, -2.4, 0.6, 1, "#ffffffcc")


FOUNTAIN_STONE = "#d8cfc0"


@image("quirenedge")
def quirenedge(pen):
    """The stone rim round the fountain's pool."""
    pen.layer().oval(0, 0, 34, 12, None, (3.2, S.shade(FOUNTAIN_STONE, 0.8)))
    pen.layer().oval(0, -1.5, 34, 12, None, (3, FOUNTAIN_STONE))
    if pen.fine:
        pen.layer().oval(0, -2.6, 34, 12, None, (0.5, "#ffffff"))


@image("Fountainbitmap")
def fountainbitmap(pen):
    """A fountain: a basin on a pedestal, water leaping from its top and falling back."""
    shadow(pen, 18, 6)
    ink = pen.layer()
    ink.oval(0, -2, 17, 5.5, S.shade(FOUNTAIN_STONE, 0.85), pen.edge(FOUNTAIN_STONE))
    ink.oval(0, -3, 15, 4.5, S.with_alpha(WATER, 0.9))
    ped = pen.layer()
    ped.poly(pts(-3, -3, 3, -3, 2, -14, -2, -14), FOUNTAIN_STONE, pen.edge(FOUNTAIN_STONE))
    ped.oval(0, -15, 8, 2.6, FOUNTAIN_STONE, pen.edge(FOUNTAIN_STONE))
    water = pen.layer()
    water.poly(pts(-0.8, -15, 0.8, -15, 0.5, -26, -0.5, -26), "#cfeaffee")
    for k in (-1, 1):
        water.curve([(0, -26), (k * 6, -29), (k * 9, -16)], 0.9, "#cfeaffdd")
        water.curve([(0, -24), (k * 9, -24), (k * 13, -4)], 0.7, "#cfeaffbb")
    if pen.fine:
        pen.layer().oval(-4, -4, 4, 0.8, "#ffffff99")


@image("frozenripple")
def frozenripple(pen):
    """Ripples caught in ice: white rings on a pale blue sheet."""
    pen.layer().oval(0, 0, 16, 6.5, "#d8eef8cc", pen.edge("#9ccbe0", 0.4))
    ink = pen.layer()
    for k in (1, 2, 3):
        ink.oval(0, 0, 4.5 * k, 1.8 * k, None, (0.6, "#ffffff"))
    if pen.fine:
        pen.layer().line(pts(-8, -2, -2, 1, 3, -1), 0.3, "#9ccbe0")


def turf(pen, w, h, depth, grass=GRASS, earth=EARTH):
    """A raised block of ground: grass on top, earth on its face."""
    shadow(pen, w * 0.6, w * 0.2)
    ink = pen.layer()
    block(ink, -w / 2, 0, w, h, depth, earth, top=grass, side=S.shade(earth, 0.75), line=pen.edge(earth))
    tufts = pen.layer()
    for k in range(4):
        x = -w / 2 + w * (k + 0.5) / 4 + depth * 0.27
        tufts.poly([(x - 1.2, -h - depth * 0.2), (x, -h - depth * 0.2 - 2.5), (x + 1.2, -h - depth * 0.2)],
                   S.shade(grass, 0.8))
    if pen.fine:
        pen.layer().line([(-w / 2, -h + 1), (w / 2, -h + 1)], 0.6, S.shade(grass, 0.85))


image("Graise1")(lambda pen: turf(pen, 24, 8, 14))
@image("Graise2")
def graise2(pen):
    """A broad bank of ground raised in two terraces."""
    turf(pen, 40, 8, 24, grass="#82b94f")
    ink = pen.layer()
    block(ink, -14, -8, 22, 8, 12, EARTH, top="#82b94f", side=S.shade(EARTH, 0.75), line=pen.edge(EARTH))


@image("icecap")
def icecap(pen):
    """An ice cap: a snowy mound with a glassy face and icicles."""
    shadow(pen, 24, 7)
    pen.layer().smooth(pts(-24, 0, -22, -10, -10, -20, 8, -22, 22, -12, 24, 0), vertical(
        [(0, "#ffffff"), (1, "#bfe3f5")], -22, 0), pen.edge("#9ccbe0"), corners=(0, 5))
    ink = pen.layer()
    ink.smooth(pts(-18, -4, -14, -12, 4, -14, 16, -8, 18, -3), "#d4effaaa")
    for x in (-12, -4, 6, 14):
        ink.poly([(x - 1.5, -4), (x + 1.5, -4), (x, 2)], "#e8f7ff")
    if pen.fine:
        pen.layer().curve(pts(-14, -14, -4, -20, 8, -20), 0.8, "#ffffff")


def jump(pen, length, height, colour, flag=None):
    """A jump ramp rising to its lip, with its side boards."""
    shadow(pen, length * 0.55, 4)
    ink = pen.layer()
    ink.smooth([(-length / 2, 0), (length * 0.1, -height * 0.2), (length / 2, -height), (length / 2, 0)], colour,
               pen.edge(colour), corners=(0, 2, 3))
    ink.poly([(length / 2, 0), (length / 2, -height), (length / 2 + 5, -height - 3), (length / 2 + 5, -3)],
             S.shade(colour, 0.7))
    top = pen.layer()
    top.smooth([(-length / 2, 0), (length * 0.1, -height * 0.2), (length / 2, -height), (length / 2 + 5, -height - 3),
                (length * 0.1 + 5, -height * 0.2 - 3), (-length / 2 + 5, -3)], S.shade(colour, 1.3),
               corners=(0, 2, 3, 5))
    if flag:
        top.line([(length / 2 + 2, -height - 1.5), (length / 2 + 2, -height - 12)], 0.5, "#333333")
        top.poly([(length / 2 + 2, -height - 12), (length / 2 + 8, -height - 10), (length / 2 + 2, -height - 8)], flag)
    if pen.fine:
        stripes = pen.layer()
        for t in (0.3, 0.6):
            x = -length / 2 + length * t
            stripes.line([(x, -height * t * t - 0.5), (x + 5, -height * t * t - 3.5)], 0.5, "#ffffff")


image("jumplevelbitmap")(lambda pen: jump(pen, 30, 10, "#c0873f"))
image("jumplevel3bitmap")(lambda pen: jump(pen, 40, 18, "#d0453a", flag="#f2c230"))


@image("periscope")
def periscope(pen):
    """A periscope standing out of the water, its head turned to look."""
    pen.layer().oval(0, 0, 6, 2, S.with_alpha(FOAM, 0.8))
    ink = pen.layer()
    ink.rect(-1.2, -20, 2.4, 20, "#6c7780")
    ink.rect(-1.6, -24, 7, 4, "#6c7780", pen.edge("#6c7780", 0.3), 1)
    ink.rect(4.2, -23.4, 1.2, 2.8, "#a9e2ff")
    if pen.fine:
        ink.line(pts(-0.5, -19, -0.5, -1), 0.3, "#ffffff88")


@image("Sand")
def sand(pen):
    """A patch of sand, raked in ripples."""
    colour = "#e6cf94"
    pen.layer().smooth(pts(-22, 0, -20, -6, -8, -9, 10, -8, 22, -3, 18, 4, 0, 7, -16, 5), colour,
                       pen.edge(colour))
    ink = pen.layer()
    for k in range(-2, 3):
        ink.curve([(-14, k * 2.4), (0, k * 2.4 - 1.5), (14, k * 2.4)], 0.4, S.shade(colour, 0.8))
    if pen.fine:
        pen.layer().oval(-6, -4, 4, 1, "#fff5d8")


SUB_YELLOW = "#f2c230"


@image("Submarine")
def submarine(pen):
    """A submarine, bow to the right: its hull, tower, portholes and propeller."""
    pen.layer().smooth(pts(-24, -4, -16, -10, 10, -10, 24, -6, 26, -3, 20, 0, -16, 0), SUB_YELLOW,
                       pen.edge(SUB_YELLOW))
    tower = pen.layer()
    tower.smooth(pts(-6, -9.5, -5, -16, 5, -16, 7, -9.5), S.shade(SUB_YELLOW, 0.9), pen.edge(SUB_YELLOW),
                 corners=(0, 3))
    tower.rect(1, -21, 1.2, 5.5, "#6c7780")
    tower.rect(1, -22, 3.5, 1.6, "#6c7780")
    holes = pen.layer()
    for x in (-10, -3, 4, 11):
        holes.circle(x, -5, 1.6, "#86cdf0", (0.5, "#b88b1e"))
    screw_ = pen.layer()
    screw_.smooth(pts(-24, -4, -28, -9, -27, -4, -28, 1), "#8f979f", corners=(0, 1, 3))
    if pen.fine:
        screw_.curve(pts(-14, -8.5, 0, -9.5, 14, -8.5), 0.6, "#ffffff88")


@image("Tongue")
def tongue(pen):
    """A long pink tongue lying along the ground from its root at the origin."""
    pink = "#e5728a"
    pen.layer().smooth(pts(0, -3, 12, -6, 30, -6.5, 42, -4, 44, 0, 40, 3, 28, 3.5, 12, 3, 0, 2), pink,
                       pen.edge(pink), corners=(0, 8))
    pen.layer().curve(pts(2, -0.5, 20, -1.2, 38, -0.5), 0.7, S.shade(pink, 0.75))
    if pen.fine:
        pen.layer().curve(pts(10, -4, 24, -5, 36, -3.5), 0.8, "#ffffff55")


@image("torpedo_small")
def torpedo_small(pen):
    """A small torpedo, nose to the right, its fins and propeller at the back."""
    grey = "#7b8794"
    pen.layer().smooth(pts(-7, -1.6, 4, -1.8, 7, -1, 8, 0, 7, 1, 4, 1.8, -7, 1.6), across(
        [(0, S.shade(grey, 0.7)), (0.6, grey), (1, "#d9483b")], -7, 8), pen.edge(grey, 0.3), corners=(0, 6))
    ink = pen.layer()
    ink.poly(pts(-6, -1.4, -9, -3.5, -8.5, -1), S.shade(grey, 0.8))
    ink.poly(pts(-6, 1.4, -9, 3.5, -8.5, 1), S.shade(grey, 0.8))
    ink.rect(-9.8, -1.2, 1.2, 2.4, "#c9a13f")
    if pen.fine:
        ink.line(pts(-5, -0.9, 5, -1), 0.3, "#ffffff88")


@image("tubeliftbitmap")
def tubeliftbitmap(pen):
    """A tube lift: a glass tube standing on its base, the platform inside."""
    shadow(pen, 10, 4)
    base = pen.layer()
    base.oval(0, 0, 9, 3.6, "#5b636c")
    base.rect(-9, -3, 18, 3, "#5b636c")
    base.oval(0, -3, 9, 3.6, "#8d97a3")
    pen.layer().oval(0, -18, 6, 2.4, "#e3d36b", pen.edge("#e3d36b", 0.3))
    glass = pen.layer()
    glass.rect(-7, -46, 14, 43, across([(0, "#bfe6f866"), (0.3, "#ffffffaa"), (1, "#8fc7e666")], -7, 7),
               pen.edge("#7fb0cc", 0.4))
    glass.oval(0, -46, 7, 2.8, "#8d97a3", pen.edge("#8d97a3", 0.3))


@image("Volcanobitmap")
def volcanobitmap(pen):
    """A volcano: a steep cone of dark rock, lava glowing in its crater and running down."""
    rock = "#6b5448"
    shadow(pen, 46, 14)
    pen.layer().smooth(pts(-46, 0, -30, -12, -14, -40, -9, -44, 9, -44, 14, -40, 30, -12, 46, 0), vertical(
        [(0, S.shade(rock, 0.8)), (1, rock)], -44, 0), pen.edge(rock), corners=(0, 3, 4, 7))
    lava = pen.layer()
    lava.oval(0, -44, 9, 2.6, glow([(0, "#ffe08a"), (1, "#e84a1c")], 0, -44, 9, 2.6))
    lava.smooth(pts(-3, -43, 2, -42, 1, -32, 5, -20, 2, -10, -1, -22, -3, -33), "#ee5a22", corners=(0,))
    lava.smooth(pts(4, -43, 8, -42, 14, -30, 18, -22, 13, -28), "#f07a2a", corners=(0,))
    if pen.fine:
        pen.layer().smooth(pts(-36, -6, -22, -24, -12, -38, -18, -24), "#ffffff22")
