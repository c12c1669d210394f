"""The course as the hit map `Levs` lays it out, read from the manifest, and the board
projection that draws it.

A floor K (1 to 9) stands at height (K - 1) x 100. Its ground is the union of the
rectangles of its clip's child "floor" (shafts are the ground left out) and the ground
pieces placed in that child; its walls are the shapes of its border clip; its course
elements are the children of its child "ramps" and "temps"; its cups and transfer holes
are its children named "hole..". Every shape is taken on its clip's first frame, in
course units, through the clips' positions and scales.

The board projection turns a course point (x, y, z) into board units:

    board x = x cos a - y sin a + 405
    board y = (x sin a + y cos a) 0.38 - z 0.3 + 279          with a = 38 degrees

The course artwork (`Gamebg`) has its origin at the board point (70, -28), the ball's
layer (`Maskedplay`) at the board's origin.
"""

import math
import re

ANGLE = math.radians(38)
COS, SIN = math.cos(ANGLE), math.sin(ANGLE)
YSCALE = 0.38
ZGAP = 0.3
WORLD_ORIGIN = (405, 279)
ARTWORK_ORIGIN = (70, -28)
FLOORS = 9
FLOOR_HEIGHT = 100


def board_point(x, y, z):
    return (x * COS - y * SIN + WORLD_ORIGIN[0], (x * SIN + y * COS) * YSCALE - z * ZGAP + WORLD_ORIGIN[1])


def artwork_point(x, y, z):
    bx, by = board_point(x, y, z)
    return bx - ARTWORK_ORIGIN[0], by - ARTWORK_ORIGIN[1]


def depth_of(x, y):
    """How near a ground point lies to the viewer: larger is nearer, drawn later."""
    return x * SIN + y * COS


def floor_height(floor):
    return (floor - 1) * FLOOR_HEIGHT


class Rect:
    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0 = min(x0, x1), min(y0, y1)
        self.x1, self.y1 = max(x0, x1), max(y0, y1)

    def corners(self):
        return [(self.x0, self.y0), (self.x1, self.y0), (self.x1, self.y1), (self.x0, self.y1)]

    def centre(self):
        return (self.x0 + self.x1) / 2, (self.y0 + self.y1) / 2

    def size(self):
        return self.x1 - self.x0, self.y1 - self.y0

    def overlaps(self, other):
        return self.x0 < other.x1 and other.x0 < self.x1 and self.y0 < other.y1 and other.y0 < self.y1


class Ellipse:
    def __init__(self, cx, cy, rx, ry):
        self.cx, self.cy, self.rx, self.ry = cx, cy, abs(rx), abs(ry)

    def points(self, segments=32):
        return [(self.cx + self.rx * math.cos(2 * math.pi * k / segments),
                 self.cy + self.ry * math.sin(2 * math.pi * k / segments)) for k in range(segments)]

    def centre(self):
        return self.cx, self.cy


class Polygon:
    def __init__(self, points):
        self.points_ = points

    def points(self, segments=None):
        return list(self.points_)

    def centre(self):
        return (sum(p[0] for p in self.points_) / len(self.points_),
                sum(p[1] for p in self.points_) / len(self.points_))


def _shape(part, ox, oy, sx, sy):
    (kind, values), = part.items()
    if kind == "rect":
        x, y, w, h = values
        return Rect(ox + sx * x, oy + sy * y, ox + sx * (x + w), oy + sy * (y + h))
    if kind == "circle":
        x, y, r = values
        return Ellipse(ox + sx * x, oy + sy * y, sx * r, sy * r)
    return Polygon([(ox + sx * px, oy + sy * py) for px, py in zip(values[0::2], values[1::2])])


class Piece:
    """One clip of the course: its name, its kind (the name without its number), its
    shapes in course units and its position."""

    def __init__(self, name, shapes, x, y, scale_x, scale_y, holder):
        self.name = name
        self.kind = re.sub(r"[0-9]+$", "", name)
        self.shapes = shapes
        self.x, self.y = x, y
        self.scale_x, self.scale_y = scale_x, scale_y
        self.holder = holder


class Floor:
    def __init__(self, number):
        self.number = number
        self.height = floor_height(number)
        self.ground = []         # Rects whose union is the ground
        self.ground_pieces = []  # Pieces of the ground placed in "floor" (platforms, the tongue)
        self.walls = []          # Rects of the border and of its gates and lift shafts
        self.elements = []       # Pieces of "ramps" and "temps"
        self.cups = []           # Pieces named hole..


def _pieces(children, ox, oy, holder, out):
    for child in children:
        x, y = ox + child.get("x", 0), oy + child.get("y", 0)
        sx, sy = child.get("scaleX", 1), child.get("scaleY", 1)
        shapes = [_shape(p, x, y, sx, sy) for p in child.get("shapes", {}).get("1", [])]
        if "symbol" not in child:
            out.append((Piece(child["name"], shapes, x, y, sx, sy, holder), child))
        _pieces(child.get("children", []), x, y, child["name"], out)


def read_course(manifest):
    """The nine floors of the manifest's hit map."""
    levs = next((s for s in manifest["symbols"] if s["class"] == "Levs"), {})
    floors = {k: Floor(k) for k in range(1, FLOORS + 1)}
    for clip in levs.get("children", []):
        match = re.match(r"^lev0([1-9])(border)?$", clip["name"])
        if not match:
            continue
        floor = floors[int(match.group(1))]
        pieces = []
        _pieces([clip], 0, 0, None, pieces)
        if match.group(2):
            # The border's own walls and those of its moving parts (gates, lift shafts).
            floor.walls += [s for piece, _ in pieces for s in piece.shapes if isinstance(s, Rect)]
            continue
        for piece, _ in pieces[1:]:
            if piece.name == "floor" and piece.holder == clip["name"]:
                floor.ground += [s for s in piece.shapes if isinstance(s, Rect)]
            elif piece.holder == "floor":
                floor.ground_pieces.append(piece)
            elif piece.kind == "hole" and piece.holder == clip["name"]:
                floor.cups.append(piece)
            elif piece.shapes and piece.holder in ("ramps", "temps"):
                floor.elements.append(piece)
    return floors


def cells_of(rects):
    """The union of rectangles as a grid over their own edges: the sorted x and y edges
    and the set of covered cells (i, j), cell (i, j) spanning xs[i]..xs[i+1],
    ys[j]..ys[j+1]."""
    xs = sorted({r.x0 for r in rects} | {r.x1 for r in rects})
    ys = sorted({r.y0 for r in rects} | {r.y1 for r in rects})
    covered = set()
    for r in rects:
        for i in range(xs.index(r.x0), xs.index(r.x1)):
            for j in range(ys.index(r.y0), ys.index(r.y1)):
                covered.add((i, j))
    return xs, ys, covered


def merged_rects(rects):
    """The union of rectangles as few rectangles that do not overlap: covered cells
    grown along rows, then rows of the same span joined."""
    xs, ys, covered = cells_of(rects)
    runs = {}
    for j in range(len(ys) - 1):
        i = 0
        while i < len(xs) - 1:
            if (i, j) in covered:
                start = i
                while (i, j) in covered:
                    i += 1
                runs.setdefault((start, i), []).append(j)
            else:
                i += 1
    merged = []
    for (start, end), rows in sorted(runs.items()):
        first = previous = rows[0]
        for j in rows[1:] + [None]:
            if j is not None and j == previous + 1:
                previous = j
                continue
            merged.append(Rect(xs[start], ys[first], xs[end], ys[previous + 1]))
            if j is not None:
                first = previous = j
    return merged


def near_edges(rects):
    """The edges of a union of rectangles that face the viewer: where covered ground
    ends toward +x or +y (its outer near sides and the far sides of its shafts), as
    ((x0, y0), (x1, y1)) segments along the edge."""
    xs, ys, covered = cells_of(rects)
    edges = []
    for (i, j) in sorted(covered):
        if (i, j + 1) not in covered:
            edges.append(((xs[i], ys[j + 1]), (xs[i + 1], ys[j + 1])))
        if (i + 1, j) not in covered:
            edges.append(((xs[i + 1], ys[j]), (xs[i + 1], ys[j + 1])))
    return edges


def inside_ground(floor, x, y):
    return any(r.x0 <= x < r.x1 and r.y0 <= y < r.y1 for r in floor.ground)
