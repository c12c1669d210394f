"""The scenery and course pieces around the holes: the image clips of the course's
artwork (the tortoise and its parts, the whale, fish, temple heads, barn, balloon, truck,
toads, lilies, lake, ski lift, rockets, mattes and the other pieces) and the timelines
that play them (the crater, the field, the snow that floods, freezes, melts and turns to a
lake, the temple, the city, the museum, the balloon, the rocket, the torpedo over holes 7
and 8, the ducts, lifts and the other course pieces).

Everything is drawn in board units, the course seen from the front and above. A piece
stands on its origin, where it touches the ground in the middle of its base: up is -y,
and a footprint on the ground is an ellipse about 0.4 as tall as it is wide. A big piece
is 60 to 160 units across, a small one 15 to 50. The parts of the tortoise are drawn
where they sit in the whole tortoise, so that the parts placed at one point make it.

An image clip's frame 2 is the frame 1 picture with finer detail: outlines and highlights
that frame 1 leaves out. A timeline's picture stands from its frame until the next given,
so a long timeline changes its picture at a few frames.
"""

import math

from . import shapes as S
from .pen import Pen, arc, block, glow, picture, pts, shadow, vertical
from .scenery_images import (BALLOON_GOLD, BALLOON_RED, IMAGES, METAL, PINE, ROCK, SNOW, WATER, chair, cloud, cow,
                             duct, lift_car, pine)

# -- timelines ------------------------------------------------------------------------------
# Timelines have no standard picture beside a finer one: they are drawn with the detail of
# frame 2 of the image clips.

TIMELINES = {}
FLA = "Glimmerhop_fla."


def timeline(*paths):
    """Registers a function answering a timeline's pictures, {frame: picture or None}."""
    def register(draw):
        for path in paths:
            TIMELINES[path] = draw
        return draw
    return register


def drawn(draw, *arguments):
    """The picture of `draw(pen, *arguments)` with the detail of a high-resolution picture;
    None when it draws nothing."""
    pen = Pen(True)
    draw(pen, *arguments)
    return pen.picture() or None


def by_frame(draw, frames):
    """Pictures for the frames listed, each drawn by `draw(pen, frame)`; a frame that
    draws what the frame before it drew is left out, so the picture stands on."""
    pictures_ = {}
    for frame in frames:
        picture_ = drawn(draw, frame)
        if not pictures_ or picture_ != pictures_[max(pictures_)]:
            pictures_[frame] = picture_
    return pictures_


def between(frame, first, last):
    """How far `frame` is from `first` (0) to `last` (1), held at both ends."""
    return max(0.0, min(1.0, (frame - first) / float(last - first)))


def glow_dot(pen, x, y, r, colour):
    """A soft light: a radial fade from `colour` to nothing."""
    pen.layer().circle(x, y, r, glow([(0, colour), (1, S.with_alpha(colour, 0))], x, y, r))


# -- course pieces of two states, resting on frame 1 -------------------------------------------


def airduct(pen, blowing):
    shadow(pen, 14, 5)
    ink = pen.layer()
    ink.rect(-3, -6, 2, 6, "#5b636c")
    duct(ink, -12, -10, 20, METAL, True)
    if blowing:
        air = pen.layer()
        for dy in (-2.5, 0, 2.5):
            air.curve([(10, -10 + dy), (16, -12 + dy), (22, -9 + dy), (28, -11 + dy)], 0.8, "#ffffffbb")


timeline(FLA + "airduct_415")(lambda frames: {1: drawn(airduct, False), 2: drawn(airduct, True)})


def duct_bank(pen, blowing):
    pen.symbol("airductbitmaps")
    if blowing:
        air = pen.layer()
        for k in range(3):
            y = -10 - 7 * k
            air.curve([(14 - 4 * k, y), (20 - 4 * k, y - 2), (26 - 4 * k, y + 1), (33 - 4 * k, y - 1)], 0.9,
                      "#ffffffcc")


timeline(FLA + "airducts_23")(lambda frames: {1: drawn(duct_bank, False), 2: drawn(duct_bank, True)})


def booster(pen, lit):
    plate = "#3c4552"
    pen.layer().oval(0, 0, 13, 5.2, plate, pen.edge(plate))
    ink = pen.layer()
    for k in range(3):
        y = 2 - k * 2.6
        ink.poly([(-6, y), (0, y - 2.4), (6, y), (6, y - 1.2), (0, y - 3.6), (-6, y - 1.2)],
                 "#ffd23a" if lit else "#7a6a3a")
    if lit:
        glow_dot(pen, 0, -1, 12, "#ffe27a99")


timeline(FLA + "boost_224")(lambda frames: {1: drawn(booster, False), 2: drawn(booster, True)})


@timeline(FLA + "boostUp_223")
def boost_up(frames):
    """The booster's burst as it is placed: rings of light rising off it and fading."""
    def burst(pen, frame):
        t = between(frame, 1, 17)
        if t >= 1:
            return
        ink = pen.layer()
        for k in range(2):
            u = (t + k * 0.5) % 1
            ink.oval(0, -u * 16, 8 + u * 6, (8 + u * 6) * 0.4, None, (1.2, S.with_alpha("#ffe27a", 1 - u)))
    return by_frame(burst, (1, 4, 7, 10, 13, 17))


def crater_block(pen, closed):
    """The crater's mouth: open, a dark pit in a ring of rock; closed, a slab over it."""
    pen.layer().oval(0, 0, 14, 5.6, ROCK, pen.edge(ROCK))
    pen.layer().oval(0, 0.4, 10, 4, "#2a211c")
    if closed:
        slab = pen.layer()
        slab.oval(0, -1, 11.5, 4.6, "#9a8f80", pen.edge("#9a8f80"))
        slab.line(pts(-6, -1.5, -1, 0, 4, -2), 0.4, "#6b6257")


timeline(FLA + "craterblock_433")(lambda frames: {1: drawn(crater_block, False), 2: drawn(crater_block, True)})


WHEAT, STUBBLE = "#e3bd4f", "#c9b27a"


def crop_row(ink, x0, x1, y, height, colour):
    """A strip of standing crop, its ears a ragged top edge."""
    top = []
    count = max(2, int((x1 - x0) / 5))
    for k in range(count + 1):
        x = x0 + (x1 - x0) * k / count
        top.append((x, y - height - (1.2 if k % 2 else 0)))
    ink.poly([(x0, y)] + top + [(x1, y)], colour)


def crops_border(pen, cut):
    ink = pen.layer()
    if cut:
        ink.rect(-25, -1.5, 50, 2, STUBBLE)
        for x in range(-24, 25, 3):
            ink.line([(x, 0), (x + 0.4, -1.8)], 0.4, "#9c8450")
    else:
        crop_row(ink, -25, 25, 0, 9, WHEAT)
        crop_row(pen.layer(), -25, 25, 2, 6, S.shade(WHEAT, 0.85))


timeline(FLA + "cropsborder_448")(lambda frames: {1: drawn(crops_border, False), 2: drawn(crops_border, True)})


def henge(pen, lit):
    """Two standing stones under a lintel; lit, a violet light between them."""
    stone = "#8e8a84"
    shadow(pen, 16, 5)
    if lit:
        pen.layer().rect(-7, -22, 14, 22, glow([(0, "#e7c8ff"), (1, "#8a52d8aa")], 0, -11, 10, 14))
    ink = pen.layer()
    for x in (-12, 7):
        block(ink, x, 0, 5, 22, 5, stone, line=pen.edge(stone))
    block(ink, -14, -22, 26, 5, 5, S.shade(stone, 1.1), line=pen.edge(stone))
    if lit:
        runes = pen.layer()
        for x in (-9.5, 9.5):
            runes.line([(x, -16), (x, -8)], 0.8, "#d9b8ff")


timeline(FLA + "hengeportal_441")(lambda frames: {1: drawn(henge, False), 2: drawn(henge, True)})


def lake_border(pen, thawed):
    """An arc of the lake's shore: frozen white, or wet with reeds."""
    ink = pen.layer()
    edge = arc(0, 0, 30, 12, 190, 350, 10)
    inner = arc(0, 0, 26, 9.5, 350, 190, 10)
    ink.poly(edge + inner, "#ffffff" if not thawed else "#7d9a52", pen.edge("#9ccbe0" if not thawed else "#5a7a3a"))
    if thawed:
        reeds = pen.layer()
        for x, y in ((-22, -5), (-12, -10), (10, -10), (21, -6)):
            reeds.line([(x, y), (x - 0.5, y - 6)], 0.6, "#4a6b2a")
            reeds.oval(x - 0.5, y - 6.5, 0.7, 1.6, "#6b4a2b")
    else:
        pen.layer().line(arc(0, 0, 28, 10.8, 200, 340, 8), 0.5, "#cfe8f5")


timeline(FLA + "lakeborders_475")(lambda frames: {1: drawn(lake_border, False), 2: drawn(lake_border, True)})


def lift_plate(pen, lit, round_):
    metal = "#7f8a96"
    if round_:
        pen.layer().oval(0, 1.5, 11, 4.4, S.shade(metal, 0.6))
        pen.layer().oval(0, 0, 11, 4.4, metal, pen.edge(metal))
        pen.layer().oval(0, 0, 7.5, 3, None, (1, "#7ff0ff" if lit else "#5a636d"))
    else:
        ink = pen.layer()
        block(ink, -9, 1.5, 18, 1.5, 8, metal, line=pen.edge(metal))
        marks = pen.layer()
        for k in (-1, 1):
            marks.poly([(-2 + 2.2 * (k + 1), -1.2), (0 + 2.2 * (k + 1), -3.2), (2 + 2.2 * (k + 1), -1.2)],
                       "#7ff0ff" if lit else "#5a636d")
    if lit:
        glow_dot(pen, 0, -1, 11, "#7ff0ff55")


timeline(FLA + "liftdisc_459")(lambda frames: {1: drawn(lift_plate, False, True), 2: drawn(lift_plate, True, True)})
timeline(FLA + "liftplain_419")(lambda frames: {1: drawn(lift_plate, False, False),
                                                2: drawn(lift_plate, True, False)})


def light_tiles(pen, lit, count, spacing):
    """A row of tiles along the ground, lit gold or dark."""
    ink = pen.layer()
    for k in range(count):
        x = (k - (count - 1) / 2) * spacing
        ink.poly([(x - 3.5, 1.2), (x + 2.5, 1.2), (x + 3.5, -1.2), (x - 2.5, -1.2)],
                 "#ffe27a" if lit else "#5d6470", pen.edge("#8a7a3a" if lit else "#3c424a"))
    if lit:
        halo = pen.layer()
        for k in range(count):
            x = (k - (count - 1) / 2) * spacing
            halo.oval(x, 0, 4.5, 2.2, "#fff3b855")


timeline(FLA + "lightpath_147")(lambda frames: {1: drawn(light_tiles, True, 6, 8), 2: drawn(light_tiles, False, 6, 8)})


def light_platform(pen, lit):
    ink = pen.layer()
    block(ink, -12, 2, 24, 2, 12, "#59616c", top="#ffe27a" if lit else "#8a929c", line=pen.edge("#59616c"))
    if lit:
        glow_dot(pen, 3, -3, 14, "#fff3b866")


timeline(FLA + "lightplatform_454")(lambda frames: {1: drawn(light_platform, True), 2: drawn(light_platform, False)})


def portal_ring(pen, open_):
    stone = "#6f6a80"
    shadow(pen, 12, 4)
    pen.layer().oval(0, -13, 10, 13, stone, pen.edge(stone))
    inside = glow([(0, "#ffffff"), (0.4, "#a4d8ff"), (1, "#5a3ad8")], 0, -13, 7, 10) if open_ else "#2b2838"
    pen.layer().oval(0, -13, 7, 10, inside)
    if open_:
        swirl = pen.layer()
        for k in range(3):
            a = k * 120
            swirl.curve(arc(0, -13, 5.5, 8, a, a + 140, 3), 0.7, "#ffffffaa")


timeline(FLA + "portals_442")(lambda frames: {1: drawn(portal_ring, False), 2: drawn(portal_ring, True)})


def torpedo_platform(pen, broken):
    """A raft of planks on the lake; broken, its planks split and tipped."""
    wood = "#a27a4c"
    pen.layer().oval(0, 1, 16, 5, S.with_alpha(WATER, 0.6))
    ink = pen.layer()
    for k in range(5):
        x = -10 + k * 4.4
        if broken:
            tilt = (k - 2) * 1.6
            ink.poly([(x - 1.8 + tilt, 4 + abs(tilt)), (x + 1.8 + tilt, 4 + abs(tilt) * 0.3), (x + 3 + tilt, -4),
                      (x - 0.6 + tilt, -4 - abs(tilt) * 0.5)], S.shade(wood, 0.85 + 0.05 * k), pen.edge(wood))
        else:
            ink.poly([(x - 2, 4), (x + 2, 4), (x + 3.2, -4), (x - 0.8, -4)], S.shade(wood, 0.9 + 0.04 * k),
                     pen.edge(wood))


timeline(FLA + "torpedoplatform_478")(lambda frames: {1: drawn(torpedo_platform, False),
                                                      2: drawn(torpedo_platform, True)})



# -- the crater of hole 1 and the city's lift --------------------------------------------------


def crater_cone(pen, open_, heat):
    """The crater's cone of rock; open, its mouth glows by `heat` (0 to 1)."""
    rock = "#7a6250"
    shadow(pen, 36, 12)
    pen.layer().smooth(pts(-36, 0, -24, -8, -12, -22, 12, -22, 24, -8, 36, 0), vertical(
        [(0, S.shade(rock, 0.85)), (1, S.shade(rock, 1.15))], -22, 0), pen.edge(rock), corners=(0, 2, 3, 5))
    grass = pen.layer()
    for x in (-30, -20, 22, 31):
        grass.poly([(x - 2, -2), (x, -6), (x + 2, -2)], "#6f9a45")
    mouth = S.mix("#3a2a22", "#ff7a2a", heat) if open_ else "#4a3a30"
    pen.layer().oval(0, -22, 12, 3.6, mouth)
    if open_ and heat > 0:
        glow_dot(pen, 0, -24, 14 + 10 * heat, S.with_alpha("#ffb35a", 0.6 * heat))


def cap_stone(pen, lift, tilt):
    stone = "#9a8f80"
    points = arc(0, -22, 13, 4.5, 0, 360, 12)
    turned = [(x + tilt * (y + 22) * 0.2, y - lift - tilt * x * 0.25) for x, y in points]
    pen.layer().smooth(turned, stone, pen.edge(stone))


def steam(pen, x, y, size, alpha):
    """A rising plume of steam or smoke: puffs growing as they climb."""
    ink = pen.layer()
    for k in range(4):
        r = size * (0.35 + 0.2 * k)
        ink.circle(x + (k % 2 - 0.5) * size * 0.4, y - size * 0.8 * k, r,
                   S.with_alpha("#f2eee8", alpha * (1 - 0.18 * k)))


@timeline(FLA + "crator_126")
def crater_opens(frames):
    """The crater rumbles, throws off its cap, steams, throws the ball out ("ball") and
    settles open ("settled")."""
    def state(pen, frame):
        heat = between(frame, 30, 120) * (1 - 0.6 * between(frame, 150, 197))
        crater_cone(pen, frame >= 60, heat)
        if frame < 60:
            cracks = pen.layer()
            if frame >= 2:
                for k in (-1, 1):
                    cracks.line([(k * 4, -22), (k * 8, -15), (k * 6, -9)], 0.7, "#ffb35a" if frame >= 30 else "#3a2a22")
            cap_stone(pen, 0 if frame < 30 else 2, 0)
        elif frame < 90:
            cap_stone(pen, 10, 1)
        if 60 <= frame < 197:
            steam(pen, 0, -30, 8 + 6 * between(frame, 60, 150), 0.9 - 0.5 * between(frame, 150, 197))
        if frame == 197:
            steam(pen, 2, -28, 4, 0.5)
    return by_frame(state, (1, 2, 30, 60, 90, 120, 150, 170, 197))


@timeline(FLA + "cityliftdown_128")
def city_lift_down(frames):
    """The city's lift cage lowered on its cable into the crater; at rest it is away."""
    def lowered(pen, frame):
        y = -70 + 62 * between(frame, 2, 52)
        pen.layer().line([(0, -110), (0, y - 14)], 0.6, "#444444")
        pen.at(0, y).symbol("City_lift02")
    pictures_ = by_frame(lowered, (2, 12, 22, 32, 42, 52))
    pictures_[1] = None
    return pictures_


# -- the field of holes 2 and 3 -----------------------------------------------------------------

FIELD_W, FIELD_D = 130, 56


def field_ground(pen, cut_from, colour=WHEAT, ploughed=False):
    """The field's plot, its crop standing from the x `cut_from` on and stubble before it."""
    w, d = FIELD_W / 2, FIELD_D / 2
    plot = [(-w, 0), (-w + d * 0.9, -d * 0.8), (w + d * 0.9, -d * 0.8), (w, 0)]
    earth = "#8a6a48" if ploughed else STUBBLE
    pen.layer().poly(plot, earth, pen.edge(earth))
    rows = pen.layer()
    for k in range(7):
        t = (k + 0.5) / 7
        y = -d * 0.8 * t
        x0, x1 = -w + d * 0.9 * t, w + d * 0.9 * t
        rows.line([(x0 + 1, y), (x1 - 1, y)], 0.5, S.shade(earth, 0.8))
    if cut_from < w:
        crop = pen.layer()
        for k in range(5, -1, -1):
            t = k / 5
            y = -d * 0.8 * t
            x0 = max(cut_from, -w) + d * 0.9 * t
            crop_row(crop, x0, w + d * 0.9 * t, y, 6, S.shade(colour, 0.9 + 0.03 * k))


def barn(pen):
    for name in ("barnback", "barncover", "barndoor"):
        pen.symbol(name)


def truck(pen):
    for name in ("truckback", "truckbitmap", "Truckdoor01"):
        pen.symbol(name)


def bales(pen, count):
    ink = pen.layer()
    for k in range(count):
        x, y = -50 + k * 14, -4 - (k % 2) * 10
        ink.oval(x, y, 3.6, 3, "#e3c46a", pen.edge("#b99a3a"))
        ink.oval(x + 1.6, y, 1.6, 2.6, "#c9a74a")


@timeline(FLA + "event_field_30")
def field_harvest(frames):
    """The field of wheat by the barn. Hole 2 reaps its first half with the truck
    ("settled"), hole 3 raises the ground in turf banks and reaps the rest ("settled2"),
    and it ends ploughed clean ("clean")."""
    def state(pen, frame):
        shadow(pen, 80, 26, 12)
        if frame >= 257:
            pen.at(-58, -34, 0.8).symbol("Graise1")
        barn(pen.at(-70, -30, 0.9))
        if frame >= 516:
            field_ground(pen, 999, ploughed=True)
            return
        first = between(frame, 2, 256)
        second = between(frame, 300, 500)
        cut = -FIELD_W / 2 + FIELD_W * (0.5 * first + 0.5 * second)
        field_ground(pen, cut)
        if frame >= 230:
            bales(pen, 3 if frame < 450 else 7)
        if frame >= 257:
            rise = between(frame, 257, 300)
            pen.at(50, -30 + 8 * (1 - rise), 0.4 + 0.6 * rise).symbol("Graise2")
        if 2 <= frame < 256 or 300 <= frame < 500:
            truck(pen.at(cut + 18, -10 - 8 * ((frame // 40) % 2), 0.8))
        elif frame >= 500:
            truck(pen.at(60, 6, 0.8))
    return by_frame(state, (1, 2, 80, 160, 230, 256, 257, 300, 400, 500, 516))



# -- the ski run: snow, flood, ice, thaw, the lake and the fall ---------------------------------
# The run's seasons by label: snow falls on it (rest), the foot of the run floods ("flood"),
# the flood freezes and its ice heaves ("burp02"), the ice melts ("melt"), the snow thaws
# into a lake where lily pads open ("lily", "loop"), and the fall turns its trees ("end").

SLOPE_W = 150
POOL_X, POOL_Y = 10, -8


def slope(pen, snow, grass, trees, winter):
    """The hill of the run rising to the back, its pines and the lift; in winter its
    snowy pines, flags and tracks."""
    w = SLOPE_W / 2
    hill = pts(-w, 0, -w + 8, -30, -30, -64, -6, -78, 20, -66, w - 10, -30, w, 0)
    pen.layer().smooth(hill, vertical([(0, S.shade(snow, 1.08)), (1, snow)], -78, 0), pen.edge(snow),
                       corners=(0, 6))
    if grass:
        pen.layer().smooth(pts(-w, 0, -w + 6, -14, -40, -26, 0, -22, 40, -26, w - 6, -14, w, 0), grass,
                           corners=(0, 6))
    if winter:
        pen.symbol("skislopedetails", 4, -22, 1.4)
    else:
        ink = pen.layer()
        for x, y, size in ((-58, -8, 14), (-50, -22, 12), (-40, -36, 10), (52, -10, 15), (44, -26, 12),
                           (34, -40, 10)):
            pine(ink, x, y, size, trees)
    pen.at(-16, -10, 1.0).symbol("Skilift")
    pen.at(-44, 4, 0.8).symbol("skilift_matte")


def pool(pen, fill, rim=None, rx=40, ry=13):
    pen.layer().oval(POOL_X, POOL_Y, rx, ry, fill, rim)


def snowfall(pen, amount, seed):
    ink = pen.layer()
    for k in range(int(18 * amount)):
        x = ((k * 37 + seed * 11) % 150) - 75
        y = -((k * 53 + seed * 7) % 90) - 4
        ink.circle(x, y, 0.9, "#ffffffdd")


@timeline(FLA + "ski_movie_47")
def ski_run(frames):
    def season(pen, frame):
        shadow(pen, 80, 24)
        if frame < 397:
            slope(pen, SNOW, None, PINE, True)
            if frame < 169:
                snowfall(pen, between(frame, 2, 150), frame)
            if frame >= 60:
                rise = between(frame, 60, 169)
                pool(pen, S.with_alpha(WATER, 0.55 + 0.35 * rise), None, 14 + 26 * rise, 4 + 9 * rise)
            if frame >= 200:
                freeze = between(frame, 200, 320)
                pool(pen, S.with_alpha("#d8eef8", freeze), pen.edge("#9ccbe0"))
                if freeze >= 1:
                    pen.at(POOL_X - 12, POOL_Y + 2, 0.9).symbol("frozenripple")
            if 320 <= frame < 397:
                heave = pen.layer()
                heave.smooth(pts(POOL_X + 8, POOL_Y, POOL_X + 14, POOL_Y - 7, POOL_X + 22, POOL_Y - 2,
                                 POOL_X + 18, POOL_Y + 3), "#eef8ff", pen.edge("#9ccbe0"))
                heave.line(pts(POOL_X - 20, POOL_Y + 3, POOL_X - 8, POOL_Y - 1, POOL_X + 2, POOL_Y + 4,
                               POOL_X + 10, POOL_Y - 2), 0.6, "#7fb0cc")
                if frame >= 380:
                    pen.at(POOL_X + 16, POOL_Y - 6, 0.6).symbol("icecap")
            if frame >= 380:
                pen.layer().oval(POOL_X, POOL_Y, 30, 9, S.with_alpha(WATER, 0.7))
        else:
            thaw = between(frame, 397, 450)
            fall = between(frame, 536, 601)
            grass = S.mix("#7fb85a", "#c59a3a", fall)
            slope(pen, S.mix("#eef6fb", "#c7d9a0", thaw), grass, S.mix(PINE, "#c8642a", fall * 0.7), thaw < 1)
            pen.at(POOL_X, POOL_Y + 2, 0.72).symbol("lakebottom")
            pen.at(POOL_X, POOL_Y + 2, 0.72).symbol("laketop")
            if frame >= 500:
                pen.at(POOL_X - 28, POOL_Y + 6).symbol("toad1")
                pen.at(POOL_X + 30, POOL_Y + 4).symbol("toad2")
            if fall > 0:
                leaves = pen.layer()
                for k in range(int(14 * fall)):
                    leaves.oval(((k * 29) % 120) - 60, -((k * 41) % 60) - 6, 1.2, 0.7, "#d9822b")
    return by_frame(season, (1, 90, 169, 260, 340, 380, 397, 450, 535, 601))


@timeline(FLA + "lilypads_48")
def lily_pads(frames):
    """Lily pads on the lake: none at rest, they open ("open"), drift and close their
    flowers ("fade"), then sink away ("fade2")."""
    spots = ((-18, 0, "Lily01"), (-6, 4, "Lily02"), (8, -2, "Lily01"), (18, 3, "Lily02"), (2, 8, "Lily02"))

    def pads(pen, frame):
        if frame < 3 or frame >= 158:
            return
        grow = between(frame, 3, 31)
        drift = between(frame, 32, 115)
        keep = len(spots) - int(4 * between(frame, 116, 158))
        for k, (x, y, name) in enumerate(spots[:keep]):
            if drift > 0.5 and name == "Lily01":
                name = "Lily02"
            pen.at(x + drift * (4 if k % 2 else -3), y + drift * 2, 0.3 + 0.7 * grow).symbol(name)
        if 60 <= frame < 116:
            pen.at(-6 + 10 * between(frame, 60, 115), 2, 0.9).symbol("toad3")
    return by_frame(pads, (1, 3, 10, 20, 31, 60, 90, 115, 130, 145, 158))



# -- the city: its towers, clock, mouth and tongue, its lifts, its bird --------------------------
# The city stands on its origin; its clock hangs on the middle tower, the mouth its tongue
# rolls out of is at the foot of the right-hand tower, and the bird nests on the tall tower.

CITY_TOWERS = ((-58, 18, 34, 14, "#8f9fb8"), (-40, 20, 58, 16, "#a8b4c8"), (-14, 28, 84, 18, "#c9c2b0"),
               (16, 22, 50, 16, "#9fb0a8"), (40, 18, 66, 14, "#b8a8b8"))
CLOCK_AT = (0, -66)
MOUTH_AT = (48, -2)
NEST_AT = (-30, -58)


def windows(ink, x, y, w, h, lit, colour):
    """Rows of windows on a tower's face, the share `lit` of them alight."""
    rows, columns = int(h / 10), max(1, int(w / 8))
    count = 0
    for r in range(rows):
        for c in range(columns):
            count += 1
            on = ((count * 7) % 10) / 10.0 < lit
            ink.rect(x + 2 + c * (w - 4) / columns, y - h + 4 + r * 10, (w - 4) / columns - 2, 5,
                     "#ffd86a" if on else colour)


def city(pen, lit, gate):
    shadow(pen, 70, 18)
    ink = pen.layer()
    for x, w, h, d, colour in CITY_TOWERS:
        block(ink, x, 0, w, h, d, colour, line=pen.edge(colour))
    lights = pen.layer()
    for x, w, h, d, colour in CITY_TOWERS:
        windows(lights, x, 0, w, h - 6, lit, S.shade(colour, 0.62))
    door = pen.layer()
    door.rect(-6, -14 * gate, 12, 14 * gate + 0.01, "#2a2320")
    door.rect(-7.5, -16, 15, 2.2 * (1 - gate) + 0.01, "#7a6a50")
    door.smooth(pts(MOUTH_AT[0] - 6, MOUTH_AT[1], MOUTH_AT[0] - 5, MOUTH_AT[1] - 6, MOUTH_AT[0] + 5,
                    MOUTH_AT[1] - 6, MOUTH_AT[0] + 6, MOUTH_AT[1]), "#5a2a2a", corners=(0, 3))
    tops = pen.layer()
    tops.line([(-14 + 14, -84), (-14 + 14, -96)], 0.8, "#555555")
    if lit >= 1:
        glow_dot(pen, 0, -40, 70, "#ffe08a33")


@timeline(FLA + "city_100")
def city_lights(frames):
    """The city by day; set going, its windows light tower by tower, its gate opens
    ("ball") and it stands lit ("end")."""
    def state(pen, frame):
        city(pen, between(frame, 2, 120), between(frame, 60, 120))
        if frame >= 160:
            flags = pen.layer()
            for x, h, colour in ((-40, 58, "#e0342c"), (40, 66, "#2c62e0"), (-58, 34, "#f2c230")):
                flags.line([(x + 4, -h - 2), (x + 4, -h - 12)], 0.5, "#444444")
                flags.poly([(x + 4, -h - 12), (x + 10, -h - 10), (x + 4, -h - 8)], colour)
    return by_frame(state, (1, 2, 60, 120, 160))


@timeline(FLA + "city_100.clock")
def clock_face(frames):
    def face(pen):
        pen.layer().circle(0, 0, 8, "#f7f3e6", (1, "#6b5a3a"))
        ticks = pen.layer()
        for k in range(12):
            a = math.radians(k * 30)
            ticks.line([(6 * math.sin(a), -6 * math.cos(a)), (7.2 * math.sin(a), -7.2 * math.cos(a))],
                       0.7 if k % 3 else 1.1, "#3a3020")
    return {1: drawn(face)}


def clock_hand(length, width, colour):
    """A hand pointing up from the clock's middle; the game turns it."""
    def hand(frames):
        return {1: drawn(lambda pen: pen.layer().poly(
            [(-width / 2, 1), (width / 2, 1), (width * 0.2, -length), (-width * 0.2, -length)], colour))}
    return hand


timeline(FLA + "city_100.clock.arm1")(clock_hand(6.8, 0.5, "#c8322a"))
timeline(FLA + "city_100.clock.arm2")(clock_hand(6, 1, "#2a2a2a"))
timeline(FLA + "city_100.clock.arm3")(clock_hand(4, 1.5, "#2a2a2a"))


@timeline(FLA + "city_100.clock.lock")
def clock_lock(frames):
    """The sign that the clock stands: a padlock over the face."""
    def padlock(pen):
        pen.layer().smooth(pts(-2.6, -1, -2.6, -6.5, 2.6, -6.5, 2.6, -1), None, (1, "#5a5a5a"), corners=(0, 3))
        body = pen.layer().rect(-3.6, -1.5, 7.2, 6, "#e8b52c", pen.edge("#e8b52c"), 1)
        body.circle(0, 1.2, 0.9, "#4a3a10")
    return {1: drawn(padlock)}


timeline(FLA + "city_100.city_lift01")(lambda frames: {1: drawn(lift_car, "#d1825a")})


@timeline(FLA + "tonguemove_102")
def tongue_mouth(frames):
    """The mouth the tongue rolls out of: shut at rest and when tucked, open while out."""
    def mouth(pen, frame):
        open_ = 2 <= frame < 100
        ink = pen.layer()
        ink.oval(0, 0, 7, 3.6 if open_ else 1.6, "#2a1414")
        lips = pen.layer()
        lips.oval(0, -3.6 if open_ else -1.4, 7.5, 1.3, "#c2404a")
        lips.oval(0, 3.4 if open_ else 1.4, 7, 1.1, "#a8343e")
    return by_frame(mouth, (1, 2, 100))


@timeline(FLA + "citymove_99")
def city_moves(frames):
    """The city's plaza: the city heaves up in a cloud of dust ("ball") and settles with its
    lamps alight ("settled")."""
    def plaza(pen, frame):
        pen.layer().oval(0, 0, 78, 22, "#b7ad9c", pen.edge("#b7ad9c"))
        pen.layer().oval(0, 0, 70, 18, None, (0.8, "#9c927f"))
        dust = between(frame, 2, 40) * (1 - between(frame, 40, 58))
        if dust > 0:
            ink = pen.layer()
            for k in range(9):
                a = math.radians(k * 40)
                ink.circle(66 * math.cos(a), 16 * math.sin(a) - 4, 6 + 10 * dust, S.with_alpha("#d9cdb8", 0.8 * dust))
        if frame >= 58:
            lamps = pen.layer()
            for x in (-66, -34, 30, 62):
                lamps.line([(x, 14), (x, 4)], 0.6, "#444444")
                lamps.circle(x, 3.5, 1.4, "#ffe08a")
    return by_frame(plaza, (1, 2, 20, 40, 50, 58))


def bird(pen, wings_up):
    """A big white bird flying to the left, its wings up or down."""
    white, beak = "#f4f4f0", "#f08a24"
    ink = pen.layer()
    if wings_up:
        ink.smooth(pts(2, -3, 4, -12, 10, -18, 8, -9, 6, -3), "#d8dde3", corners=(0,))
    ink.smooth(pts(-9, -2, -4, -5, 6, -4, 12, -2, 6, 0, -4, 1), white, pen.edge("#9aa4ae"))
    ink.smooth(pts(-8, -3, -12, -6, -14, -4, -11, -2), white, pen.edge("#9aa4ae"))
    ink.poly(pts(-14, -4.5, -18, -3.6, -14, -3), beak)
    ink.smooth(pts(9, -2, 15, -5, 14, -1), "#d8dde3")
    wing = pts(-1, -3, 3, 6, 9, 10, 7, 2, 5, -2) if not wings_up else pts(-1, -3, 0, -11, -4, -17, 3, -10, 5, -3)
    ink.smooth(wing, "#e6eaee", pen.edge("#9aa4ae"), corners=(0,))
    ink.circle(-12, -4.8, 0.6, "#1a1a1a")
    pen.layer().line(pts(2, 0.5, 4, 4), 0.5, beak)


def nest(pen):
    ink = pen.layer()
    ink.oval(0, 0, 9, 3.2, "#8a6a3a", pen.edge("#8a6a3a"))
    for k in (-6, 0, 6):
        ink.line([(k - 3, -1), (k + 3, 1)], 0.5, "#5a4020")


BIRD_PATH = ((3, NEST_AT), (15, (-60, -90)), (30, (-110, -70)), (45, (-130, -30)), (60, (-110, 0)),
             (80, (-80, 10)), (95, (-60, -40)), (110, (-40, -70)), (124, NEST_AT))


def bird_place(frame):
    for (f0, p0), (f1, p1) in zip(BIRD_PATH, BIRD_PATH[1:]):
        if f0 <= frame <= f1:
            t = between(frame, f0, f1)
            return p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t
    return NEST_AT


@timeline(FLA + "Birdanim_132")
def bird_flight(frames):
    """The bird on its nest atop the city; set going, it flies out, carries the ball down and
    lets it go ("ball"), and flies home ("end")."""
    def state(pen, frame):
        nest(pen.at(*NEST_AT))
        x, y = bird_place(frame)
        if frame <= 2 or frame >= 124:
            bird(pen.at(x, y - 2, 0.9, mirrored=frame >= 124), False)
        else:
            bird(pen.at(x, y - 6, 0.9, mirrored=frame > 80), (frame // 6) % 2 == 0)
    return by_frame(state, [1, 2] + list(range(3, 124, 10)) + [124])


def bird_ball_moves():
    """The ball lies in the nest at rest; the bird carries it under its feet and lets it go
    on the ground ("ball"), where it stays."""
    moves = {}
    for frame in range(3, 81, 6):
        x, y = bird_place(frame)
        moves[str(frame)] = {"x": round(x + 2, 1), "y": round(y - 1, 1)}
    x, y = bird_place(80)
    moves["84"] = {"x": round(x + 2, 1), "y": round(y + 12, 1)}
    return moves



# -- the museum of hole 14 ----------------------------------------------------------------------

MUSEUM_STONE = "#e8e0cf"
MUSEUM_ROOF = -40


def museum(pen, doors, light, banners):
    """A museum of stone: steps, a row of columns, a pediment; its great doors open by
    `doors` (0 to 1) on a lit hall."""
    shadow(pen, 52, 15)
    ink = pen.layer()
    block(ink, -46, 0, 92, 5, 26, S.shade(MUSEUM_STONE, 0.9), line=pen.edge(MUSEUM_STONE))
    block(ink, -40, -5, 80, 33, 20, MUSEUM_STONE, line=pen.edge(MUSEUM_STONE))
    hall = pen.layer()
    hall.rect(-9, -25, 18, 20, S.mix("#3a3028", "#ffe08a", light))
    if doors < 1:
        leaf = 9 * (1 - doors)
        hall.rect(-9, -25, leaf, 20, "#7a5a3a", pen.edge("#7a5a3a"))
        hall.rect(9 - leaf, -25, leaf, 20, "#6d5034", pen.edge("#7a5a3a"))
    for x in (-34, -24, -14, 14, 24, 34):
        pen.at(x, -5, 0.62).symbol("colmatt03")
    roof = pen.layer()
    roof.poly(pts(-44, -35, 44, -35, 44, -40, -44, -40), S.shade(MUSEUM_STONE, 0.95), pen.edge(MUSEUM_STONE))
    roof.poly(pts(-42, -40, 42, -40, 0, -54), S.shade(MUSEUM_STONE, 1.05), pen.edge(MUSEUM_STONE))
    roof.poly(pts(-30, -41.5, 30, -41.5, 0, -51), S.shade(MUSEUM_STONE, 0.85))
    if light > 0:
        glow_dot(pen, 0, -12, 22, S.with_alpha("#ffe08a", 0.6 * light))
    if banners:
        flags = pen.layer()
        for x, colour in ((-19, "#c8322a"), (19, "#2c62a8")):
            flags.poly([(x - 3, -33), (x + 3, -33), (x + 3, -16), (x, -19), (x - 3, -16)], colour, pen.edge(colour))


@timeline(FLA + "museum_95")
def museum_opens(frames):
    """The museum shut at rest; its doors swing open on a lit hall, the ball comes out
    ("ball"), the doors shut and it hangs out its banners ("end")."""
    def state(pen, frame):
        opening = between(frame, 2, 40) * (1 - between(frame, 70, 90))
        museum(pen, opening, between(frame, 10, 60) * (1 - between(frame, 75, 90)), frame >= 90)
    return by_frame(state, (1, 2, 15, 30, 40, 60, 70, 80, 90))


# -- the balloon of hole 15 --------------------------------------------------------------------
# At rest the balloon lies spread on the ground by its basket. Set going ("inflate"), the
# balloon itself (the child "balloon") stands up over its basket as it fills, rises with
# the ball in its basket ("ball"), lets the ball drop into the sand hole ("drain") and
# sails away ("done").

BALLOON_FULL = 100


def balloon_ground(pen, frame):
    shadow(pen, 10)
    burner = pen.layer()
    burner.rect(-7, 2, 14, 1.6, "#8d7a5a")
    if frame <= 2:
        pen.layer().smooth(pts(-6, -1, -30, -3, -36, 0, -30, 4, -6, 2), BALLOON_RED, pen.edge(BALLOON_RED))
        stripes = pen.layer()
        for k in range(3):
            stripes.smooth([(-10 - 8 * k, -2), (-14 - 8 * k, -2.6), (-16 - 8 * k, 2.8), (-12 - 8 * k, 2.2)],
                           BALLOON_GOLD)
        pen.symbol("Balloonmask")
    elif frame < BALLOON_FULL:
        glow_dot(pen, 0, -26 * between(frame, 3, BALLOON_FULL), 6, "#ffb35acc")


@timeline(FLA + "balloon_rise_140")
def balloon_rise(frames):
    return by_frame(balloon_ground, (1, 3, 30, 60, BALLOON_FULL))


def balloon_moves():
    """Where the balloon itself stands: squat on its basket and filling out until it is
    full, then rising, drifting over the sand hole and away."""
    moves = {"3": {"scaleY": 0.3}, "30": {"scaleY": 0.55}, "60": {"scaleY": 0.8}}
    path = {BALLOON_FULL: (0, 0), 110: (0, -16), 125: (-4, -46), 140: (-10, -80), 150: (-14, -96),
            165: (-20, -100), 180: (-24, -98), 195: (-30, -130), 210: (-40, -190), 219: (-50, -260)}
    moves.update({str(frame): {"x": x, "y": y, "scaleY": 1} for frame, (x, y) in path.items()})
    return moves


# -- the rocket of the last hole ------------------------------------------------------------------

LAUNCH_FRAMES = (1, 2, 20, 50, 80, 110, 140, 160, 220, 303)


def launch_pad(pen):
    steel = "#8a929c"
    shadow(pen, 34, 11)
    ink = pen.layer()
    block(ink, -26, 0, 52, 4, 22, "#9aa0a8", line=pen.edge("#9aa0a8"))
    ink.rect(-10, -4, 20, 2, "#3a3f47")
    tower = pen.layer()
    for x in (-22, -16):
        tower.line([(x, -4), (x, -74)], 1, steel)
    tower.line([(-22, -4)] + [(-22 + 6 * (k % 2), -4 - 10 * k) for k in range(1, 8)], 0.5, steel)
    tower.rect(-24, -76, 10, 3, "#d6332a")


@timeline(FLA + "rocketshiptakeoff_153")
def rocket_launch(frames):
    """The rocket on its pad; set going, its engines light, it lifts off and climbs out of
    sight, and the smoke clears off the empty pad ("ball" and after)."""
    def state(pen, frame):
        launch_pad(pen)
        climb = between(frame, 40, 160)
        height = 420 * climb ** 2
        smoke = between(frame, 2, 40) * (1 - between(frame, 160, 303))
        if smoke > 0:
            ink = pen.layer()
            for k in range(7):
                x = (k - 3) * 9
                ink.circle(x, -4 - abs(k - 3) * 1.5, 6 + 8 * smoke, S.with_alpha("#eeeae4", 0.85 * smoke))
        if frame < 160:
            if frame >= 20:
                flame = pen.layer()
                flame.smooth([(-5, -6 - height), (0, 12 - height + 6 * climb), (5, -6 - height), (0, -3 - height)],
                             vertical([(0, "#fff3b0"), (1, "#ff6a2a")], -6 - height, 12 - height), corners=(0, 1, 2))
            pen.at(0, -5 - height).symbol("bigrocketbitmap")
    return by_frame(state, LAUNCH_FRAMES)


# -- the temple of hole 13 ----------------------------------------------------------------------


@timeline(FLA + "aztecmove_91")
def temple_rises(frames):
    """The temple sunk low in its mound, its shrine showing; set going, it rises out of the
    ground in a cloud of dust ("ball") and settles between its guardian heads ("settled")."""
    def state(pen, frame):
        rise = between(frame, 2, 40)
        if frame >= 50:
            grow = between(frame, 50, 63)
            for x, name in ((-52, "Aztec_head"), (52, "Aztec_head2")):
                pen.symbol(name, x, 8, 1, 0.2 + 0.8 * grow)
        pen.symbol("Aztec", 0, 0, 1, 0.22 + 0.78 * rise)
        if rise < 1:
            pen.layer().smooth([(-50, 3), (-46, -4), (0, -7), (46, -4), (50, 3), (0, 10)], "#8a6a48",
                               pen.edge("#8a6a48"), corners=(0, 4))
        if 2 <= frame < 63:
            dust = 1 - between(frame, 40, 63)
            ink = pen.layer()
            for k in range(6):
                ink.circle(-44 + k * 17.6, -2 - (k % 2) * 4, 7 * dust + 2, S.with_alpha("#d9cdb8", 0.75 * dust))
    return by_frame(state, (1, 2, 10, 20, 30, 40, 50, 63))


timeline(FLA + "aztecmove_91.aztec")(lambda frames: {1: None})
timeline(FLA + "aztecmove_91.aztec.aztec_lift01", FLA + "aztecmove_91.aztec.aztec_lift02")(
    lambda frames: {1: drawn(lift_car, "#c9a13f")})


@timeline(FLA + "airductarrowfade_22")
def duct_arrows(frames):
    """Arrows painted on the ground along the city's ducts, fading out once played ("fade")."""
    def arrows(pen, frame):
        alpha = 1 - between(frame, 1, 16)
        if alpha <= 0:
            return
        ink = pen.layer()
        for k in range(3):
            x = 18 + k * 12
            ink.poly([(x, 5), (x + 5, 5), (x + 5, 3.5), (x + 9, 6), (x + 5, 8.5), (x + 5, 7), (x, 7)],
                     S.with_alpha("#f2c230", alpha))
    return by_frame(arrows, (1, 4, 8, 12, 16))


# -- small moving pieces ------------------------------------------------------------------------


@timeline(FLA + "block01_move_21")
def stone_block(frames):
    """A carved stone block that rises from the ground ("up") and sinks back ("down")."""
    heights = {1: 0, 2: 6, 3: 12, 4: 15, 5: 15, 6: 8, 7: 0}

    def state(pen, frame):
        h = heights[frame]
        shadow(pen, 12, 4, colour=S.with_alpha("#1c2618", 0.3 - h * 0.01))
        ink = pen.layer()
        block(ink, -10, -h, 20, 10, 12, "#a89a7c", line=pen.edge("#a89a7c"))
        glyph = pen.layer()
        glyph.rect(-6, -h - 8, 12, 6, None, (0.7, "#6b5f48"))
        glyph.circle(0, -h - 5, 1.4, "#6b5f48")
    return by_frame(state, range(1, 8))


@timeline(FLA + "sand_hole_29")
def sand_hole(frames):
    """A patch of sand that swirls and opens into a hole ("end")."""
    def state(pen, frame):
        pen.symbol("Sand")
        t = between(frame, 2, 29)
        if t > 0:
            ink = pen.layer()
            for k in range(3):
                a = frame * 25 + k * 120
                ink.curve(arc(0, 0, 4 + 12 * t, (4 + 12 * t) * 0.4, a, a + 150, 3), 0.6, "#b89a5a")
            pen.layer().oval(0, 0.5, 1 + 7 * t, (1 + 7 * t) * 0.42, "#3a2a1a")
    return by_frame(state, (1, 5, 10, 15, 20, 25, 29))


@timeline(FLA + "quiren_water_3")
def fountain_water(frames):
    """The fountain's pool, still at rest; set going, its jets leap high and settle to a
    steady play ("ball", "fade")."""
    def state(pen, frame):
        pen.layer().oval(0, 0, 32, 11, vertical([(0, "#7cc7ec"), (1, "#3f8fc4")], -11, 11))
        pen.layer().oval(0, 0, 24, 7.5, None, (0.6, "#ffffff77"))
        if frame < 2:
            return
        height = 30 * between(frame, 2, 10) - 14 * between(frame, 11, 19)
        jets = pen.layer()
        for k in range(5):
            a = math.radians(k * 72 + 18)
            x, y = 18 * math.cos(a), 6 * math.sin(a)
            jets.curve([(x, y), (x * 0.6, y - height * 1.1), (x * 0.2, y - height * 0.4)], 0.9, "#dff3ffdd")
        jets.poly([(-1, 0), (1, 0), (0.6, -height * 1.3), (-0.6, -height * 1.3)], "#eef8ffee")
        pen.layer().oval(0, 0, 26, 8, None, (1, "#ffffffaa"))
    return by_frame(state, (1, 2, 4, 6, 8, 10, 13, 16, 19))


@timeline(FLA + "quiren_lift_4")
def fountain_lift(frames):
    """The fountain's lift: a round plate on its nozzle; set going, a column of water rises
    under it and holds it up."""
    def state(pen, frame):
        column = 30 * between(frame, 2, 21)
        if column > 0:
            pen.layer().rect(-4, 0, 8, column, vertical([(0, "#dff3ffee"), (1, "#7cc7ec33")], 0, column))
            pen.layer().oval(0, 0, 9, 3.6, "#eef8ffcc")
        plate = pen.layer()
        plate.oval(0, 1, 9, 3.6, "#6b7a88")
        plate.oval(0, 0, 9, 3.6, "#a9c6d8", pen.edge("#a9c6d8"))
    return by_frame(state, (1, 2, 6, 11, 16, 21))


RISER_HEIGHTS = {1: 0, 2: 3, 6: 13, 10: 24, 14: 31, 19: 35, 24: 30, 28: 22, 32: 13, 35: 6, 38: 0}


@timeline("Airriser")
def air_riser(frames):
    """The riser: a platform on the blower's vent; it rides up on a column of air ("up")
    and sinks back down ("fall")."""
    def state(pen, frame):
        h = RISER_HEIGHTS[frame]
        if 2 <= frame < 38:
            pen.layer().rect(-6, -h, 12, h, vertical([(0, "#ffffff22"), (1, "#e6f6ff99")], -h, 0))
            air = pen.layer()
            for x in (-3, 0, 3):
                air.curve([(x, 0), (x + 1.5, -h * 0.5), (x, -h)], 0.5, "#ffffffaa")
        plate = pen.layer()
        plate.oval(0, -h - 4 + 1.2, 10, 4, "#4f5a66")
        plate.oval(0, -h - 4, 10, 4, "#e8b52c", pen.edge("#e8b52c"))
        plate.oval(0, -h - 4, 6, 2.4, None, (0.6, "#8a6a1a"))
    return by_frame(state, sorted(RISER_HEIGHTS))


@timeline(FLA + "airriser_332")
def riser_vent(frames):
    """The blower's vent under the riser: shut at rest, its louvres swing open ("open")."""
    def state(pen, frame):
        t = between(frame, 1, 19)
        pen.layer().oval(0, 0, 8, 3.2, "#3a3f47", pen.edge("#3a3f47"))
        ink = pen.layer()
        for k in range(-2, 3):
            ink.line([(k * 2.6 - 1.2 * (1 - t), -0.6 + k * 0.1), (k * 2.6 + 1.2 * (1 - t), 0.6 + k * 0.1)],
                     0.9 if t < 1 else 0.4, "#8d97a3")
    return by_frame(state, (1, 2, 6, 10, 14, 19))


# The burst is shown scaled down to 0.15 of its size, so it is drawn large.
PORTAL_SCALE = 1 / 0.15


@timeline("Portalanim")
def portal_burst(frames):
    """The burst of light where the ball goes through a portal: nothing at rest, a flash,
    a ring and rays spreading and fading."""
    def state(pen, frame):
        t = between(frame, 3, 25)
        if frame < 3 or t >= 1:
            return
        p = pen.at(0, 0, PORTAL_SCALE)
        glow_dot(p, 0, 0, 8 + 10 * t, S.with_alpha("#e2d4ff", 1 - t))
        rays = p.layer()
        for k in range(8):
            a = math.radians(k * 45 + 20 * t)
            r0, r1 = 4 + 14 * t, 8 + 22 * t
            rays.line([(r0 * math.cos(a), r0 * math.sin(a)), (r1 * math.cos(a), r1 * math.sin(a))], 1.2 * (1 - t),
                      S.with_alpha("#ffffff", 1 - t))
        p.layer().circle(0, 0, 6 + 18 * t, None, (1.5 * (1 - t) + 0.2, S.with_alpha("#a98bff", 1 - t)))
    pictures_ = by_frame(state, (3, 5, 8, 11, 14, 17, 20, 23, 25))
    pictures_[1] = None
    return pictures_


@timeline(FLA + "RobotArmAnim_90")
def robot_arm(frames):
    """The robot crane by the last cup: its arm swings over, lowers its hook, lifts the ball
    ("ball") and swings back to rest."""
    keys = ((1, -40, 0), (40, 10, 0), (70, 10, 14), (100, 10, 0), (150, -20, 0), (180, -40, 6), (213, -40, 0))

    def pose(frame):
        for (f0, a0, d0), (f1, a1, d1) in zip(keys, keys[1:]):
            if f0 <= frame <= f1:
                t = between(frame, f0, f1)
                return a0 + (a1 - a0) * t, d0 + (d1 - d0) * t
        return keys[-1][1], keys[-1][2]

    def state(pen, frame):
        turn, drop = pose(frame)
        shadow(pen, 14, 5)
        base = pen.layer()
        block(base, -8, 0, 16, 10, 10, "#e8b52c", line=pen.edge("#e8b52c"))
        base.circle(3, -14, 4, "#4a4f57")
        a = math.radians(-30 + turn * 0.25)
        reach = 44 * math.cos(math.radians(turn))
        tip = (3 + reach, -14 + 44 * math.sin(a) * 0.5 - 8)
        arm = pen.layer()
        arm.line([(3, -14), tip], 3, "#e8b52c")
        arm.line([(3, -14), tip], 0.6, "#8a6a1a")
        arm.circle(tip[0], tip[1], 2, "#4a4f57")
        hook = pen.layer()
        hook.line([tip, (tip[0], tip[1] + 8 + drop)], 0.4, "#333333")
        x, y = tip[0], tip[1] + 8 + drop
        hook.curve([(x, y), (x + 1.6, y + 3), (x - 1.4, y + 2.5)], 0.8, "#555555")
    return by_frame(state, (1, 15, 40, 55, 70, 100, 130, 150, 180, 213))


@timeline(FLA + "conveyor_412")
def conveyor(frames):
    """A conveyor belt; one start runs its belt round once."""
    def state(pen, frame):
        ink = pen.layer()
        block(ink, -24, 0, 48, 5, 10, "#4a4f57", top="#2f3338", line=pen.edge("#4a4f57"))
        marks = pen.layer()
        shift = ((frame - 1) % 11) * 0.8
        for k in range(5):
            x = -22 + k * 8.8 + shift
            marks.poly([(x, -5), (x + 2, -5), (x + 7.5, -9), (x + 5.5, -9)], "#f2c230")
        rollers = pen.layer()
        for x in (-24, 24):
            rollers.oval(x, -2.5, 1.6, 2.5, "#8d97a3")
    return by_frame(state, (1, 7, 13, 19, 25, 31, 37, 43))


@timeline(FLA + "mixer_302")
def mixer(frames):
    """A mixer's drum on its stand; each start turns the drum a third of a turn."""
    def state(pen, frame):
        turn = (frame - 1) / 147.0
        shadow(pen, 16, 5)
        stand = pen.layer()
        stand.line(pts(-10, 0, -6, -12), 1.2, "#5b636c")
        stand.line(pts(10, 0, 6, -12), 1.2, "#5b636c")
        pen.layer().oval(0, -16, 14, 9, vertical([(0, "#f27a3a"), (1, "#b8501f")], -25, -7), pen.edge("#d9602a"))
        bands = pen.layer()
        for k in range(3):
            phase = (turn * 3 + k / 3.0) % 1
            x = -12 + 24 * phase
            w = 1.5 + 3 * math.sin(math.pi * phase)
            bands.poly([(x - w, -8.5), (x + w, -8.5), (x + w * 0.6 + 2, -23.5), (x - w * 0.6 + 2, -23.5)], "#ffffff")
        pen.layer().oval(13, -18, 2, 4, "#3a2a20")
    return by_frame(state, (1, 16, 32, 47, 63, 79, 95, 113, 130, 148))


# -- loops --------------------------------------------------------------------------------------


def drifting_cloud(width, frames_drawn, path):
    def clouds(frames):
        def state(pen, frame):
            dx, dy, alpha = path(frame)
            p = pen.at(dx, dy)
            cloud(p, width, S.with_alpha("#ffffff", alpha), S.with_alpha("#d5e1ec", alpha))
        return by_frame(state, frames_drawn)
    return clouds


timeline(FLA + "cloud_52")(drifting_cloud(50, (1, 8, 15, 22), lambda f: (3 * math.sin(f / 29 * 2 * math.pi),
                                                                         -1.5 * math.cos(f / 29 * 2 * math.pi), 1)))
timeline(FLA + "cloudsmall_51")(drifting_cloud(28, (1, 8, 15, 22), lambda f: (-2 * math.sin(f / 29 * 2 * math.pi),
                                                                              math.cos(f / 29 * 2 * math.pi), 1)))
timeline(FLA + "cloud2_44")(drifting_cloud(42, (1, 12, 24, 36, 44),
                                           lambda f: (-40 * (1 - between(f, 1, 44)), 0, 0.3 + 0.7 * between(f, 1, 44))))


@timeline(FLA + "skilift_loop_57")
def ski_lift_loop(frames):
    """The ski lift's chairs riding up the cable, round and round."""
    def state(pen, frame):
        cable = pen.layer()
        cable.line(pts(-30, 0, 30, -30), 0.5, "#3a3a3a")
        chairs = pen.layer()
        for k in range(4):
            t = ((k + (frame - 1) / 18.0) / 4) % 1
            chair(chairs, -30 + 60 * t, -30 * t, ("#d9483b", "#3b7dd9", "#e8b83a", "#5ab04a")[k])
    return by_frame(state, (1, 4, 7, 10, 13, 16))


@timeline(FLA + "hotspringarrowmove_77")
def hot_spring_arrows(frames):
    """Arrows of steam rising off the hot spring, again and again."""
    def state(pen, frame):
        t = ((frame - 2) % 50) / 50.0
        pen.layer().oval(0, 0, 12, 4.5, vertical([(0, "#8fd8e8"), (1, "#3fa8c4")], -4.5, 4.5))
        ink = pen.layer()
        for k in range(2):
            u = (t + k * 0.5) % 1
            y = -4 - 20 * u
            ink.poly([(-4, y + 3), (0, y), (4, y + 3), (4, y + 4.6), (0, y + 1.6), (-4, y + 4.6)],
                     S.with_alpha("#ffffff", 1 - u))
    return by_frame(state, (1, 7, 12, 17, 22, 27, 32, 37, 42, 47))


def waves(colour, crest):
    def wave_loop(frames):
        def state(pen, frame):
            t = ((frame - 2) % 40) / 40.0
            pen.layer().rect(-24, -4, 48, 8, colour, radius=4)
            ink = pen.layer()
            for k in range(4):
                x = -24 + ((k * 12 + t * 12) % 48)
                ink.curve([(x, 0), (x + 3, -3), (x + 6, 0)], 1, crest)
        return by_frame(state, (1, 9, 16, 23, 30, 37))
    return wave_loop


timeline(FLA + "airduct_wavemove_27")(waves("#d8ecf7aa", "#ffffff"))
timeline(FLA + "quiren_wavemove_14")(waves("#5fb3e0", "#dff3ff"))
timeline(FLA + "quiren_wavemove2_16")(waves("#3f8fc4", "#bfe6ff"))


@timeline(FLA + "cowheadbob_39")
def cow_head_bob(frames):
    """The cow's head nodding over the hedge."""
    return by_frame(lambda pen, frame: cow(pen, 0, (0, -1.4, 0.6, -0.4)[(frame - 1) // 4], 1), (1, 5, 9, 13))


# -- the score table's banks ---------------------------------------------------------------------

BANK_TAB = 70


@timeline(FLA + "banks_291")
def bank_tabs(frames):
    """The strip behind the score table's four bank tabs, the shown bank's place lit."""
    def state(pen, frame):
        pen.layer().rect(-4, -4, 4 * BANK_TAB + 8, 50, "#2b3a4a", radius=10)
        pen.layer().rect((frame - 1) * BANK_TAB, 0, BANK_TAB - 6, 42, "#f2c230", radius=8)
    return by_frame(state, range(1, 5))


def bank_button(path, manifest):
    bank = int(path[-1])
    pen = Pen(True)
    pen.layer().rect(3, 4, BANK_TAB - 12, 34, "#4f6b88", (1.5, "#c9d6e3"), 7)
    pen.parts.append(S.text(str(bank + 1), 3, 2, 28, "#ffffff", "Font05", BANK_TAB - 12, "center"))
    return pen.picture()



# -- the balls the scenery carries ---------------------------------------------------------------
# The bird and the balloon carry a ball of the player's colour; the game sends these clips
# to the frame of its colour (1 to 5).

BALL_COLOURS = ("#f4f4f4", "#e84a3a", "#3a8ae8", "#4ab85a", "#f2c230")


def carried_ball(pen, colour):
    pen.layer().circle(0, 0, 3.2, S.radial([(0, S.shade(colour, 1.6)), (0.7, colour), (1, S.shade(colour, 0.7))],
                                           (-1, -1), 4))


timeline(FLA + "Birdanim_132.ballcolour")(lambda frames: {1: drawn(carried_ball, BALL_COLOURS[0])})
timeline(FLA + "balloon_rise_140.balloon", FLA + "balloon_rise_140.balloon.ball",
         FLA + "balloon_rise_140.balloon.ball.ball")(lambda frames: {1: None})
timeline(FLA + "balloon_rise_140.balloon.ball.ball.ballcolour")(
    lambda frames: {k + 1: drawn(carried_ball, BALL_COLOURS[k % len(BALL_COLOURS)]) for k in range(frames)})


# -- the torpedo over holes 7 and 8 ---------------------------------------------------------------
# Played in the foreground, in the board's units from the board's origin. Hole 7 starts it:
# the sea floods in over the course ("enter", when the board is hidden) and a submarine
# comes to lie in wait ("ready"). Hole 8 plays on under the sea: the submarine takes aim
# ("ready2"). Hole 9 closes it: the sea drains away ("close") off the course ("bg"), and the
# torpedo flies over the course to its target and bursts ("hit"). Its rest and its "start"
# frame, where a run begun later holds it, show nothing.

SEA_BOX = (-420, -260, 1900, 1320)
SUB_AT = (430, 430)
TARGET = (600, 360)


def sea(pen, alpha):
    """The sea over the course, seen from above through its water: sand, rocks, weed and
    coral on its floor and the sun's light playing over them."""
    x, y, w, h = SEA_BOX
    pen.layer().rect(x, y, w, h, vertical([(0, S.with_alpha("#3aa6c9", alpha)), (1, S.with_alpha("#0f5580", alpha))],
                                           y, y + h))
    if alpha < 1:
        return
    floor = pen.layer()
    for cx, cy, rx in ((180, 520, 200), (640, 300, 230), (900, 620, 190), (360, 180, 150), (520, 700, 220)):
        floor.smooth(arc(cx, cy, rx, rx * 0.42, 0, 330, 10), S.with_alpha("#d8c48a", alpha * 0.4))
    ripples = pen.layer()
    for cx, cy, rx in ((180, 520, 200), (640, 300, 230), (900, 620, 190), (520, 700, 220)):
        for k in (-1, 0, 1):
            ripples.curve([(cx - rx * 0.6, cy + k * 18), (cx, cy + k * 18 - 10), (cx + rx * 0.6, cy + k * 18)], 1.2,
                          S.with_alpha("#f2e6bf", alpha * 0.5))
    rocks = pen.layer()
    for k in range(6):
        rx, ry = (k * 173 + 40) % 1050 - 40, 200 + (k * 157) % 560
        rocks.smooth([(rx + dx, ry + dy) for dx, dy in pts(-18, 0, -12, -9, 6, -11, 18, -3, 10, 5, -8, 5)],
                     S.with_alpha("#5a6a70", alpha))
    life = pen.layer()
    for k in range(9):
        x0, y0 = (k * 137) % 1100 - 60, 140 + (k * 211) % 640
        for j in (-6, 0, 6):
            life.curve([(x0 + j, y0), (x0 + j - 6, y0 - 14), (x0 + j + 4, y0 - 28), (x0 + j - 2, y0 - 40 - abs(j))],
                       3.2, S.with_alpha("#3f9a4a", alpha))
    for k in range(5):
        x0, y0 = (k * 211 + 90) % 1000, 230 + (k * 173) % 520
        for j in range(5):
            a = math.radians(200 + j * 35)
            life.line([(x0, y0), (x0 + 14 * math.cos(a), y0 + 12 * math.sin(a))], 3, S.with_alpha("#f27a8a", alpha))
    light = pen.layer()
    for k in range(8):
        x0, y0 = (k * 97) % 980, 120 + (k * 131) % 680
        light.curve([(x0, y0), (x0 + 20, y0 - 8), (x0 + 40, y0 + 4), (x0 + 60, y0 - 4)], 1.6,
                    S.with_alpha("#bfe8ff", alpha * 0.5))


def bubbles(pen, x, y, rise):
    ink = pen.layer()
    for k in range(5):
        u = (rise + k * 0.2) % 1
        ink.circle(x + 4 * math.sin(k * 2 + u * 6), y - 70 * u, 2 + 2 * u, None, (0.8, "#e6f6ffaa"))


def sea_life(pen, frame):
    swim = (frame - 60) * 1.5
    for k, (x, y, name) in enumerate(((260, 360, "fishorangebitmap"), (300, 390, "fishorangebitmap"),
                                      (700, 470, "fishbluebitmap"), (740, 500, "fishbluebitmap"),
                                      (560, 250, "fishbluebitmap"))):
        fish = pen.at(x + swim * (1 if k % 2 else 0.6), y, 3)
        fish.symbol(name)
        fish.symbol(name.replace("fish", "fishtail"))
    pen.at(220 + swim * 0.4, 560, 2.4).symbol("whalebitmap")


def submarine_at(pen, x, y, periscope_up, rise=0.0):
    sub = pen.at(x, y, 2.6)
    if periscope_up:
        sub.symbol("periscope", 1.6, -15, 0.5)
    sub.symbol("Submarine")
    bubbles(pen, x - 70, y - 10, rise)


@timeline(FLA + "torpedo_seq_372")
def torpedo_sequence(frames):
    def state(pen, frame):
        if frame < 60:
            t = between(frame, 2, 59)
            sea(pen, 0.25 + 0.6 * t)
            submarine_at(pen, SUB_AT[0] - 420 * (1 - t), SUB_AT[1], False)
        elif frame <= 145:
            sea(pen, 1)
            sea_life(pen, frame)
            submarine_at(pen, SUB_AT[0] - 40 * (1 - between(frame, 60, 126)), SUB_AT[1], frame >= 90,
                         between(frame, 60, 145) * 4)
            if frame >= 128:
                aim = pen.layer()
                aim.line([(SUB_AT[0] + 70, SUB_AT[1] - 14), TARGET], 1.2,
                         S.with_alpha("#ff5a3a", between(frame, 128, 145)))
        elif frame < 180:
            t = between(frame, 146, 179)
            sea(pen, 0.85 * (1 - t))
            submarine_at(pen, SUB_AT[0] - 200 * t, SUB_AT[1] + 20 * t, False)
        elif frame < 220:
            t = between(frame, 180, 219)
            x = SUB_AT[0] + 60 + (TARGET[0] - SUB_AT[0] - 60) * t
            y = SUB_AT[1] - 10 + (TARGET[1] - SUB_AT[1] + 10) * t
            trail = pen.layer()
            for k in range(5):
                trail.circle(x - 14 - 10 * k, y + 4 + 4 * k, 3 + k, S.with_alpha("#ffffff", 0.7 - 0.12 * k))
            pen.at(x, y, 3).symbol("torpedo_small")
        elif frame < 275:
            t = between(frame, 220, 274)
            glow_dot(pen, TARGET[0], TARGET[1], 30 + 50 * t, S.with_alpha("#ffe08a", 1 - t))
            pen.at(TARGET[0], TARGET[1] + 10, 1.6 + 1.6 * t).symbol("whalesplash")
    pictures_ = by_frame(state, (2, 30, 59, 60, 126, 128, 145, 146, 163, 179, 180, 193, 206, 220, 236, 255, 275))
    pictures_[1] = None
    pictures_[127] = None
    return pictures_


# -- the movie's questions ----------------------------------------------------------------


def pictures(path, kind, frames, manifest):
    if kind == "image" and path in IMAGES:
        return {1: picture(IMAGES[path]), 2: picture(IMAGES[path], fine=True)}
    if kind == "timeline" and path in TIMELINES:
        return TIMELINES[path](frames)
    return None


def button(path, manifest):
    if path.startswith(FLA + "banks_291.bank"):
        return bank_button(path, manifest)
    return None
