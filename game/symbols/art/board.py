"""The course board, the ball and the views of the ball's floor, drawn from the hit map.

The board (`Gamebg`'s own picture) is the stack of the nine floors, each drawn through the
board projection (course.py) from the same shapes the game hit-tests: the slab faces that
face the viewer (the front of the stack and the far sides of the shafts), the ground in
its floor's colour, the course elements, the cups and transfer holes, and the walls as
boxes with height. A floor covers most of the floors below it, so a ball on a lower floor
would roll under the ground of the floors above. The ball's layer (`Maskedplay`) has a
clip below the ball, `ballmask`, whose frame the game chooses for each part of each hole:
each of its frames is a cut-away view that shows the floor the ball is on where the ball
goes, with the floors above it cut away and their slabs standing at the far sides of the
cut. Where the cut-aways lie comes from a run of the whole course (`cutaways` in the
manifest's "board" entry, a file the stroke finder writes with the touch script); what
is drawn in them is the hit map's geometry.

The manifest's "board" entry gives the colours: "ground" (floor 1 first), "wall",
"face" (slab faces, darkened per floor), "cup" and "rim".
"""

import json
import math
import os
import re

from . import course
from .shapes import Layer, layers, linear, radial, shade, with_alpha

# Heights in course units.
WALL_HEIGHT = 14
SLAB = 26           # the thickness of a floor
PLATFORM_HEIGHT = 8
# How far a cut-away reaches around where the ball went, in course units.
CUTAWAY_MARGIN = 70
FIELD = course.Rect(-20, -170, 1020, 870)

BALL_RADIUS = 4.6   # board units; the game draws the ball's centre 3 above its ground point
BALL_COLOURS = ["#fdfdfb", "#f4d03f", "#e67e22", "#5dade2", "#af7ac5", "#fdfdfb", "#fdfdfb", "#fdfdfb"]


def settings(manifest):
    board = manifest.get("board", {})
    return {
        "ground": board.get("ground", ["#4f9a55"] * course.FLOORS),
        "wall": board.get("wall", "#e9e4d4"),
        "face": board.get("face", "#6b5b4b"),
        "cup": board.get("cup", "#1d1f1c"),
        "rim": board.get("rim", "#f7f7f2"),
        "cutaways": board.get("cutaways"),
    }


_cache = {}


def _course(manifest):
    key = id(manifest)
    if key not in _cache:
        _cache.clear()
        _cache[key] = course.read_course(manifest)
    return _cache[key]


# Points of the course, projected into the picture's own units: the course artwork's
# (Gamebg) or the board's (Maskedplay and what lies in it).
def _projector(origin):
    def project(points, z):
        out = []
        for x, y in points:
            bx, by = course.board_point(x, y, z)
            out.append((bx - origin[0], by - origin[1]))
        return out
    return project


ARTWORK = _projector(course.ARTWORK_ORIGIN)


def _projected_matrix(project, cx, cy, z, rx, ry):
    """The gradient matrix that maps the gradient square onto the ellipse (cx, cy, rx, ry)
    of the ground at height z, through the projection."""
    (ox, oy), (ax, ay), (bx, by) = project([(cx, cy), (cx + 1, cy), (cx, cy + 1)], z)
    k = 20 / 16384
    return {"a": (ax - ox) * rx * k, "b": (ay - oy) * rx * k, "c": (bx - ox) * ry * k, "d": (by - oy) * ry * k,
            "tx": round(ox * 20), "ty": round(oy * 20)}


def _projected_radial(project, stops, cx, cy, z, rx, ry):
    return {"radial": [[int(round(255 * p)), c] for p, c in stops],
            "matrix": _projected_matrix(project, cx, cy, z, rx, ry)}


def _projected_linear(project, stops, start, end, z):
    (x0, y0), (x1, y1) = project([start, end], z)
    return linear(stops, (x0, y0), (x1, y1))


def floor_colour(colours, number):
    return colours["ground"][max(1, min(course.FLOORS, number)) - 1]


def face_colour(colours, number):
    return shade(colours["face"], 0.75 + 0.03 * number)


def _box_faces(layer, project, rect, z0, z1, top, side, front):
    """A box standing on the ground from z0 to z1: its two faces toward the viewer (+x
    and +y) and its top."""
    x0, y0, x1, y1 = rect.x0, rect.y0, rect.x1, rect.y1
    layer.contour(project([(x1, y0), (x1, y1)], z0) + project([(x1, y1), (x1, y0)], z1), side)
    layer.contour(project([(x0, y1), (x1, y1)], z0) + project([(x1, y1), (x0, y1)], z1), front)
    layer.contour(project(rect.corners(), z1), top)


def _slab_faces(layer, project, floor, colours):
    """The faces of a floor's slab that face the viewer: along the ground's near edges,
    from the ground down by the slab's thickness."""
    z = floor.height
    colour = face_colour(colours, floor.number)
    for (ax, ay), (bx, by) in course.near_edges(floor.ground):
        lit = colour if ay == by else shade(colour, 0.85)
        layer.contour(project([(ax, ay), (bx, by)], z) + project([(bx, by), (ax, ay)], z - SLAB), lit)


def _element(project, piece, floor, colours):
    """The picture of one course element on its floor's ground, as layers."""
    z = floor.height
    ground = floor_colour(colours, floor.number)
    kind = piece.kind
    base, marks = Layer(), Layer()
    for shape in piece.shapes:
        if isinstance(shape, course.Ellipse):
            outline = project(shape.points(40), z)
            cx, cy = shape.centre()
            if kind == "vort":
                base.contour(outline, _projected_radial(project, [(0, shade(ground, 1.25)), (0.7, ground),
                                                                  (1, shade(ground, 0.78))],
                                                        cx, cy, z, shape.rx, shape.ry), (0.5, shade(ground, 0.6)))
                for ring in (0.66, 0.33):
                    marks.polyline(project(course.Ellipse(cx, cy, shape.rx * ring, shape.ry * ring).points(32), z) +
                                   project([(cx + shape.rx * ring, cy)], z), 0.4, with_alpha(shade(ground, 0.55), 0.6))
            elif kind == "mag":
                base.contour(outline, "#c0392b", (0.5, "#7b241c"))
                inner = course.Ellipse(cx, cy, shape.rx * 0.62, shape.ry * 0.62)
                marks.contour(project(inner.points(32), z), "#ecf0f1")
                marks.contour(project(course.Ellipse(cx, cy, shape.rx * 0.25, shape.ry * 0.25).points(24), z), "#2e4053")
            elif kind == "helix":
                base.contour(outline, _projected_radial(project, [(0, "#f5cba7"), (1, "#ca6f1e")],
                                                        cx, cy, z, shape.rx, shape.ry), (0.5, "#784212"))
                spiral = [(cx + shape.rx * (t / 60) * math.cos(t * 0.22), cy + shape.ry * (t / 60) * math.sin(t * 0.22))
                          for t in range(61)]
                marks.polyline(project(spiral, z), 0.7, "#6e2c00")
            elif kind in ("portal", "portals"):
                base.contour(outline, _projected_radial(project, [(0, "#f5eef8"), (0.55, "#bb8fce"), (1, "#6c3483")],
                                                        cx, cy, z, shape.rx, shape.ry), (0.6, "#4a235a"))
            elif kind == "stone":
                base.contour(outline, _projected_radial(project, [(0, "#d5dbdb"), (1, "#7f8c8d")],
                                                        cx, cy, z, shape.rx, shape.ry), (0.4, "#4d5656"))
            else:
                base.contour(outline, shade(ground, 0.85), (0.4, shade(ground, 0.6)))
            continue
        if not isinstance(shape, course.Rect):
            base.contour(project(shape.points(), z), shade(ground, 0.85))
            continue
        corners = project(shape.corners(), z)
        (w, h) = shape.size()
        cx, cy = shape.centre()
        if kind == "ramp":
            # A ramp is highest on the edge that stands at its clip's position and falls
            # away from it along that axis.
            if abs(shape.x0 - piece.x) < 1e-6 or abs(shape.x1 - piece.x) < 1e-6:
                high = (piece.x, cy)
                low = (shape.x1 if abs(shape.x0 - piece.x) < 1e-6 else shape.x0, cy)
            else:
                high = (cx, piece.y)
                low = (cx, shape.y1 if abs(shape.y0 - piece.y) < 1e-6 else shape.y0)
            base.contour(corners, _projected_linear(project, [(0, shade(ground, 0.72)), (1, shade(ground, 1.35))],
                                                    low, high, z), (0.5, shade(ground, 0.55)))
            for step in (0.25, 0.5, 0.75):
                tip = (low[0] + (high[0] - low[0]) * (step + 0.12), low[1] + (high[1] - low[1]) * (step + 0.12))
                across = (-(high[1] - low[1]), high[0] - low[0])
                length = math.hypot(*across) or 1
                spread = min(w, h) * 0.3
                ax, ay = across[0] / length * spread, across[1] / length * spread
                foot = (low[0] + (high[0] - low[0]) * step, low[1] + (high[1] - low[1]) * step)
                marks.polyline(project([(foot[0] + ax, foot[1] + ay), tip, (foot[0] - ax, foot[1] - ay)], z),
                               0.8, with_alpha("#ffffff", 0.75))
        elif kind == "conv":
            base.contour(corners, "#4d5359", (0.5, "#2c3136"))
            along_x = w >= h
            for k in range(1, 6):
                if along_x:
                    x = shape.x0 + w * k / 6
                    marks.polyline(project([(x, shape.y0 + 2), (x, shape.y1 - 2)], z), 0.8, "#aab2b9")
                else:
                    y = shape.y0 + h * k / 6
                    marks.polyline(project([(shape.x0 + 2, y), (shape.x1 - 2, y)], z), 0.8, "#aab2b9")
        elif kind == "damp":
            base.contour(corners, "#dcc48e", (0.5, "#a8925c"))
            for i in range(4):
                for j in range(4):
                    dx, dy = shape.x0 + w * (i + 0.5) / 4, shape.y0 + h * (j + 0.5) / 4
                    marks.contour(project(course.Ellipse(dx, dy, w * 0.04, h * 0.04).points(8), z), "#b89f66")
        elif kind == "airduct":
            base.contour(corners, "#aeb6bf", (0.5, "#5d6d7e"))
            for k in range(1, 5):
                y = shape.y0 + h * k / 5
                marks.polyline(project([(shape.x0 + 4, y), (shape.x1 - 4, y)], z), 1.0, "#34495e")
        elif kind == "lift":
            base.contour(corners, "#f0b429", (0.5, "#9a6d00"))
            marks.polyline(project([(shape.x0, shape.y0), (shape.x1, shape.y1)], z), 0.6, "#9a6d00")
            marks.polyline(project([(shape.x1, shape.y0), (shape.x0, shape.y1)], z), 0.6, "#9a6d00")
        elif kind in ("plat", "block"):
            height = PLATFORM_HEIGHT if kind == "plat" else 2 * PLATFORM_HEIGHT
            top = "#d4a66a" if kind == "plat" else "#a1887f"
            _box_faces(marks, project, shape, z, z + height, top, shade(top, 0.7), shade(top, 0.82))
        else:
            base.contour(corners, shade(ground, 0.85), (0.4, shade(ground, 0.6)))
    return [base, marks]


GROUND_PIECES = {"tongue": "#e59a9a", "lightplatform": "#f7e27e", "torpedoplatform": "#8e9aa3"}


def _cup(layer, project, piece, floor, colours):
    for shape in piece.shapes:
        if isinstance(shape, course.Ellipse):
            cx, cy = shape.centre()
            rim = course.Ellipse(cx, cy, shape.rx + 2.5, shape.ry + 2.5)
            layer.contour(project(rim.points(32), floor.height), colours["rim"])
            layer.contour(project(shape.points(32), floor.height),
                          _projected_radial(project, [(0, colours["cup"]), (0.8, colours["cup"]),
                                                      (1, shade(colours["cup"], 1.6))],
                                            cx, cy, floor.height, shape.rx, shape.ry))


def floor_picture(project, floor, colours):
    """One floor as layers: its slab faces, its ground, its ground pieces, elements and
    cups, then its walls from the farthest to the nearest."""
    z = floor.height
    ground = floor_colour(colours, floor.number)
    faces, soil, pieces, cups, walls = Layer(), Layer(), Layer(), Layer(), Layer()
    _slab_faces(faces, project, floor, colours)
    for rect in course.merged_rects(floor.ground):
        soil.contour(project(rect.corners(), z), ground)
    for piece in floor.ground_pieces:
        colour = GROUND_PIECES.get(piece.kind, shade(ground, 1.15))
        for shape in piece.shapes:
            if isinstance(shape, course.Rect):
                _box_faces(pieces, project, shape, z, z + 2, colour, shade(colour, 0.7), shade(colour, 0.8))
    element_layers = []
    for piece in floor.elements:
        element_layers.append(_element(project, piece, floor, colours))
    for piece in floor.cups:
        _cup(cups, project, piece, floor, colours)
    wall = colours["wall"]
    for rect in sorted(floor.walls, key=lambda r: course.depth_of(*r.centre())):
        _box_faces(walls, project, rect, z, z + WALL_HEIGHT, wall, shade(wall, 0.72), shade(wall, 0.86))
    bases = [layer[0] for layer in element_layers]
    marks = [layer[1] for layer in element_layers]
    return layers(faces, soil, pieces, *_merge(bases), *_merge(marks), cups, walls)


def _merge(element_layers):
    """Elements lie apart from each other: their layers of one kind go into one shape."""
    merged = Layer()
    for layer in element_layers:
        offset_fills, offset_lines = len(merged.fills), len(merged.lines)
        merged.fills += layer.fills
        merged.lines += layer.lines
        for step in layer.path:
            if step[0] == "fill0" and step[1]:
                merged.path.append(["fill0", step[1] + offset_fills])
            elif step[0] == "lineStyle" and step[1]:
                merged.path.append(["lineStyle", step[1] + offset_lines])
            else:
                merged.path.append(step)
    return [merged]


def floor_part(manifest, number):
    """Floor `number` in the course artwork's units, one picture wherever it is shown."""
    return {"shared": {"key": "floor%d" % number,
                       "picture": floor_picture(ARTWORK, _course(manifest)[number], settings(manifest))}}


def board_picture(manifest):
    """The whole stack in the course artwork's units, floor 1 first."""
    return [floor_part(manifest, number) for number in range(1, course.FLOORS + 1)]


# The cut-away views of the ball's layer.

def _cutaway_file(manifest):
    name = settings(manifest)["cutaways"]
    if not name:
        return {}
    # Beside the manifest; a manifest read without its place is the game's own.
    folder = manifest.get("_directory", os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(folder, name)
    with open(path, encoding="utf-8") as source:
        return json.load(source)


def load_cutaways(manifest):
    return _cutaway_file(manifest).get("frames", {})


def load_holes(manifest):
    return _cutaway_file(manifest).get("holes", {})


def _grown(box):
    x0, y0, x1, y1 = box
    return course.Rect(max(FIELD.x0, x0 - CUTAWAY_MARGIN), max(FIELD.y0, y0 - CUTAWAY_MARGIN),
                       min(FIELD.x1, x1 + CUTAWAY_MARGIN), min(FIELD.y1, y1 + CUTAWAY_MARGIN))


def _far_wall(layer, floors, number, rect, colours):
    """The cut faces of the floors above `number` along the cut-away's two far sides, as
    the viewer sees them: each upper floor's slab, and between two slabs the ground of
    the floor below seen through the gap."""
    for start, end in (((rect.x0, rect.y1), (rect.x0, rect.y0)), ((rect.x0, rect.y0), (rect.x1, rect.y0))):
        for upper in range(number + 1, course.FLOORS + 1):
            floor = floors[upper]
            middle = ((start[0] + end[0]) / 2, (start[1] + end[1]) / 2)
            if not any(course.inside_ground(floor, *p) for p in (start, middle, end)):
                continue
            below = floors[upper - 1]
            gap = shade(floor_colour(colours, below.number), 0.62)
            layer.contour(ARTWORK([start, end], below.height) + ARTWORK([end, start], floor.height - SLAB), gap)
            layer.contour(ARTWORK([start, end], floor.height - SLAB) + ARTWORK([end, start], floor.height),
                          face_colour(colours, upper))
        layer.polyline(ARTWORK([start, end], floors[number].height), 0.6, shade(colours["face"], 0.5))


def cutaway_pictures(manifest, count):
    """The ball mask's frames: for each frame the run showed, each floor the ball was on
    drawn where it went, with the floors below it, cut free of the floors above. The ball
    mask stands at the course artwork's origin, so it draws in the artwork's units; a
    view marked "alone" (the run showed it while the board was hidden) shows the whole
    floor."""
    colours = settings(manifest)
    floors = _course(manifest)
    frames = {}
    for frame, views in sorted(load_cutaways(manifest).items(), key=lambda item: int(item[0])):
        picture = []
        # Where two floors' views overlap, the one the ball was seen on longer lies on top.
        for view in sorted(views, key=lambda v: (v.get("seen", 0), v["floor"])):
            number = view["floor"]
            if not 1 <= number <= course.FLOORS:
                continue
            stack = [floor_part(manifest, k) for k in range(1, number + 1)]
            if view.get("alone"):
                picture += stack
                continue
            if number == course.FLOORS:
                continue  # nothing lies above the top floor
            rect = _grown(view["box"])
            mask = Layer().contour(ARTWORK(rect.corners(), floors[number].height), "#000000")
            picture.append({"masked": {"mask": layers(mask), "picture": stack}})
            wall = Layer()
            _far_wall(wall, floors, number, rect, colours)
            picture += layers(wall)
        frames[int(frame)] = picture or None
    return {frame: frames.get(frame) for frame in range(1, count + 1)}


# The ball and what goes with it, in the ball layer's board units.

def ball_picture(colour):
    """A shaded ball lit from the upper left, with a glint, around its centre."""
    r = BALL_RADIUS
    body = Layer().circle(0, 0, r, radial([(0, "#ffffff"), (0.55, colour), (1, shade(colour, 0.62))],
                                          (-r * 0.35, -r * 0.35), r * 1.25), (0.35, shade(colour, 0.45)))
    shine = Layer().ellipse(-r * 0.35, -r * 0.42, r * 0.32, r * 0.22, with_alpha("#ffffff", 0.85))
    return layers(body, shine)


def shadow_picture():
    return layers(Layer().ellipse(0, 0, BALL_RADIUS * 1.15, BALL_RADIUS * 0.5,
                                  radial([(0, with_alpha("#000000", 0.5)), (1, with_alpha("#000000", 0.0))],
                                         (0, 0), BALL_RADIUS * 1.15, BALL_RADIUS * 0.5)))


def flare_picture():
    return layers(Layer().circle(0, 0, 40, radial([(0, with_alpha("#fff7c2", 0.9)), (0.5, with_alpha("#ffd54f", 0.45)),
                                                   (1, with_alpha("#ffb300", 0.0))], (0, 0), 40)))


def ring_picture(radius, alpha):
    ring = Layer()
    outer = [(radius * math.cos(2 * math.pi * k / 32), radius * 0.45 * math.sin(2 * math.pi * k / 32)) for k in range(33)]
    ring.polyline(outer, 0.8, with_alpha("#ffffff", alpha))
    return layers(ring)


def ball_colour_frames(frames, alpha=1.0):
    """The ball in each of its colours, a frame each (the medals' rewards after the first):
    shaded, or as a flat see-through disc for the motion copy (`alpha` below 1)."""
    pictures = {}
    for frame in range(1, frames + 1):
        colour = BALL_COLOURS[(frame - 1) % len(BALL_COLOURS)]
        if alpha < 1:
            pictures[frame] = layers(Layer().circle(0, 0, BALL_RADIUS, with_alpha(colour, alpha)))
        else:
            pictures[frame] = ball_picture(colour)
    return pictures


def balldrop_pictures(frames):
    """The ball going under: at rest nothing; sinking (from frame 7) a ball that shrinks
    into rings of water; vanishing (from frame 47) a puff that fades."""
    pictures = {1: None}
    for frame in range(7, 47, 3):
        t = (frame - 7) / 39
        sinking = ball_picture(BALL_COLOURS[0]) if t < 0.35 else []
        if sinking:
            scale = 1 - t * 2
            sinking = layers(Layer().circle(0, 0, BALL_RADIUS * scale, "#f0f0ea"))
        rings = Layer()
        for k in range(2):
            radius = BALL_RADIUS * (1 + 3.5 * t + k * 1.4)
            rings.polyline([(radius * math.cos(2 * math.pi * i / 24), radius * 0.45 * math.sin(2 * math.pi * i / 24))
                            for i in range(25)], 0.5, with_alpha("#e8f6ff", max(0.05, 0.9 - t)))
        pictures[frame] = sinking + layers(rings)
    for frame in range(47, 59, 2):
        t = (frame - 47) / 11
        puff = Layer()
        for k in range(5):
            angle = 2 * math.pi * k / 5
            puff.circle(math.cos(angle) * 4 * t, math.sin(angle) * 2 * t - 3 * t, BALL_RADIUS * (0.6 + t),
                        with_alpha("#ffffff", max(0.05, 0.8 - 0.75 * t)))
        pictures[frame] = layers(puff)
    pictures[frames] = None
    return pictures


def _level_cup(manifest, level):
    """The floor and the cup of hole `level`, as the game's table of holes names them
    (the cut-aways' file records them from the run)."""
    cup = load_holes(manifest).get(str(level))
    if not cup:
        return None, None
    return int(cup[0][3:]), cup[1]


def level_picture(manifest, level, detail):
    """A small map of the floor of hole `level`: its ground, elements, cups and walls
    seen from straight above, with the hole's cup ringed."""
    floor_number, cup_name = _level_cup(manifest, level)
    colours = settings(manifest)
    floors = _course(manifest)
    size = 60.0
    scale = size / 1040

    def flat(points, z):
        return [((x + 20) * scale, (y + 170) * scale) for x, y in points]

    if floor_number is None:
        return layers(Layer().rect(0, 0, size, size, colours["ground"][0]))
    floor = floors[floor_number]
    ground = floor_colour(colours, floor_number)
    back = Layer().rect(0, 0, size, size, shade(ground, 0.55), (0.6 if detail else 1.0, "#2b2b2b"), radius=3 if detail else 0)
    soil, marks, walls = Layer(), Layer(), Layer()
    for rect in course.merged_rects(floor.ground):
        soil.contour(flat(rect.corners(), 0), ground)
    for piece in floor.elements:
        for shape in piece.shapes:
            points = shape.points(24 if detail else 12) if not isinstance(shape, course.Rect) else shape.corners()
            marks.contour(flat(points, 0), shade(ground, 0.75) if piece.kind != "mag" else "#c0392b")
    for rect in floor.walls:
        walls.contour(flat(rect.corners(), 0), colours["wall"])
    target = Layer()
    for piece in floor.cups:
        for shape in piece.shapes:
            cx, cy = flat([shape.centre()], 0)[0]
            if piece.name == cup_name:
                target.circle(cx, cy, 4.5, None, (1.2 if detail else 1.6, "#ffffff"), segments=24 if detail else 12)
                target.circle(cx, cy, 1.8, colours["cup"], segments=16 if detail else 8)
            else:
                target.circle(cx, cy, 1.3, shade(colours["cup"], 1.4), segments=12 if detail else 6)
    return layers(back, soil, marks, walls, target)


def pictures(path, kind, frames, manifest):
    if path == "Gamebg":
        return {1: board_picture(manifest)}
    if path == "Maskedplay.ballmask":
        return cutaway_pictures(manifest, frames)
    if path in ("Glimmerhop_fla._3Dball_143", "Maskedplay.ballmo1", "Glimmerhop_fla.balldrop_240.ballcolour",
                "Glimmerhop_fla.balldrop_240.ball", "Glimmerhop_fla.balldrop_240.ball.ballcolour"):
        return {1: None}
    if path == "Glimmerhop_fla.balldrop_240":
        return balldrop_pictures(frames)
    if path in ("Glimmerhop_fla._3Dball_143.ballcolour", "Glimmerhop_fla.Birdanim_132.ballcolour",
                "Glimmerhop_fla.balloon_rise_140.balloon.ball.ball.ballcolour"):
        return ball_colour_frames(frames)
    if path == "Maskedplay.ballmo1.ballcolour":
        return ball_colour_frames(frames, alpha=0.35)
    if path in ("Foreground", "Maskedplay", "Gamebg.rocketstuff", "Gamebg.colcont", "Glimmerhop_fla.BallMask_239"):
        return {1: None}  # holders of what the game places in them
    if re.match(r"^Gamebg\.lift0[1-9]0[1-9]$", path) or path in ("Gamebg.rocketstuff.rocketlift1",
                                                                  "Gamebg.rocketstuff.rocketlift2"):
        return {1: lift_picture()}
    if re.match(r"^Gamebg\.stoneglow[1-9]$", path):
        return {1: glow_picture()}
    if path == "Gamebg.stoneboundary":
        return {1: boundary_picture(manifest)}
    if path in ("Glimmerhop_fla.ball_133", "Glimmerhop_fla.ballwobble_142"):
        return {1: ball_picture(BALL_COLOURS[0])}
    if path == "Glimmerhop_fla.ballripple_move_245":
        return ripple_pictures(frames)
    if path == "Collectable01":
        return collectable_pictures(frames)
    if path == "Maskedplay.shadow01":
        return {1: shadow_picture()}
    if path == "Maskedplay.flare":
        return {1: flare_picture()}
    if path == "Maskedplay.wring":
        # The ring loops for as long as the ball is in play once a pick-up has started
        # it, so it stays a faint glint rather than a flashing ring.
        return {frame: ring_picture(BALL_RADIUS * (1.3 + frame * 0.12), 0.25 * (1 - frame / frames))
                for frame in range(1, frames + 1)}
    if path.startswith("levelpic") and len(path) == 10 and path[8:].isdigit():
        level = int(path[8:])
        return {1: level_picture(manifest, level, False), 2: level_picture(manifest, level, True)}
    return None


def button(path, manifest):
    return None


# Where the scenery stands on the board. Every piece of scenery belongs to a hole; it
# stands behind that hole's cup, on the top floor's ground (the floors below are seen
# only through their cut-aways, which lie over the board), so that it is in view while
# the hole is played. The lift pictures stand on their lifts; the stones' glows on the
# stones of floor 5, seen on the ground above them.
SCENERY_HOLES = {
    "sandhole": 15, "balloon": 15, "balloonmask": 15, "robotarm": 18, "block01move": 14, "museum": 14, "dome": 14,
    "snow": 4, "edge": 11, "field": 2, "hedge": 3, "cityducts": 17, "rocketstuff.lightpath": 18,
}
# How far behind its hole's cup a piece of scenery stands, in course units; pieces that
# share a hole step aside from each other.
SCENERY_DISTANCE = 170
# Containers whose children the game places itself in the course artwork's units (the
# lift pictures): they stand at the artwork's origin.
CONTAINERS = {"quirenwater", "aztecmove", "citymove", "rocketstuff", "colcont"}
# The closing scene's rocket and the tabs that orbit it once it has flown stand in the
# board's far corner, beyond the holes' views: the closing scene's first look takes in
# the whole board.
KEPT = {"rocketstuff.takeoff": (830, 80)}
# The rainbow of the score's tally arches over the middle of the board.
SKY = {"rainbow": (400, 60)}


def _cup_point(manifest, hole):
    floor_number, cup_name = _level_cup(manifest, hole)
    if floor_number is None:
        return None
    floor = _course(manifest)[floor_number]
    cup = next((p for p in floor.cups if p.name == cup_name), None)
    return (floor_number, cup.x, cup.y) if cup else None


def _scenery_point(manifest, hole, step):
    """The course artwork point where the `step`-th piece of scenery of `hole` stands."""
    cup = _cup_point(manifest, hole)
    if cup is None:
        return 0, 0
    floor_number, x, y = cup
    # Behind the cup is toward the far side of the plane: against the depth axis.
    x -= SCENERY_DISTANCE * course.SIN - 60 * step * course.COS
    y -= SCENERY_DISTANCE * course.COS + 60 * step * course.SIN
    x, y = min(980, max(20, x)), min(830, max(-130, y))
    return _on_top(x, y)


def _scenery_steps():
    seen, steps = {}, {}
    for name, hole in SCENERY_HOLES.items():
        steps[name] = seen.get(hole, 0)
        seen[hole] = steps[name] + 1
    return steps


def scenery_position(manifest, name):
    """The position in its parent of the course artwork's child at the dotted `name`
    (relative to `Gamebg`), or None where the board does not place it."""
    if name in KEPT:
        return KEPT[name]
    if name in SKY:
        return SKY[name]
    if name in CONTAINERS:
        return 0, 0
    if name == "torpedo":
        return 0, 0
    if name in SCENERY_HOLES:
        x, y = _scenery_point(manifest, SCENERY_HOLES[name], _scenery_steps()[name])
        parent = name.rpartition(".")[0]
        while parent:
            if parent not in CONTAINERS:
                px, py = scenery_position(manifest, parent)
                x, y = x - px, y - py
            parent = parent.rpartition(".")[0]
        return x, y
    lift = re.match(r"^lift0([1-9])0([1-9])$", name)
    if lift:
        floor = _course(manifest)[int(lift.group(1))]
        marker = next((p for p in floor.elements if p.holder == "temps" and p.name == "lift0" + lift.group(2)), None)
        if marker:
            return course.artwork_point(marker.x, marker.y, floor.height)
    if name == "stoneboundary" and _stones_box(manifest):
        return _on_top(*_stones_box(manifest).centre())
    glow = re.match(r"^stoneglow([1-9])$", name)
    if glow:
        stone = next((p for p in _course(manifest)[5].elements if p.name == "stone0" + glow.group(1)), None)
        if stone:
            return _on_top(stone.x, stone.y)
    return None


def position(path, manifest):
    if path.startswith("Gamebg."):
        return scenery_position(manifest, path[len("Gamebg."):])
    if path == "Foreground.torpedo":
        return 0, 0  # the torpedo's scene is drawn in the course artwork's units
    return None


# The scenery inside a container, which stands at the artwork's origin, is drawn around
# its own spot: each container's pictures and its children but the ones the game places
# move there. The city stands between its two lifts, the crater it holds over hole 1's
# start, the water scene on its lift.
CONTAINER_SPOTS = {
    "Glimmerhop_fla.citymove_99": ("city", (888, 300), ("city",)),
    "Glimmerhop_fla.city_100": ("city", (888, 300), ("city_lift01", "city_lift02")),
    "Glimmerhop_fla.aztecmove_91": ("hole", 12, ("aztec",)),
    "Glimmerhop_fla.aztecmove_91.aztec": ("hole", 12, ("aztec_lift01", "aztec_lift02")),
    "Glimmerhop_fla.quiren_water_3": ("lift", (8, 1), ("quiren_lift01",)),
}


def _spot(manifest, path):
    kind, where, _ = CONTAINER_SPOTS[path]
    if kind == "hole":
        return _scenery_point(manifest, where, 0)
    if kind == "lift":
        return scenery_position(manifest, "lift0%d0%d" % where)
    return where


def offset(path, manifest):
    """Where the pictures of the clip at `path` are drawn within it, or None."""
    return _spot(manifest, path) if path in CONTAINER_SPOTS else None


def child_shift(parent, name, manifest):
    """How far a container's child moves with its container's spot, or None."""
    if parent not in CONTAINER_SPOTS or name in CONTAINER_SPOTS[parent][2]:
        return None
    return _spot(manifest, parent)


def ripple_pictures(frames):
    """A ring of water that spreads from the ball's ground point: at rest (frames 1 and 2)
    nothing, then from frame 3 on a ring that widens and fades."""
    pictures = {1: None}
    for frame in range(3, frames + 1, 2):
        t = (frame - 3) / max(1, frames - 3)
        ring = Layer()
        for k, radius in enumerate((6 + 10 * t, 3 + 8 * t)):
            points = [(radius * math.cos(2 * math.pi * i / 28), radius * math.sin(2 * math.pi * i / 28)) for i in range(29)]
            ring.polyline(points, 1.2 - 0.4 * k, with_alpha("#eaf6ff", max(0.05, 0.85 * (1 - t))))
        pictures[frame] = layers(ring)
    return pictures


def gem_picture(size, sparkle, alpha=1.0):
    """A collectable: a faceted gem standing on the ground, with a glint."""
    s = size
    body = Layer()
    body.contour([(0, -2.2 * s), (s, -1.2 * s), (0, 0), (-s, -1.2 * s)], with_alpha("#58d68d", alpha), (0.4, with_alpha("#1e8449", alpha)))
    facet = Layer().contour([(0, -2.2 * s), (s, -1.2 * s), (0, -1.2 * s)], with_alpha("#abebc6", alpha))
    glint = Layer()
    if sparkle:
        glint.contour([(-0.5 * s, -1.9 * s - sparkle), (-0.4 * s, -1.7 * s), (-0.5 * s, -1.5 * s + sparkle * 0.2),
                       (-0.6 * s, -1.7 * s)], with_alpha("#ffffff", alpha))
    return layers(body, facet, glint)


def collectable_pictures(frames):
    """The collectable's life: it rises into view (frames 1 to 10), glints while it waits
    (11 to 37), bursts when the ball takes it (38 to 44), dissolves (45 to 51) and is gone."""
    pictures = {}
    for frame in range(1, 11, 3):
        pictures[frame] = gem_picture(1.2 + 0.25 * frame, 0, frame / 10)
    for frame in range(11, 38, 4):
        pictures[frame] = gem_picture(3.5, 1.5 * (1 + math.sin(frame)))
    for frame in range(38, 45, 2):
        t = (frame - 38) / 6
        burst = Layer()
        for k in range(8):
            angle = 2 * math.pi * k / 8
            burst.polyline([(math.cos(angle) * 3 * (1 + 3 * t), -4 + math.sin(angle) * 3 * (1 + 3 * t)),
                            (math.cos(angle) * 3 * (2 + 4 * t), -4 + math.sin(angle) * 3 * (2 + 4 * t))],
                           0.8, with_alpha("#f9e79f", 1 - t))
        pictures[frame] = layers(burst)
    for frame in range(45, 52, 2):
        pictures[frame] = gem_picture(3.5, 0, 1 - (frame - 44) / 8)
    pictures[52] = None
    return {frame: picture for frame, picture in pictures.items() if frame <= frames}


def lift_picture():
    """A lift's platform as it stands on its floor: a square of 30 course units with a
    rail, around the lift's point."""
    project = lambda points, z: [(course.board_point(x, y, z)[0] - course.board_point(0, 0, 0)[0],
                                  course.board_point(x, y, z)[1] - course.board_point(0, 0, 0)[1]) for x, y in points]
    deck = course.Rect(-15, -15, 15, 15)
    layer = Layer()
    _box_faces(layer, project, deck, -6, 0, "#f0b429", "#b7831a", "#d29a20")
    rail = Layer()
    for x, y in ((-15, -15), (15, -15), (15, 15), (-15, 15)):
        rail.polyline(project([(x, y)], 0) + project([(x, y)], 14), 1.0, "#5d4a1f")
    rail.polyline(project(deck.corners() + [deck.corners()[0]], 14), 1.0, "#5d4a1f")
    return layers(layer, rail)


def glow_picture():
    return layers(Layer().ellipse(0, 0, 18, 8, radial([(0, with_alpha("#fff6b3", 0.9)), (1, with_alpha("#ffd23f", 0.0))],
                                                      (0, 0), 18, 8)))


def _stones_box(manifest):
    """The box around the five stones of floor 5, in course units; None without them."""
    stones = [p for p in _course(manifest)[5].elements if p.kind == "stone"]
    if not stones:
        return None
    return course.Rect(min(p.x for p in stones) - 40, min(p.y for p in stones) - 35,
                       max(p.x for p in stones) + 40, max(p.y for p in stones) + 35)


def _on_top(x, y):
    """The course artwork point of (x, y) on the top floor's ground, where scenery stands."""
    return course.artwork_point(x, y, course.floor_height(course.FLOORS) + 2)


def boundary_picture(manifest):
    """The stones' boundary: a faint dashed line around the five stones of floor 5, seen
    on the ground above them, around its own point."""
    box = _stones_box(manifest)
    if box is None:
        return None
    origin = _on_top(*box.centre())
    line = Layer()
    corners = box.corners()
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        for k in range(0, 10, 2):
            dash = [_on_top(ax + (bx - ax) * t / 10, ay + (by - ay) * t / 10) for t in (k, k + 1)]
            line.polyline([(x - origin[0], y - origin[1]) for x, y in dash], 1.2, with_alpha("#fff2a8", 0.7))
    return layers(line)
