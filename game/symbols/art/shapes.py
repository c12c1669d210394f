"""Drawing in the movie's own units: layers of filled and outlined contours, gradients,
text and placed symbols, written as scene parts for the symbols' writer.

A picture is a list of parts drawn in order, each in the clip's own pixels:

    {"shape": {...}}   one shape (a Layer's `part()`): its fills, lines and path in twips
    {"text": {...}}    one line of text in an embedded font (`text()`)
    {"symbol": {...}}  an instance of a symbol of the manifest (`symbol()`)

Within one layer every contour has a fill style of its own, so that two contours of one
colour that overlap add up to their union. Contours of one layer must not overlap where
their colours differ: what lies over something else goes into a later layer.
"""

import math

TWIPS = 20


def twips(value):
    return int(round(value * TWIPS))


def _channels(colour):
    value = colour.lstrip("#")
    channels = [int(value[i:i + 2], 16) for i in range(0, len(value), 2)]
    return channels + [255] * (4 - len(channels))


def rgba(r, g, b, a=255):
    """A colour from its channels, 0 to 255 each."""
    clamp = lambda c: max(0, min(255, int(round(c))))
    if clamp(a) == 255:
        return "#%02x%02x%02x" % (clamp(r), clamp(g), clamp(b))
    return "#%02x%02x%02x%02x" % (clamp(r), clamp(g), clamp(b), clamp(a))


def mix(first, second, amount):
    """The colour `amount` (0 to 1) of the way from `first` to `second`."""
    a, b = _channels(first), _channels(second)
    return rgba(*[x + (y - x) * amount for x, y in zip(a, b)])


def shade(colour, factor):
    """Darker (factor below 1) or lighter toward white (above 1)."""
    if factor <= 1:
        return mix("#000000", colour, factor) if len(colour) <= 7 else \
            rgba(*[c * factor for c in _channels(colour)[:3]], _channels(colour)[3])
    return mix(colour, "#ffffff", min(1.0, factor - 1))


def with_alpha(colour, alpha):
    r, g, b, _ = _channels(colour)
    return rgba(r, g, b, alpha * 255 if alpha <= 1 else alpha)


# How far across its direction a linear gradient's square reaches, in pixels. The colour
# does not change across, but an SVG renderer paints a linear gradient only within its
# square, so the square is made wider than anything it fills.
GRADIENT_BREADTH = 4096


def linear(stops, start, end):
    """A linear gradient from the point `start` to `end` (pixels); stops are
    (position 0 to 1, colour)."""
    (x0, y0), (x1, y1) = start, end
    length = max(1e-6, math.hypot(x1 - x0, y1 - y0))
    scale, breadth = length * TWIPS / 32768, GRADIENT_BREADTH * TWIPS / 32768
    cos, sin = (x1 - x0) / length, (y1 - y0) / length
    return {"linear": [[int(round(255 * p)), c] for p, c in stops],
            "matrix": {"a": scale * cos, "b": scale * sin, "c": -breadth * sin, "d": breadth * cos,
                       "tx": twips((x0 + x1) / 2), "ty": twips((y0 + y1) / 2)}}


def radial(stops, centre, radius, radius_y=None, focal=None):
    """A radial gradient around `centre` out to `radius` (pixels; `radius_y` for an
    ellipse); stops are (position 0 to 1, colour). `focal` (-1 to 1) moves the bright
    point along the x axis."""
    ry = radius if radius_y is None else radius_y
    fill = {"radial" if focal is None else "focal": [[int(round(255 * p)), c] for p, c in stops],
            "matrix": {"a": radius * TWIPS / 16384, "d": ry * TWIPS / 16384,
                       "tx": twips(centre[0]), "ty": twips(centre[1])}}
    if focal is not None:
        fill["focalPoint"] = focal
    return fill


def ellipse_points(cx, cy, rx, ry, segments=32, start=0.0, sweep=2 * math.pi):
    count = max(2, int(segments))
    closed = abs(sweep - 2 * math.pi) < 1e-9
    steps = count if closed else count + 1
    return [(cx + rx * math.cos(start + sweep * k / count), cy + ry * math.sin(start + sweep * k / count))
            for k in range(steps)]


def rounded_rect_points(x, y, w, h, r, segments=4):
    r = max(0.0, min(r, w / 2, h / 2))
    if r == 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    points = []
    for cx, cy, start in ((x + w - r, y + r, -math.pi / 2), (x + w - r, y + h - r, 0),
                          (x + r, y + h - r, math.pi / 2), (x + r, y + r, math.pi)):
        points += [(cx + r * math.cos(start + (math.pi / 2) * k / segments),
                    cy + r * math.sin(start + (math.pi / 2) * k / segments)) for k in range(segments + 1)]
    return points


class Layer:
    """One shape: contours with a fill each and, where given, an outline."""

    def __init__(self):
        self.fills = []
        self.lines = []
        self.path = []

    def _style(self, styles, style):
        styles.append(style)
        return len(styles)

    def contour(self, points, fill=None, line=None, closed=True):
        """A polygon through `points` (pixels). `fill` is a colour or a gradient from
        `linear`/`radial`; `line` is (width in pixels, colour). An open contour
        (closed False) is only outlined."""
        if len(points) < 2 or (fill is None and line is None):
            return self
        points = [(twips(x), twips(y)) for x, y in points]
        self._begin(fill, line, closed, points[0])
        self.path += [["line", x, y] for x, y in points[1:]]
        if closed:
            self.path.append(["line", points[0][0], points[0][1]])
        return self

    def _begin(self, fill, line, closed, start):
        """Selects the contour's own fill (none for an open one) and outline, and moves to
        its first point (twips)."""
        if fill is not None and closed:
            self.path.append(["fill0", self._style(self.fills, fill if isinstance(fill, dict) else {"solid": fill})])
        else:
            self.path.append(["fill0", 0])
        if line is not None:
            # The rasterizer draws an outline thinner than a pixel a whole pixel wide, so
            # none is drawn thinner than a unit.
            width = twips(max(1.0, line[0]))
            self.path.append(["lineStyle", self._style(self.lines, {"width": width, "color": line[1]})])
        else:
            self.path.append(["lineStyle", 0])
        self.path.append(["move", start[0], start[1]])

    def smooth(self, points, fill=None, line=None, corners=(), closed=True):
        """A curve with `points` (pixels) as the control points of quadratic curves: it runs
        through the middle of each two neighbours and through the points whose indices
        `corners` lists, which stay sharp (two corners in a row join by a straight edge).
        An open curve (closed False) runs from the first point to the last, outlined only."""
        if len(points) < 3 or (fill is None and line is None):
            return self.contour(points, fill, line, closed)
        count = len(points)
        sharp = set(corners) if closed else set(corners) | {0, count - 1}
        middle = lambda a, b: ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        if not closed:
            start, order = points[0], range(1, count)
        elif sharp:
            first = min(sharp)
            start, order = points[first], [(first + k) % count for k in range(1, count + 1)]
        else:
            start, order = middle(points[-1], points[0]), range(count)
        steps, control = [], None
        for index in order:
            point = points[index]
            if index in sharp:
                steps.append((control, point))
                control = None
                continue
            if control is not None:
                steps.append((control, middle(control, point)))
            control = point
        if control is not None:
            steps.append((control, start))
        self._begin(fill, line, closed, (twips(start[0]), twips(start[1])))
        for control, (x, y) in steps:
            if control is None:
                self.path.append(["line", twips(x), twips(y)])
            else:
                self.path.append(["curve", twips(control[0]), twips(control[1]), twips(x), twips(y)])
        return self

    def oval(self, cx, cy, rx, ry, fill=None, line=None):
        """An ellipse of eight curves."""
        reach = 1 / math.cos(math.pi / 8)
        return self.smooth([(cx + rx * reach * math.cos(math.pi / 8 * (2 * k + 1)),
                             cy + ry * reach * math.sin(math.pi / 8 * (2 * k + 1))) for k in range(8)], fill, line)

    def rect(self, x, y, w, h, fill=None, line=None, radius=0):
        return self.contour(rounded_rect_points(x, y, w, h, radius), fill, line)

    def ellipse(self, cx, cy, rx, ry, fill=None, line=None, segments=32):
        return self.contour(ellipse_points(cx, cy, rx, ry, segments), fill, line)

    def circle(self, cx, cy, r, fill=None, line=None, segments=32):
        return self.ellipse(cx, cy, r, r, fill, line, segments)

    def polyline(self, points, width, colour):
        return self.contour(points, None, (width, colour), closed=False)

    def empty(self):
        return not self.path

    def part(self):
        return {"shape": {"fills": self.fills, "lines": self.lines, "path": self.path}}


def text(words, x, y, size, colour="#202020", font="Font01", width=None, align="left"):
    """One line of `words` at (x, y), the top of its line, `size` pixels high, in one of
    the movie's embedded fonts (Font01 regular, Font05 bold); `align` within `width`."""
    return {"text": {"text": words, "x": x, "y": y, "size": size, "color": colour, "font": font,
                     "width": width if width is not None else max(8, int(size * 0.7 * len(words)) + 8),
                     "align": {"left": 0, "right": 1, "center": 2}[align]}}


def symbol(name, x=0, y=0, scale_x=1, scale_y=None):
    """An instance of the manifest's symbol `name` at (x, y)."""
    return {"symbol": {"name": name, "x": x, "y": y, "scaleX": scale_x,
                       "scaleY": scale_x if scale_y is None else scale_y}}


def layers(*parts):
    """A picture from layers and parts, leaving out empty layers."""
    picture = []
    for item in parts:
        if isinstance(item, Layer):
            if not item.empty():
                picture.append(item.part())
        elif item:
            picture.append(item)
    return picture
