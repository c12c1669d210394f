"""Drawing in a picture's own units with an offset and a scale: a pen whose layers draw
local shapes moved, scaled and mirrored into the picture, so that one drawing serves at
many places and sizes, and the small helpers the scenery draws with (points, arcs,
gradients along an axis, a footprint's shadow, a box seen from the front and above).
"""

import math

from . import shapes as S


# The span in units below which a gradient is drawn in one colour.
SMALLEST_GRADIENT = 8


class Pen:
    """Layers of a picture drawn in local units, moved by (dx, dy) and scaled by `scale`
    (mirrored left to right when `flip` is -1), so that a drawing can be reused inside a
    larger one. `fine` asks for the detail of a high-resolution picture."""

    def __init__(self, fine=False, dx=0.0, dy=0.0, scale=1.0, parts=None, flip=1):
        self.fine = fine
        self.dx, self.dy, self.scale, self.flip = dx, dy, scale, flip
        self.parts = [] if parts is None else parts

    def at(self, dx, dy, scale=1.0, mirrored=False):
        """The same picture drawn from (dx, dy) of this one, `scale` times as large."""
        return Pen(self.fine, self.dx + dx * self.scale * self.flip, self.dy + dy * self.scale, self.scale * scale,
                   self.parts, -self.flip if mirrored else self.flip)

    def layer(self):
        drawn = Ink(self)
        self.parts.append(drawn.layer)
        return drawn

    def symbol(self, name, x=0, y=0, scale=1.0, scale_y=None):
        """An instance of the manifest's symbol `name` at (x, y), `scale` times its size
        (`scale_y` times upward, when given)."""
        self.parts.append(S.symbol(name, self.dx + x * self.scale * self.flip, self.dy + y * self.scale,
                                   scale * self.scale * self.flip,
                                   (scale if scale_y is None else scale_y) * self.scale))

    def picture(self):
        return S.layers(*self.parts)

    def edge(self, colour, width=0.8):
        """An outline for the high-resolution picture only."""
        return (width * self.scale, S.shade(colour, 0.55)) if self.fine else None


class Ink:
    """One layer of a pen: its shapes in the pen's local units, drawn in order. A filled
    shape that would overlap one of another fill already in the layer goes into a new
    layer just above it, so that what is drawn later lies on top and no layer holds
    overlapping contours of different fills."""

    def __init__(self, pen):
        self.pen = pen
        self.layer = S.Layer()
        self.filled = []

    def _place(self, outline, fill):
        """Makes room for a filled contour whose outline (picture units) contains it."""
        if fill is None:
            return
        key = repr(fill)
        if any(other != key and overlap(outline, drawn) for other, drawn in self.filled):
            at = next(k for k, part in enumerate(self.pen.parts) if part is self.layer)
            self.layer = S.Layer()
            self.pen.parts.insert(at + 1, self.layer)
            self.filled = []
        self.filled.append((key, outline))

    def _points(self, points):
        p = self.pen
        return [(p.dx + x * p.scale * p.flip, p.dy + y * p.scale) for x, y in points]

    def _line(self, line):
        return None if line is None else (line[0] * self.pen.scale, line[1])

    def _fill(self, fill):
        """Gradients are given in local units too: their matrices are moved and scaled. One
        that spans less than `SMALLEST_GRADIENT` units is drawn in its middle colour: it
        would be a few pixels across on the board, and the SVG renderer the pictures are
        checked against leaves such small gradients out."""
        if not isinstance(fill, dict):
            return fill
        p = self.pen
        matrix = dict(fill["matrix"])
        for key in ("a", "b", "c", "d"):
            matrix[key] = matrix.get(key, 0) * p.scale * (p.flip if key in ("a", "c") else 1)
        matrix["tx"] = S.twips(p.dx) + matrix["tx"] * p.scale * p.flip
        matrix["ty"] = S.twips(p.dy) + matrix["ty"] * p.scale
        # A gradient fills the square of 32768 twips across before its matrix: its span is
        # the square's side along its first axis after it (a radial gradient's diameter).
        span = math.hypot(matrix["a"], matrix["b"]) * 32768 / S.TWIPS
        if span < SMALLEST_GRADIENT:
            colours = [colour for _, colour in fill.get("linear") or fill.get("radial") or fill.get("focal")]
            return {"solid": S.mix(colours[(len(colours) - 1) // 2], colours[len(colours) // 2], 0.5)}
        return dict(fill, matrix=matrix)

    def poly(self, points, fill=None, line=None):
        points = self._points(points)
        self._place(points, fill)
        self.layer.contour(points, self._fill(fill), self._line(line))
        return self

    def smooth(self, points, fill=None, line=None, corners=()):
        points = self._points(points)
        self._place(points, fill)
        self.layer.smooth(points, self._fill(fill), self._line(line), corners)
        return self

    def curve(self, points, width, colour):
        """An open smooth line through the ends of `points`, pulled toward the others."""
        self.layer.smooth(self._points(points), None, (width * self.pen.scale, colour), closed=False)
        return self

    def line(self, points, width, colour):
        self.layer.polyline(self._points(points), width * self.pen.scale, colour)
        return self

    def rect(self, x, y, w, h, fill=None, line=None, radius=0):
        return self.poly(S.rounded_rect_points(x, y, w, h, radius, 3), fill, line)

    def oval(self, cx, cy, rx, ry, fill=None, line=None):
        p = self.pen
        cx, cy, rx, ry = p.dx + cx * p.scale * p.flip, p.dy + cy * p.scale, rx * p.scale, ry * p.scale
        reach = 1 / math.cos(math.pi / 8)
        self._place([(cx + rx * reach * math.cos(math.pi / 4 * k), cy + ry * reach * math.sin(math.pi / 4 * k))
                     for k in range(8)], fill)
        self.layer.oval(cx, cy, rx, ry, self._fill(fill), self._line(line))
        return self

    def circle(self, cx, cy, r, fill=None, line=None):
        return self.oval(cx, cy, r, r, fill, line)


def _side(a, b, c):
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])


def _strictly_inside(point, polygon):
    """Whether `point` lies inside `polygon` (even-odd) and off its edges."""
    x, y = point
    inside = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if abs(_side((x1, y1), (x2, y2), point)) < 1e-9 and min(x1, x2) - 1e-9 <= x <= max(x1, x2) + 1e-9 \
                and min(y1, y2) - 1e-9 <= y <= max(y1, y2) + 1e-9:
            return False
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def overlap(first, second):
    """Whether two polygons share some area: their edges cross, or a corner or the middle
    of one lies inside the other. Polygons that only touch along an edge do not."""
    if min(x for x, _ in first) >= max(x for x, _ in second) or min(x for x, _ in second) >= max(x for x, _ in first) \
            or min(y for _, y in first) >= max(y for _, y in second) \
            or min(y for _, y in second) >= max(y for _, y in first):
        return False
    for a, b in zip(first, first[1:] + first[:1]):
        for c, d in zip(second, second[1:] + second[:1]):
            if _side(a, b, c) * _side(a, b, d) < -1e-9 and _side(c, d, a) * _side(c, d, b) < -1e-9:
                return True
    for one, other in ((first, second), (second, first)):
        middle = (sum(x for x, _ in one) / len(one), sum(y for _, y in one) / len(one))
        if any(_strictly_inside(point, other) for point in one + [middle]):
            return True
    return False


def picture(draw, fine=False):
    """The picture a drawing function makes on a fresh pen."""
    pen = Pen(fine)
    draw(pen)
    return pen.picture()


def pts(*values):
    """Points from a flat list of coordinates."""
    return list(zip(values[0::2], values[1::2]))


def arc(cx, cy, rx, ry, start, end, count=8):
    """Points on an ellipse from angle `start` to `end` (degrees, 0 to the right, 90 down)."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * k / count)),
             cy + ry * math.sin(math.radians(start + (end - start) * k / count))) for k in range(count + 1)]


def vertical(stops, top, bottom, x=0):
    """A linear gradient running down from y `top` to `bottom`."""
    return S.linear(stops, (x, top), (x, bottom))


def across(stops, left, right, y=0):
    return S.linear(stops, (left, y), (right, y))


def glow(stops, cx, cy, rx, ry=None):
    return S.radial(stops, (cx, cy), rx, ry)


SHADOW = "#1c261833"


def shadow(pen, rx, ry=None, dx=0, colour=SHADOW):
    """The piece's footprint on the ground: a soft dark ellipse about its origin."""
    pen.layer().oval(dx, 0, rx, rx * 0.4 if ry is None else ry, colour)


def block(ink, x, y, w, h, depth, colour, top=None, side=None, line=None):
    """A box seen from the front and above: its front face from (x, y - h) to (x + w, y),
    its top and its right side going back `depth`."""
    dx, dy = depth * 0.55, -depth * 0.4
    ink.poly(pts(x, y - h, x + w, y - h, x + w + dx, y - h + dy, x + dx, y - h + dy),
             top or S.shade(colour, 1.25), line)
    ink.poly(pts(x + w, y, x + w, y - h, x + w + dx, y - h + dy, x + w + dx, y + dy),
             side or S.shade(colour, 0.75), line)
    ink.rect(x, y - h, w, h, colour, line)
