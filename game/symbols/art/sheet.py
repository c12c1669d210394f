"""The contact sheet of the movie's image clips, and the measure of a picture.

The sheet shows every image clip of the manifest, whoever draws it, group by group in
the order of IMAGE_GROUPS: its standard picture (frame 1) and its high-resolution
picture (frame 2) side by side, each scaled to fit a square box of its own, and the
clip's class under them, so that the art can be judged in one look.
"""

import art

# The image clips by group, as the game's resource clips are grouped: the clips bound to
# res_base's subclasses, then the splash picture.
IMAGE_GROUPS = (
    ("Level pictures", ["levelpic%02d" % n for n in range(1, 19)]),
    ("Medal pictures", ["medal%02dbitmap" % n for n in range(1, 14)]),
    ("Digits", ["number00"] + ["Number%02d" % n for n in range(1, 10)]),
    ("Par names", ["parname%02d" % n for n in range(1, 6)]),
    ("Score-panel bars", ["bar01abitmap", "bar01bbitmap", "bar02abitmap", "bar02bbitmap", "bar01aGbitmap",
                          "bar01bGbitmap", "bar02aGbitmap", "bar02bGbitmap"]),
    ("Labels, icons, buttons and title", ["scoretext", "Strokelabel", "icondashbitmap", "iconinfobitmap",
                                          "iconmusicbitmap", "playbitmap", "helpringbitmap", "levelringbitmap",
                                          "Logo2", "rainbowman", "fatrainbowbitmap", "GHsoundtrack", "GHtwitter",
                                          "GHfacebook", "Mirelark1"]),
    ("Rolling box frames", ["Boxroll%02d" % n for n in range(10)]),
    ("Tortoise parts", ["T_chasis1", "T_chasis2", "T_chasis3", "T_head", "T_inring1", "T_ring1", "T_ring2",
                        "T_ring3", "T_rod", "T_screw1", "T_screw2", "T_screw3", "T_shell1", "T_shell2", "T_shell3",
                        "T_shell4", "T_tail", "T_top1", "T_top2", "tortoisebitmap", "brokenshellbitmap"]),
    ("Whale", ["whalebitmap", "whaleflume", "whalematte", "whaleripple", "whalesplash"]),
    ("Fish", ["fishbluebitmap", "fishorangebitmap", "fishtailbluebitmap", "fishtailorangebitmap"]),
    ("Temple heads", ["Aztec", "Aztec_head", "Aztec_head2"]),
    ("Barn", ["barnback", "barncover", "barndoor"]),
    ("Balloon", ["Balloon", "Balloonmask", "balloonnoball"]),
    ("Truck", ["truckback", "truckbitmap", "Truckdoor01"]),
    ("Toads", ["toad1", "toad2", "toad3"]),
    ("Lilies", ["Lily01", "Lily02"]),
    ("Lake", ["lakebottom", "laketop"]),
    ("Ski lift and slope", ["Skilift", "skilift_matte", "skislopedetails"]),
    ("Rockets", ["bigrocketbitmap", "Rocketship"]),
    ("Mattes", ["colmatt03", "domematte", "domematte02", "waterfallmatte"]),
    ("Other course artwork", ["airductbitmaps", "bitmap", "Bridge01", "Cave", "Circus_tent", "City_lift02",
                              "cloudgraphic", "cowhedge", "cranearm", "Craters", "dropletbitmap", "quirenedge",
                              "Fountainbitmap", "frozenripple", "Graise1", "Graise2", "icecap", "jumplevel3bitmap",
                              "jumplevelbitmap", "periscope", "Sand", "Submarine", "Tongue", "torpedo_small",
                              "tubeliftbitmap", "Volcanobitmap"]),
    ("Splash picture", ["splashbitmap"]),
)

# A clip the art does not draw shows the writer's flat box, 100 by 60 pixels.
FLAT_BOX = (0.0, 0.0, 100.0, 60.0)

_measured = {}


def _union(first, second):
    if first is None:
        return second
    if second is None:
        return first
    return (min(first[0], second[0]), min(first[1], second[1]), max(first[2], second[2]), max(first[3], second[3]))


def _shape_bounds(shape):
    xs, ys = [], []
    for step in shape["path"]:
        if step[0] in ("move", "line"):
            xs.append(step[1])
            ys.append(step[2])
        elif step[0] == "curve":
            xs += [step[1], step[3]]
            ys += [step[2], step[4]]
    if not xs:
        return None
    grow = max([line["width"] for line in shape.get("lines", [])] or [0]) / 2
    return ((min(xs) - grow) / 20, (min(ys) - grow) / 20, (max(xs) + grow) / 20, (max(ys) + grow) / 20)


def picture_bounds(picture, manifest):
    """The box (left, top, right, bottom) in pixels that a picture's parts cover; None
    for an empty picture."""
    box = None
    for part in picture or []:
        if "shape" in part:
            box = _union(box, _shape_bounds(part["shape"]))
        elif "text" in part:
            spec = part["text"]
            box = _union(box, (spec["x"], spec["y"], spec["x"] + spec["width"], spec["y"] + spec["size"] + 8))
        else:
            spec = part["symbol"]
            left, top, right, bottom = bounds_of(spec["name"], manifest)
            sx, sy = spec.get("scaleX", 1), spec.get("scaleY", 1)
            xs = (spec["x"] + sx * left, spec["x"] + sx * right)
            ys = (spec["y"] + sy * top, spec["y"] + sy * bottom)
            box = _union(box, (min(xs), min(ys), max(xs), max(ys)))
    return box


def symbol_frames(name, manifest):
    for entry in manifest["symbols"]:
        if entry["class"] == name:
            return entry["kind"], entry.get("frames", 2 if entry["kind"] == "image" else 1)
    raise KeyError(name)


def bounds_of(name, manifest):
    """The box the first picture of the symbol `name` covers (its own picture, without
    the children of a timeline), as the movie draws it: the art's or the flat box."""
    key = (id(manifest), name)
    if key not in _measured:
        kind, frames = symbol_frames(name, manifest)
        drawn = art.pictures(name, kind, frames, manifest)
        if drawn is None:
            _measured[key] = FLAT_BOX
        else:
            first = next((drawn[frame] for frame in sorted(drawn) if drawn[frame]), None)
            _measured[key] = picture_bounds(first, manifest) or (0.0, 0.0, 0.0, 0.0)
    return _measured[key]


# The sheet's layout, in pixels.
BOX, GAP, MARGIN = 150, 8, 16
CELL_WIDTH, CELL_HEIGHT = 2 * BOX + GAP + 24, BOX + 36
COLUMNS = 8
HEADING = 40
SHEET_BACKGROUND, BOX_BACKGROUND, INK = "#e6e9f0", "#b8c0d0", "#1a2238"


def check_groups(manifest):
    """Every image clip of the manifest is in one group, and every clip of a group is an
    image clip of the manifest."""
    images = [s["class"] for s in manifest["symbols"] if s["kind"] == "image"]
    grouped = [name for _, names in IMAGE_GROUPS for name in names]
    missing = sorted(set(images) - set(grouped))
    strangers = sorted(set(grouped) - set(images))
    if missing or strangers or len(grouped) != len(set(grouped)):
        raise ValueError("the contact sheet's groups and the manifest's image clips differ: missing %s, "
                         "not image clips %s" % (missing, strangers))


def layout():
    """Each group's heading line and each clip's two boxes: [(group, y)], [(group, class,
    (x, y) of its frame 1 box, (x, y) of its frame 2 box)], and the sheet's size."""
    headings, cells = [], []
    y = MARGIN
    for group, names in IMAGE_GROUPS:
        headings.append((group, y))
        y += HEADING
        for at, name in enumerate(names):
            column, row = at % COLUMNS, at // COLUMNS
            x = MARGIN + column * CELL_WIDTH + 12
            top = y + row * CELL_HEIGHT
            cells.append((group, name, (x, top), (x + BOX + GAP, top)))
        y += CELL_HEIGHT * ((len(names) + COLUMNS - 1) // COLUMNS) + 8
    return headings, cells, (2 * MARGIN + COLUMNS * CELL_WIDTH, y + MARGIN)


def _box_shape(shape_id, colour, width, height):
    return {"shape": {"id": shape_id, "version": 3, "fills": [{"solid": colour}],
                      "path": [["fill0", 1], ["move", 0, 0], ["line", width * 20, 0], ["line", width * 20, height * 20],
                               ["line", 0, height * 20], ["line", 0, 0]]}}


def contact_sheet(manifest, made, frame_pictures, font_ids):
    """The sheet as a scene for swfwrite, from the movie's scene `made` (its definitions,
    whose pictures of each clip by frame `frame_pictures` holds), and the index of its
    cells: each clip's class, group and the pixel boxes of its two pictures."""
    check_groups(manifest)
    headings, cells, (width, height) = layout()
    definitions = [tag for tag in made["frames"][0]["tags"] if "doAbc" not in tag and "symbolClass" not in tag
                   and "background" not in tag]
    ids = [value["id"] for tag in definitions for value in tag.values() if isinstance(value, dict) and "id" in value]
    state = {"next": max(ids) + 1, "depth": 1}
    places = []

    def new_id():
        state["next"] += 1
        return state["next"] - 1

    def place(character, x, y, scale=1.0):
        matrix = {"tx": round(20 * x), "ty": round(20 * y)}
        if scale != 1:
            matrix["a"] = matrix["d"] = scale
        places.append({"place": {"depth": state["depth"], "id": character, "matrix": matrix}})
        state["depth"] += 1

    def label(words, x, y, size, font, box_width, align):
        field = new_id()
        definitions.append({"editText": {"id": field, "bounds": [0, box_width * 20, 0, (size + 8) * 20],
                                         "flags": 0x0100 | 0x0008 | 0x1000, "font": [font_ids[font], size * 20],
                                         "color": INK, "layout": {"align": align}, "text": words}})
        place(field, x, y)

    box = new_id()
    definitions.append(_box_shape(box, BOX_BACKGROUND, BOX, BOX))
    for group, y in headings:
        label(group, MARGIN, y + 6, 22, "Font05", width - 2 * MARGIN, 0)
    index = []
    for group, name, first, second in cells:
        left, top, right, bottom = bounds_of(name, manifest)
        scale = min((BOX - 10) / max(1e-6, right - left), (BOX - 10) / max(1e-6, bottom - top), 40.0)
        boxes = []
        for frame, (x, y) in ((1, first), (2, second)):
            place(box, x, y)
            character = frame_pictures[name].get(frame)
            if character:
                place(character, x + BOX / 2 - scale * (left + right) / 2, y + BOX / 2 - scale * (top + bottom) / 2,
                      round(scale, 4))
            boxes.append([x, y, BOX, BOX])
        label(name, first[0], first[1] + BOX + 4, 15, "Font01", 2 * BOX + GAP, 2)
        index.append({"class": name, "group": group, "frames": boxes})
    sheet = {"version": made["version"], "size": [width, height], "frameRate": made["frameRate"],
             "frames": [{"tags": [{"background": SHEET_BACKGROUND}] + definitions + places}]}
    return sheet, {"boxBackground": BOX_BACKGROUND, "cells": index}
