"""What plays over the course: the hole flag, the aiming arrows, the finger gauge and the
drag notice, the ball's locator with the stroke count, the celebrations (medal stars,
fireworks, rainbows, the points counter, the new-best marker, the hole's rays) and the
closing scene's orbit with its score and play buttons.

Units are each clip's own pixels. The clips the game lays on the course (the flag, the
arrows, the locator, the gauge, the rays) are drawn in board units, which the camera
shows at about 2 to 2.5 design units each; the arrows are further squashed onto the
ground, so their local +y is the way the ball leaves. A clip whose frames change is
given a picture at a few frames, each standing until the next.
"""

import math

from .shapes import Layer, ellipse_points, layers, linear, mix, radial, rounded_rect_points, text, with_alpha

INK = "#1b2232"
WHITE = "#ffffff"
GOLD = "#ffd23f"
CYAN = "#45e3ff"
# The fireworks' and stars' colours, in turn.
SPARKS = ("#ffd23f", "#ff5fa8", "#4fe3ff", "#8cff5a", "#ffffff", "#ff8a3d", "#b78cff")


# ----- small drawing helpers

def star_points(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    return [(cx + (outer if k % 2 == 0 else inner) * math.cos(turn + math.pi * k / points),
             cy + (outer if k % 2 == 0 else inner) * math.sin(turn + math.pi * k / points))
            for k in range(2 * points)]


def band_points(cx, cy, inner, outer, start, sweep, segments=24, squash=1.0):
    """An arc of a ring from angle `start` over `sweep` (radians), `squash` flattening it."""
    count = max(2, int(segments))
    angles = [start + sweep * k / count for k in range(count + 1)]
    out = [(cx + outer * math.cos(a), cy + outer * squash * math.sin(a)) for a in angles]
    back = [(cx + inner * math.cos(a), cy + inner * squash * math.sin(a)) for a in reversed(angles)]
    return out + back


def glow(cx, cy, radius, colour, strength=1.0):
    """A soft round light fading out to its edge."""
    return Layer().circle(cx, cy, radius, radial([(0, with_alpha(colour, strength)),
                                                   (0.45, with_alpha(colour, 0.45 * strength)),
                                                   (1, with_alpha(colour, 0))], (cx, cy), radius), segments=20)


def label(words, cx, cy, size, colour=WHITE, font="Font05", align="center", width=None):
    """Words whose capitals stand centred on the height `cy`; centred on `cx`, or starting
    (left) or ending (right) there."""
    width = width if width is not None else size * 0.8 * len(words) + 10
    x = {"center": cx - width / 2, "left": cx - 2, "right": cx - width + 2}[align]
    return text(words, x, cy - 2 - 0.565 * size, size, colour, font, width, align)


def keyed(frames, keys, draw, blank=()):
    """Pictures drawn at the key frames that the clip has, and none from each `blank` frame."""
    drawn = {frame: draw(frame) for frame in keys if frame <= frames}
    drawn.update({frame: None for frame in blank if frame <= frames})
    return drawn


def still(*parts):
    return {1: layers(*parts)}


NOTHING = {1: None}


def ease_out(t):
    t = max(0.0, min(1.0, t))
    return 1 - (1 - t) * (1 - t)


# ----- the hole flag

PENNANT = [(1.1, 0.5), (53, 0.5), (46.5, 16), (53, 31.5), (1.1, 31.5)]
DISC = (14, 16, 11.5)


def pole(top, length):
    """A piece of the flag's pole, grey with a light down its left side."""
    return [Layer().rect(-1.1, top, 2.2, length, "#9aa3ae"), Layer().rect(-0.7, top, 0.7, length, "#f4f6f8")]


def flag_foot(frames):
    return still(Layer().ellipse(0, 0, 4.5, 1.8, "#00000066"))


def flag_stick(frames):
    """The pole from the cup upward, 79 units at its full scale."""
    return still(*pole(-79, 79))


def flag_back(frames):
    """The pennant's shadow behind the pole."""
    return still(Layer().contour([(x + 1.6, y + 2.0) for x, y in PENNANT], "#0000004d"))


def flag_pennant(frames):
    """The top of the pole and the pennant hanging from it, with its disc and "PAR"."""
    cloth = linear([(0, "#b8261b"), (0.3, "#ff5a3a"), (0.62, "#d7321f"), (1, "#f34c30")], (1, 0), (53, 0))
    fold = Layer().contour([(20, 0.5), (30, 0.5), (27, 31.5), (17, 31.5)], "#ffffff1f")
    return still(*pole(-1, 26),
                 Layer().contour(PENNANT, cloth, (0.6, "#6e120b")),
                 fold,
                 Layer().circle(0, -2.2, 2.5, radial([(0, "#fff6c8"), (0.5, GOLD), (1, "#b07d12")], (-0.8, -3), 2.6)),
                 label("PAR", 38, 7.5, 9.5, WHITE))


def flag_ring(frames):
    cx, cy, r = DISC
    return still(Layer().circle(cx, cy, r, radial([(0, WHITE), (0.8, "#fff4e6"), (1, "#ffd9c7")], (cx - 3, cy - 3), r),
                                (0.9, GOLD)))


def flag_hole_number(frames):
    cx, cy, _ = DISC
    return keyed(frames, range(2, 20), lambda f: layers(label(str(f - 1), cx, cy, 14, INK)), blank=(1,))


def flag_par(frames):
    return keyed(frames, range(2, 9), lambda f: layers(label(str(f - 1), 38, 21, 14, WHITE)), blank=(1,))


# ----- the aiming arrows

def strength_colour(strength):
    """Green for a soft stroke, yellow for a middling one, red at full power."""
    if strength < 0.5:
        return mix("#45e05a", "#ffd93b", strength * 2)
    return mix("#ffd93b", "#ff3b2e", (strength - 0.5) * 2)


HEAD = [(-7, 8), (0, 12), (7, 8), (0, 27)]
STICK = [(-2.2, -8), (2.2, -8), (1.0, -100), (-1.0, -100)]


def arrow_head(shadow):
    if shadow:
        return still(Layer().contour([(x * 1.25, y * 1.1 - 1) for x, y in HEAD], "#0a0d1480"))
    return still(Layer().contour(HEAD, linear([(0, "#fffbe6"), (1, GOLD)], (0, 8), (0, 27)), (0.8, "#3a2a05")))


def arrow_stick(frames):
    """The stick back toward the finger, its colour by the frame (1 to 101: the strength)."""
    def draw(frame):
        colour = strength_colour((frame - 1) / 100)
        fill = linear([(0, colour), (0.75, with_alpha(colour, 0.75)), (1, with_alpha(colour, 0.25))],
                      (0, -8), (0, -100))
        return layers(Layer().contour(STICK, fill, (0.6, "#00000099")))
    return keyed(frames, range(1, 102, 10), draw)


def arrow_stick_shadow(frames):
    """The second arrow, a little below the first: its stick's shadow, whatever the strength."""
    return still(Layer().contour([(x * 1.4, y) for x, y in STICK], "#0a0d1473"))


def arrowstick(frames):
    """The stick on its own: its dark edge, with its hue inside."""
    return {1: layers(Layer().contour([(x * 1.5, y) for x, y in STICK], "#141a26"))}


def arrowstick_hue(frames):
    fill = linear([(0, "#45e05a"), (0.5, "#ffd93b"), (1, "#ff3b2e")], (0, -8), (0, -100))
    return still(Layer().contour(STICK, fill))


# ----- the finger gauge: markers closing on the drag still needed

def finger_bubble(frames):
    """Shown at frame 2: a bubble over the gauge's track."""
    bubble = Layer().contour(rounded_rect_points(-54, -36, 108, 50, 10), "#ffffffe6", (1.2, INK))
    tail = Layer().contour([(-7, 13.4), (7, 13.4), (0, 23)], "#ffffffe6")
    track = Layer().rect(-24, 0.5, 48, 3, "#1b223240", radius=1.5)
    return {1: None, 2: layers(bubble, tail, track, label("PULL BACK", 0, -22, 14, INK))}


def gauge_marker(direction):
    """A marker pointing toward the gauge's middle: from the right (-1) or the left (1)."""
    points = [(-6 * direction, -7), (-6 * direction, 7), (3 * direction, 0)]
    return lambda frames: still(Layer().contour(points, "#ff7a2a", (0.8, INK)))


def gauge_line(frames):
    return still(Layer().rect(-50, -1.5, 100, 3, linear([(0, "#ffb347"), (0.5, "#ff5a2a"), (1, "#ffb347")],
                                                          (-50, 0), (50, 0))))


# ----- the drag notice: touch anywhere and pull back, not on the ball. The player taps it
# away, so the area it takes a press in stays the one its three clips have always
# covered: three boxes of 100 by 60 stepped down by (20, 15), each with its edge.

NOTICE_AREA = [(-1, -1), (101, -1), (101, 14), (121, 14), (121, 29), (141, 29), (141, 91), (39, 91), (39, 76),
               (19, 76), (19, 61), (-1, 61)]
NOTICE_BALL = (73, 37)
NOTICE_PRESS = (53, 37)


def notice_finger(x, y, pressed):
    """A fingertip seen from above, its nail toward the top."""
    touch = Layer().circle(x, y, 7, None, (1.2, "#45e3ffcc"), segments=20) if pressed else None
    tip = Layer().ellipse(x, y + 6, 6, 8.5, "#f2c7a5", (0.8, "#7a4a2a"), segments=20)
    nail = Layer().ellipse(x, y + 1.5, 3.4, 3, "#fde7d8", (0.5, "#b27a5a"), segments=12)
    return [touch, tip, nail]


def drag_notice(frames):
    """The panel and a finger that comes in, presses beside the ball and pulls back, over
    and over from the "loop" frame (30)."""
    area = Layer().contour(NOTICE_AREA, "#00000000")
    panel = Layer().contour(rounded_rect_points(0, 0, 100, 60, 9, 3), "#1b2842")
    edge = Layer().contour(rounded_rect_points(1.5, 1.5, 97, 57, 7.5, 3), None, (1.4, CYAN))
    px, py = NOTICE_PRESS

    def draw(frame):
        if frame < 30:
            t = ease_out((frame - 1) / 20)
            x, y, pressed = px - 26 * (1 - t), py + 6 * (1 - t), frame >= 22
        else:
            t = ease_out((frame - 38) / 20) if frame >= 38 else 0
            x, y, pressed = px - 34 * t, py, frame < 64
        trail = Layer().polyline([(x + 3, y), (px, py)], 1.4, "#45e3ff99") if frame > 38 else None
        return layers(area, panel, edge, Layer().circle(px, py, 1.6, "#45e3ff99", segments=12), trail,
                      *notice_finger(x, y, pressed))
    return keyed(frames, (1, 11, 22, 30, 40, 50, 58, 64), draw)


def drag_notice_words(frames):
    """What to do, and the way the ball goes: away from the pull."""
    bx, by = NOTICE_BALL
    arrow = Layer().contour([(bx + 7, by - 1.8), (bx + 15, by - 1.8), (bx + 15, by - 5.5), (bx + 23, by),
                             (bx + 15, by + 5.5), (bx + 15, by + 1.8), (bx + 7, by + 1.8)], "#9be04a", (0.6, INK))
    return still(arrow, label("PULL BACK", 50, 12, 11))


def notice_ball(frames):
    bx, by = NOTICE_BALL
    shine = radial([(0, WHITE), (0.6, "#e9eef5"), (1, "#9aa6b8")], (bx - 2, by - 2), 6.5)
    return still(Layer().ellipse(bx + 1, by + 5, 5, 1.6, "#00000059", segments=16),
                 Layer().circle(bx, by, 5.5, shine, (0.6, "#5c677a"), segments=24))


# ----- the locator: rings around the resting ball and a tab with the stroke count

PILL = (-38, -39, 76, 20)


def locator_ground_ring(frames):
    """Dashes of a ring on the ground around the ball (the ground lies 3 below its middle)."""
    ring = Layer()
    for k in range(12):
        ring.contour(band_points(0, 3, 10, 13.5, 2 * math.pi * k / 12, 2 * math.pi / 12 * 0.62, 6, 0.42), CYAN,
                     (0.4, "#0e5a6a"))
    return still(ring)


def locator_ball_ring(frames):
    ring = Layer().circle(0, 0, 9.5, None, (1.2, "#ffffffe6"), segments=40)
    ticks = Layer()
    for angle in (0, 90, 180, 270):
        a = math.radians(angle)
        ticks.polyline([(9.5 * math.cos(a), 9.5 * math.sin(a)), (13 * math.cos(a), 13 * math.sin(a))], 1.6, WHITE)
    return still(ring, ticks)


def locator_glow(radius, squash, colour):
    """The soft light under a ring, which the game keeps as a bitmap of its own size."""
    return lambda frames: still(Layer().ellipse(0, 3 if squash < 1 else 0, radius, radius * squash,
                                                radial([(0, with_alpha(colour, 0)), (0.7, with_alpha(colour, 0.35)),
                                                        (1, with_alpha(colour, 0))], (0, 0), radius, radius * squash)))


def locator_count(frames):
    """The stroke to play: frame n shows stroke n - 1 (the game shows the strokes played
    plus two)."""
    x, y, w, h = PILL
    return keyed(frames, range(2, frames + 1),
                 lambda f: layers(label("STROKE %d" % (f - 1), 0, y + h / 2, 11, WHITE)), blank=(1,))


def stroke_tab(frames):
    """The tab with its stem to the ring; it flashes as it shows."""
    x, y, w, h = PILL

    def draw(frame):
        halo = {1: 5, 4: 3, 7: 1.5}.get(frame)
        parts = []
        if halo:
            parts.append(Layer().contour(rounded_rect_points(x - halo, y - halo, w + 2 * halo, h + 2 * halo,
                                                             h / 2 + halo), "#45e3ff59"))
        parts.append(Layer().contour([(-3.5, y + h - 0.5), (3.5, y + h - 0.5), (0, -12)], "#17233bdd"))
        parts.append(Layer().contour(rounded_rect_points(x, y, w, h, h / 2), "#17233be6", (1.1, CYAN)))
        return layers(*parts)
    return keyed(frames, (1, 4, 7, 10), draw)


# ----- medal stars: a burst that spreads from the medal and fades

def medal_stars(frames):
    def draw(frame):
        t = (frame - 2) / 26
        parts = []
        if t < 0.3:
            parts.append(glow(0, 0, 6 + 14 * t, "#fff3b0", 1 - t / 0.3))
        for ring, (count, reach, size, phase) in enumerate(((12, 19, 1.7, 0.0), (9, 12, 1.25, 0.35))):
            d = 2 + reach * ease_out(t * (1.2 if ring else 1))
            r = size * (1 - 0.45 * t)
            alpha = 1 - max(0.0, (t - 0.55) / 0.45)
            groups = {}
            for k in range(count):
                groups.setdefault(SPARKS[(k + ring * 3) % len(SPARKS)], []).append(k)
            for colour, ks in sorted(groups.items()):
                layer = Layer()
                for k in ks:
                    a = 2 * math.pi * (k + phase) / count + t * 0.6
                    layer.contour(star_points(d * math.cos(a), d * math.sin(a), r, r * 0.4, 4, turn=a),
                                  with_alpha(colour, alpha))
                parts.append(layer)
        return layers(*parts)
    return keyed(frames, (2, 6, 10, 15, 21, 26), draw, blank=(1, 29))


# ----- fireworks

def firework_burst(frames):
    """The orbit's firework: a spark rises from the middle, bangs at frame 40 and bursts
    into coloured rays that fall and fade by the end."""
    def rise(frame):
        t = (frame - 2) / 38
        d = 8 + 50 * ease_out(t)
        return layers(Layer().polyline([(0, -d + 10), (0, -d + 3)], 1.2, "#fff3b088"),
                      glow(0, -d, 4, "#fff6d0"), Layer().circle(0, -d, 1.3, WHITE))

    def burst(frame):
        t = (frame - 41) / 36
        cx, cy = 0, -58
        reach = 6 + 30 * ease_out(t)
        fade = 1 - max(0.0, (t - 0.45) / 0.55)
        parts = [glow(cx, cy, 12 * (1 - t) + 3, "#ffffff", 0.9 * (1 - t))] if t < 0.5 else []
        for group in range(4):
            layer = Layer()
            colour = with_alpha(SPARKS[group], fade)
            for k in range(group, 12, 4):
                a = 2 * math.pi * k / 12 + 0.2 * group
                r0, r1 = reach * 0.55, reach
                droop = 6 * t * t
                layer.polyline([(cx + r0 * math.cos(a), cy + r0 * math.sin(a) + droop * 0.5),
                                (cx + r1 * math.cos(a), cy + r1 * math.sin(a) + droop)], 1.6 * (1 - 0.5 * t) + 0.4,
                               colour)
                layer.circle(cx + r1 * math.cos(a), cy + r1 * math.sin(a) + droop, 1.5 * (1 - 0.4 * t), colour,
                             segments=6)
            parts.append(layer)
        return layers(*parts)
    rising = keyed(frames, (2, 12, 22, 32), rise)
    bursting = keyed(frames, (41, 46, 53, 61, 70), burst, blank=(1, 79))
    return {**rising, **bursting}


def launch_spark(frames):
    """A launch from the ground: its bright head climbs, then sparkles fade at the top."""
    height = 150

    def draw(frame):
        if frame <= 28:
            t = ease_out((frame - 2) / 26)
            y = -height * t
            return layers(glow(0, y, 7, "#fff1c2"), Layer().circle(0, y, 2, WHITE))
        t = (frame - 29) / 9
        layer = Layer()
        for k in range(8):
            a = 2 * math.pi * k / 8 + 0.3
            r = 8 + 10 * t
            layer.contour(star_points(r * math.cos(a), -height + r * math.sin(a) + 4 * t, 2.4 * (1 - 0.5 * t), 0.9),
                          with_alpha("#fff6d6", 1 - t))
        return layers(layer)
    return keyed(frames, (2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35), draw, blank=(1, 38))


def launch_trail(frames):
    """The launch's trail behind its head, pale so that its tint colours it, and a blossom
    of the same colour at the top as the head bursts; nothing where it rests, at frames 1
    and 29."""
    height = 150

    def draw(frame):
        t = ease_out((frame - 2) / 26)
        top = -height * t
        if frame >= 26:
            return layers(glow(0, top, 26, "#ffffff", 0.85), Layer().circle(0, top, 7, "#ffffffcc"))
        bottom = min(0.0, top + 70)
        return layers(Layer().contour([(-2.4, top + 3), (2.4, top + 3), (0.6, bottom), (-0.6, bottom)],
                                      linear([(0, "#ffffffee"), (1, "#ffffff00")], (0, top), (0, bottom))))
    return keyed(frames, (2, 5, 8, 11, 14, 17, 20, 23, 26), draw, blank=(1, 29))


# ----- rainbows

RAINBOW = ("#ff4d4d", "#ff9a3d", "#ffe14d", "#5fe06a", "#4db8ff", "#8a6cff")


def rainbow_arc(cx, cy, radius, width, fraction, alpha=0.85, segments=20):
    """The rainbow's bands over `fraction` of a half circle, from its left foot."""
    parts = []
    band = width / len(RAINBOW)
    for k, colour in enumerate(RAINBOW):
        outer = radius - k * band
        parts.append(Layer().contour(band_points(cx, cy, outer - band, outer, math.pi, math.pi * fraction,
                                                 max(3, int(segments * fraction))), with_alpha(colour, alpha)))
    return parts


def background_rainbow(frames):
    """The course's rainbow: full at frame 1, draining with the frames to nothing at 101."""
    def draw(frame):
        fraction = (101 - frame) / 100
        return layers(*rainbow_arc(0, 0, 260, 60, fraction, 0.55))
    return keyed(frames, range(1, 101, 20), draw, blank=(101,))


def rainbow_gather(frames):
    return still(glow(-230, 0, 30, "#fff6d8", 0.8))


def rainbow_gather_spark(frames):
    """A spark shown at frame 2 of a gathering."""
    return keyed(frames, (2,), lambda f: layers(glow(0, 0, 24, "#fff6d8"),
                                                Layer().contour(star_points(0, 0, 10, 3, 4), WHITE)), blank=(1,))


def rainbow_mini(frames):
    return NOTHING


def rainbow_absorb(frames):
    """A small rainbow drawn in toward its middle and gone."""
    def draw(frame):
        t = (frame - 1) / 24
        return layers(*rainbow_arc(0, 0, 40 * (1 - 0.8 * t), 14 * (1 - 0.7 * t), 1, 0.9 * (1 - t), 16),
                      glow(0, 0, 10 + 10 * t, "#fff6d8", 0.3 + 0.6 * t))
    return keyed(frames, (1, 12), draw, blank=(25,))


# ----- the points counter and the new-best marker

def _arc(cx, cy, rx, ry, start, sweep, segments=7):
    return ellipse_points(cx, cy, rx, ry, segments, start, sweep)


def _loop(cx, cy, rx, ry, start=0.0):
    points = ellipse_points(cx, cy, rx, ry, 12, start)
    return points + points[:1]


# The strokes of each digit on a grid 6 wide and 10 high around its middle.
DIGIT_STROKES = {
    "0": [_loop(0, 0, 3, 5)],
    "1": [[(-1.8, -3.2), (0.6, -5), (0.6, 5)]],
    "2": [_arc(0, -2, 3, 3, math.pi, math.pi + 0.6) + [(-3, 5), (3, 5)]],
    "3": [_arc(0, -2.5, 2.8, 2.5, math.pi + 0.3, 1.5 * math.pi - 0.3) + _arc(0, 2.5, 3, 2.5, -math.pi / 2,
                                                                             1.5 * math.pi - 0.3)],
    "4": [[(1.5, 5), (1.5, -5), (-3, 2), (3, 2)]],
    "5": [[(2.8, -5), (-2.2, -5), (-2.6, -0.3)] + _arc(0, 1.9, 3, 3.1, -2.4, 5.0)],
    "6": [[(2.6, -4.6), (0.6, -5), (-1.6, -4), (-2.8, -1.5)] + _loop(0, 2, 3, 3, math.pi)],
    "7": [[(-3, -5), (3, -5), (-0.8, 5)]],
    "8": [_loop(0, -2.6, 2.5, 2.4), _loop(0, 2.3, 3, 2.7)],
    "9": [_loop(0, -2, 3, 3), [(3, -2), (2.8, 1.5), (1.6, 4), (-0.6, 5), (-2.6, 4.6)]],
}


def drawn_digit(digit, cx, cy, height, colour, edge):
    """A digit drawn as strokes (no text field), `height` high around (cx, cy), with a
    dark edge."""
    k = height / 10
    under, over = Layer(), Layer()
    for stroke in DIGIT_STROKES[digit]:
        points = [(cx + x * k, cy + y * k) for x, y in stroke]
        under.polyline(points, 2.6 * k, edge)
        over.polyline(points, 1.5 * k, colour)
    return [under, over]


def points_digit(frames):
    """A digit of the counter centred on its place: frames 1 to 10 the digits 0 to 9,
    frame 11 none. White strokes with a dark edge, so that the counter's tint colours
    them and they read over any ground at every size the counter grows to."""
    return keyed(frames, range(1, 11), lambda f: layers(*drawn_digit(str(f - 1), 0, 0, 17, WHITE, INK)),
                 blank=(11,))


def points_zoom(frames):
    """A glow behind the counter that pulses at each thousand and bursts at the end."""
    def draw(frame):
        if frame < 12:
            t = (frame - 4) / 8
            return layers(glow(0, 0, 30 + 16 * t, "#ffffff", 0.5 * (1 - t)))
        t = (frame - 12) / 8
        rays = Layer()
        for k in range(12):
            a = 2 * math.pi * k / 12
            r0, r1 = 18 + 10 * t, 30 + 26 * t
            rays.contour([(r0 * math.cos(a - 0.06), r0 * math.sin(a - 0.06)), (r1 * math.cos(a), r1 * math.sin(a)),
                          (r0 * math.cos(a + 0.06), r0 * math.sin(a + 0.06))], with_alpha(GOLD, 1 - t))
        return layers(glow(0, 0, 40, "#fff3c0", 0.6 * (1 - t)), rays)
    return keyed(frames, (4, 6, 8, 12, 14, 16, 18), draw, blank=(1, 10, 20))


def new_best(frames):
    """A star badge behind the words that blinks while its loop plays."""
    def draw(frame):
        bright = frame < 5
        star = Layer().contour(star_points(0, 0, 34, 19, 10), GOLD if bright else "#c0901e", (1.4, "#5a3b00"))
        return layers(glow(0, 0, 50, "#fff3b0", 0.8) if bright else None, star)
    return keyed(frames, (1, 5), draw)


def new_best_words(frames):
    return still(label("NEW", 0, -6, 12, INK), label("BEST", 0, 7, 12, INK))


def hole_rays(frames):
    """Light rising from the cup when the ball drops in, then gone."""
    def draw(frame):
        t = (frame - 1) / 24
        height = 40 + 50 * ease_out(t)
        fade = 1 - max(0.0, (t - 0.4) / 0.6)
        parts = [Layer().ellipse(0, 0, 14 + 8 * t, 5 + 3 * t, with_alpha("#fff3b0", 0.7 * fade))]
        for k, (x, w) in enumerate(((-9, 4), (0, 6), (9, 4), (-16, 2.5), (16, 2.5))):
            h = height * (1.0, 1.2, 0.9, 0.7, 0.75)[k]
            colour = ("#fff6c8", "#ffffff", "#fff6c8", "#c8f4ff", "#c8f4ff")[k]
            parts.append(Layer().contour([(x - w, 0), (x + w, 0), (x + w * 0.4, -h), (x - w * 0.4, -h)],
                                         linear([(0, with_alpha(colour, 0.85 * fade)), (1, with_alpha(colour, 0))],
                                                (0, 0), (0, -h))))
        return layers(*parts)
    return keyed(frames, (1, 5, 9, 14, 19), draw, blank=(25,))


# ----- the closing scene: a planet with tabs on its orbits, fireworks over it, and the
# button that opens the score table (then the one that plays again). The buttons take a
# tap where their boxes have always been: 100 by 60 from their places, each with its edge.

PLANET = (330, 240, 50)
ORBITS = ((110, 36), (150, 50), (190, 64))


def orbit_backdrop(frames):
    """The planet, its ring and the orbits of the tabs, with a few stars."""
    cx, cy, r = PLANET
    paths = Layer()
    for rx, ry in ORBITS:
        for k in range(16):
            paths.contour(band_points(cx, cy, rx - 0.8, rx + 0.8, 2 * math.pi * k / 16, 2 * math.pi / 16 * 0.5, 2,
                                      ry / rx), "#8fb8ffb3")
    stars = Layer()
    for k in range(14):
        stars.contour(star_points((k * 173) % 520 + 10, (k * 97) % 360 + 10, 4, 1.2, 4), "#fff6d8b3")
    planet = Layer().circle(cx, cy, r, radial([(0, "#8fd0ff"), (0.55, "#3a6fd0"), (1, "#1d2f7a")],
                                              (cx - 18, cy - 18), r * 1.4), segments=40)
    ring_behind = Layer().contour(band_points(cx, cy, r * 1.25, r * 1.6, math.pi, math.pi, 20, 0.28), "#c9a45ecc")
    ring_before = Layer().contour(band_points(cx, cy, r * 1.25, r * 1.6, 0, math.pi, 20, 0.28), "#ffd68acc")
    return still(stars, paths, ring_behind, planet, ring_before)


def orbit_moon(frames):
    return still(Layer().circle(0, 0, 12, radial([(0, "#f4f4f4"), (1, "#8d96a6")], (-4, -4), 15), segments=24),
                 Layer().circle(-4, 2, 3, "#8d96a6aa", segments=12).circle(4, -4, 2, "#8d96a6aa", segments=10))


def orbit_satellite(frames):
    panels = Layer().rect(-22, -4, 13, 8, "#3a6fd0", (0.8, "#cfe6ff")).rect(9, -4, 13, 8, "#3a6fd0", (0.8, "#cfe6ff"))
    return still(Layer().polyline([(-9, 0), (9, 0)], 1.2, "#cfe6ff"), panels,
                 Layer().rect(-6, -6, 12, 12, "#d8dde6", (0.8, "#5a6577"), radius=2),
                 Layer().circle(0, -9, 2, GOLD, segments=10))


def orbit_ringed(frames):
    return still(Layer().circle(0, 0, 9, radial([(0, "#ffc1e0"), (1, "#c0417e")], (-3, -3), 11), segments=24),
                 Layer().contour(band_points(0, 0, 11, 15, 0, math.pi, 12, 0.3), "#fff0b3cc"))


def closing_button(words, colour):
    """A button in its box of 100 by 60, which takes the tap whole."""
    def draw(frames):
        return still(Layer().rect(-1, -1, 102, 62, "#00000000"),
                     Layer().contour(rounded_rect_points(0, 0, 100, 60, 16), colour, (2.5, WHITE)),
                     label(words, 50, 30, 19, INK))
    return draw


PICTURES = {
    "FlagUp": flag_foot,
    "FlagUp.back": flag_back,
    "FlagUp.stick": flag_stick,
    "FlagUp.flag": flag_pennant,
    "FlagUp.flag.ring": flag_ring,
    "FlagUp.flag.text01": flag_hole_number,
    "FlagUp.flag.text03": flag_par,
    "Arrow": lambda frames: NOTHING,
    "Arrow.Atip": lambda frames: NOTHING,
    "Arrow.Atip.Apoint": lambda frames: arrow_head(False),
    "Arrow.Atip.Astick": arrow_stick,
    "Arrow2": lambda frames: NOTHING,
    "Arrow2.Atip": lambda frames: NOTHING,
    "Arrow2.Atip.Apoint": lambda frames: arrow_head(True),
    "Arrow2.Atip.Astick": arrow_stick_shadow,
    "Glimmerhop_fla.Arrowstick_336": arrowstick,
    "Glimmerhop_fla.Arrowstick_336.Astickhue": arrowstick_hue,
    "Fingernotice": finger_bubble,
    "Fingernotice.gauge1": gauge_marker(-1),
    "Fingernotice.gauge2": gauge_marker(1),
    "Fingernotice.gaugeline": gauge_line,
    "DragNotice": drag_notice,
    "DragNotice.Astickhue": drag_notice_words,
    "DragNotice.ballcolour": notice_ball,
    "Locator": lambda frames: NOTHING,
    "Locator.ring1": locator_ground_ring,
    "Locator.ring1.matrixring": locator_glow(15, 0.42, CYAN),
    "Locator.ring2": locator_ball_ring,
    "Locator.ring2.matrixring": locator_glow(12, 1, WHITE),
    "Locator.stroketext": lambda frames: NOTHING,
    "Locator.num": locator_count,
    "Glimmerhop_fla.stroketab_487": stroke_tab,
    "Cexplosion": medal_stars,
    "Glimmerhop_fla.fireworkminilaunch_178": firework_burst,
    "Glimmerhop_fla.fireworklaunch_163": launch_spark,
    "Glimmerhop_fla.fireworkcolour_164": launch_trail,
    "Glimmerhop_fla.fireworkcolour_164.colour": lambda frames: NOTHING,
    "Glimmerhop_fla.rainbow_18": background_rainbow,
    "Glimmerhop_fla.rainbow_18.gather": rainbow_gather,
    "Glimmerhop_fla.rainbow_gather_20": rainbow_gather_spark,
    "Glimmerhop_fla.rainbow_mini_237": rainbow_mini,
    "Glimmerhop_fla.rainbow_mini_237.gather": rainbow_gather_spark,
    "Glimmerhop_fla.rainbowabsorb_242": rainbow_absorb,
    "Glimmerhop_fla.pointszoom_225": points_zoom,
    "Glimmerhop_fla.pointszoom_225.points": lambda frames: NOTHING,
    "Glimmerhop_fla.newbestvantor_297": new_best,
    "Glimmerhop_fla.newbestvantor_297.words": new_best_words,
    "Glimmerhop_fla.holerays_shimmer_241": hole_rays,
    "Glimmerhop_fla.orbittab_166": orbit_backdrop,
    "Glimmerhop_fla.orbittab_166.orbit1": orbit_moon,
    "Glimmerhop_fla.orbittab_166.orbit2": orbit_satellite,
    "Glimmerhop_fla.orbittab_166.orbit3": orbit_ringed,
    "Glimmerhop_fla.orbittab_166.score_btn": closing_button("SCORES", GOLD),
    "Glimmerhop_fla.orbittab_166.play_btn": closing_button("PLAY", "#8cff5a"),
}
for _digit in range(1, 6):
    PICTURES["Glimmerhop_fla.pointszoom_225.points.num%d" % _digit] = points_digit


def pictures(path, kind, frames, manifest):
    draw = PICTURES.get(path)
    return None if draw is None else draw(frames)


def button(path, manifest):
    return None
