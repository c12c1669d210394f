#!/usr/bin/env python3
"""Writes the declarations of the game's symbol classes from the symbol manifest.

    write_symbols.py MANIFEST --list             the declaration files it writes, one a line
    write_symbols.py MANIFEST --out DIR          writes DIR/<Block>.decl for every symbol
    write_symbols.py MANIFEST --scene FILE       writes the movie's scene for swfwrite
    write_symbols.py MANIFEST --game-scene FILE  the same scene as the game's movie: with the
                                                 stubs of GameCenterExt, RatingKit and Main,
                                                 its root Main
    write_symbols.py MANIFEST --contact-sheet SCENE CELLS
                                                 the scene of the contact sheet of every image
                                                 clip (art/sheet.py) and the index of its cells

Each symbol of the manifest becomes one class in a block of its own, named after the
class (its qualified name with dots made underscores). Timeline symbols extend MovieClip,
or the hand-written base the manifest names (collectable_base, levelselect_base,
medalselect_base), and declare a public variable per named child (unless the child says
"field": false, as for children whose variables the base declares) and a
package-internal frameN method per frame script (a stop, or a goto to a frame number, a
label or a random frame); image clips extend their base (res_base); sounds extend Sound
and pass null for both of its optional parameters; fonts extend Font. Every generated
class is dynamic.

The scene holds the stub of every block, the hand-written ones first (bases before
their subclasses), one sprite per timeline symbol and image clip (an image clip's frame
1 and frame 2 are its standard and high-resolution pictures, flat fills of their own
colour), each child placed by name on its parent's first frame at its "x" and "y" in
pixels, scaled by its "scaleX" and "scaleY" (and from each frame its "moves" give on, at the
place and scale given there, keys left out staying the child's own): an instance of the
symbol it names (or of its type, when that is a symbol
class), a clip of no class defined in place (its own "frames", "labels" and "children"),
a button of one picture for a SimpleButton, or a read-only text field for a TextField
(drawn with the embedded font it names at its size, with its text, its "align" and
"color", multiline and as tall as its "lines" when they are more than one); an inline clip
with "shapes" draws, in place of its flat picture, the parts given for each frame from
that frame on (rectangles, circles and polygons in its own pixels, none for an empty
frame: the hit map's ground, zones and walls); each label on its frame, one sound per sound symbol (the art's samples, as long as the symbol says), one
font per font symbol (its DejaVu face with the printable ASCII characters, defined
first), and the SymbolClass tag that binds every sprite, sound and font to its class by
qualified name.
A manifest fault (an unknown kind or base, a frame script beyond the timeline, a label
outside it, two symbols of one class, a text field without its font) is printed and the
exit status is 1, which fails the build. So is a gap against the file the manifest's
"uses" names: every class, named child (a dotted path; "nar{1..18}" for names built at
run time), label and frame count the game's code relies on.
"""

import json
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art  # noqa: E402  (the art package beside this file)

BASES = {
    "timeline": "vantor.display.MovieClip",
    "image": "res_base",
    "sound": "vantor.media.Sound",
    "font": "vantor.text.Font",
}
CHILD_TYPES = {"vantor.display.MovieClip", "vantor.display.SimpleButton", "vantor.text.TextField"}
# A frame script is "stop", or a goto with a frame number, a label or a random frame
# int(Math.random() * scale + offset): "gotoAndPlay(2)", "gotoAndPlay(\"loop\")",
# "gotoAndPlay(random(38, 2))".
SCRIPT = re.compile(r'^(?:stop|(gotoAnd(?:Play|Stop))\((?:([1-9][0-9]*)|"([A-Za-z_][A-Za-z0-9_]*)"|'
                    r'random\(([1-9][0-9]*), ([0-9]+)\))\))$')
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class ManifestError(Exception):
    pass


def block_name(qualified):
    """The block a class names: as the generator mangles a qualified name."""
    name = re.sub(r"[^A-Za-z0-9_]", "_", qualified)
    name = re.sub(r"_+", "_", name)
    if re.match(r"^_[A-Z]", name):
        name = name[1:]
    if re.match(r"^[0-9]", name):
        name = "n" + name
    return name


def split_class(qualified):
    package, _, name = qualified.rpartition(".")
    return package, name


def check_script(where, frame, script, frames, labels):
    match = SCRIPT.match(script) if isinstance(script, str) else None
    if not match:
        raise ManifestError("%s: frame %s has the unknown script %r" % (where, frame, script))
    _, number, label, scale, offset = match.groups()
    if number is not None and int(number) > frames:
        raise ManifestError("%s: frame %s goes to frame %s beyond its %d frames" % (where, frame, number, frames))
    if label is not None and label not in labels:
        raise ManifestError("%s: frame %s goes to the label %s, which it lacks" % (where, frame, label))
    if scale is not None and int(scale) + int(offset) - 1 > frames:
        raise ManifestError("%s: frame %s draws frames beyond its %d frames" % (where, frame, frames))


def is_inline(child):
    """A child clip of no class of its own, defined where it is placed."""
    return "children" in child or "frames" in child or "shapes" in child


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def check_part(part):
    """A part of a drawn shape: {"rect": [x, y, width, height]}, {"circle": [x, y, radius]} or
    {"poly": [x1, y1, x2, y2, ...]} of three points or more, in pixels."""
    if not isinstance(part, dict) or len(part) != 1:
        return False
    (kind, values), = part.items()
    if not isinstance(values, list) or not all(is_number(v) for v in values):
        return False
    if kind == "rect":
        return len(values) == 4 and values[2] > 0 and values[3] > 0
    if kind == "circle":
        return len(values) == 3 and values[2] > 0
    return kind == "poly" and len(values) >= 6 and len(values) % 2 == 0


def placed_symbol(child):
    """The symbol class a child places: its own, else its type when that is a symbol class."""
    child_type = child.get("type", "vantor.display.MovieClip")
    return child.get("symbol", None if child_type in CHILD_TYPES else child_type)


def all_children(children):
    """The children and, inside inline clips, their children, depth first."""
    for child in children:
        yield child
        yield from all_children(child.get("children", []))


MOVE_KEYS = ("x", "y", "scaleX", "scaleY")


def check_moves(where, child_name, moves, frames):
    """A child's moves: {frame: {"x", "y", "scaleX", "scaleY"}} on frames 2 to the clip's last."""
    if not isinstance(moves, dict) or any(
            not frame.isdigit() or not 2 <= int(frame) <= frames or not isinstance(place, dict)
            or any(key not in MOVE_KEYS or not is_number(value) for key, value in place.items())
            or place.get("scaleX", 1) == 0 or place.get("scaleY", 1) == 0 for frame, place in moves.items()):
        raise ManifestError("%s: the moves of %s are places of x, y, scaleX and scaleY by frames 2 to %d"
                            % (where, child_name, frames))


def check_children(where, children, parent_frames=1):
    seen = set()
    for child in children:
        child_name = child.get("name", "")
        if not NAME.match(child_name) or child_name in seen:
            raise ManifestError("%s: the child %r is no name or is named twice" % (where, child_name))
        seen.add(child_name)
        if not isinstance(child.get("layer", 0), int) or isinstance(child.get("layer", 0), bool):
            raise ManifestError("%s: the child %s has a layer of a whole number" % (where, child_name))
        if not isinstance(child.get("field", True), bool):
            raise ManifestError("%s: the child %s has a field of true or false" % (where, child_name))
        for key in ("x", "y"):
            if not isinstance(child.get(key, 0), (int, float)):
                raise ManifestError("%s: the child %s has an %s of pixels" % (where, child_name, key))
        for key in ("scaleX", "scaleY"):
            if not is_number(child.get(key, 1)) or child.get(key, 1) == 0:
                raise ManifestError("%s: the child %s has a %s of a number other than 0" % (where, child_name, key))
        if is_inline(child):
            frames = child.get("frames", 1)
            if "symbol" in child or child.get("type", "vantor.display.MovieClip") != "vantor.display.MovieClip" \
                    or not isinstance(frames, int) or frames < 1:
                raise ManifestError("%s: the inline clip %s is a MovieClip of 1 or more frames and places no symbol"
                                    % (where, child_name))
            for label, frame in child.get("labels", {}).items():
                if not isinstance(frame, int) or not 1 <= frame <= frames:
                    raise ManifestError("%s: the label %s of %s is outside its %d frames"
                                        % (where, label, child_name, frames))
            shapes = child.get("shapes", {})
            if not isinstance(shapes, dict) or any(
                    not frame.isdigit() or not 1 <= int(frame) <= frames or not isinstance(parts, list)
                    or not all(check_part(part) for part in parts) for frame, parts in shapes.items()):
                raise ManifestError("%s: the shapes of %s are rect, circle or poly parts by frames of its %d"
                                    % (where, child_name, frames))
            check_children("%s: %s" % (where, child_name), child.get("children", []), frames)
        check_moves(where, child_name, child.get("moves", {}), parent_frames)


def check_child_types(qualified, child, classes):
    child_type = child.get("type", "vantor.display.MovieClip")
    if child_type not in CHILD_TYPES and child_type not in classes:
        raise ManifestError("%s: the child %s has the type %s, which is no symbol class"
                            % (qualified, child["name"], child_type))
    placed = child.get("symbol")
    if placed is not None and placed not in classes:
        raise ManifestError("%s: the child %s places %s, which the manifest lacks" % (qualified, child["name"], placed))
    font = child.get("font")
    size, width, text = child.get("size", 20), child.get("width", 200), child.get("text", "")
    if not (isinstance(size, int) and 1 <= size <= 200 and isinstance(width, int) and 1 <= width <= 2000
            and isinstance(text, str)):
        raise ManifestError("%s: the child %s has a size of 1 to 200 pixels, a width of 1 to 2000 and a text"
                            % (qualified, child["name"]))
    lines = child.get("lines", 1)
    if not isinstance(lines, int) or isinstance(lines, bool) or not 1 <= lines <= 20:
        raise ManifestError("%s: the child %s has 1 to 20 lines" % (qualified, child["name"]))
    if child_type == TEXT_FIELD and font is None:
        raise ManifestError("%s: the text field %s names the font it draws with" % (qualified, child["name"]))
    if font is not None and (child_type != TEXT_FIELD or classes.get(font, {}).get("kind") != "font"):
        raise ManifestError("%s: the child %s draws with %s, which is no font symbol, or is no text field"
                            % (qualified, child["name"], font))



def expand(pattern):
    """A name with one range in braces, "nar{1..18}", stands for each name of the range."""
    match = re.match(r"^(.*)\{([0-9]+)\.\.([0-9]+)\}(.*)$", pattern)
    if not match:
        return [pattern]
    head, first, last, tail = match.groups()
    return [head + str(n) + tail for n in range(int(first), int(last) + 1)]


def resolve(classes, symbol, path):
    """The child a dotted path of instance names reaches from a symbol: an inline clip's
    children, or those of the symbol a child places; None when a name is missing."""
    holder = symbol
    child = None
    for name in path.split("."):
        child = next((c for c in holder.get("children", []) if c["name"] == name), None)
        if child is None:
            return None
        placed = placed_symbol(child)
        holder = classes[placed] if placed in classes else child
    return child, holder


def check_uses(manifest, classes, uses):
    """Every class, named child, label and frame the code relies on is in the manifest;
    a gap would fail at run time as TypeError 1009 or error 2109."""
    handwritten = set(manifest.get("handwritten", []))
    for qualified, needs in uses.get("classes", {}).items():
        symbol = classes.get(qualified)
        if symbol is None:
            if qualified in handwritten:
                continue
            raise ManifestError("%s: the code uses the class, which the manifest lacks" % qualified)
        if symbol.get("frames", 2 if symbol["kind"] == "image" else 1) < needs.get("frames", 1):
            raise ManifestError("%s: the code needs %d frames" % (qualified, needs["frames"]))
        for label in needs.get("labels", []):
            if label not in symbol.get("labels", {}):
                raise ManifestError("%s: the code goes to the label %s, which the symbol lacks" % (qualified, label))
        for pattern in needs.get("children", []):
            for path in expand(pattern):
                if resolve(classes, symbol, path) is None:
                    raise ManifestError("%s: the code reaches %s, which the symbol does not place" % (qualified, path))
        for pattern, frames in needs.get("childFrames", {}).items():
            for path in expand(pattern):
                reached = resolve(classes, symbol, path)
                if reached is None or reached[1].get("frames", 1) < frames:
                    raise ManifestError("%s: the code needs %s with %d frames" % (qualified, path, frames))


def check(manifest, base_dir=None):
    symbols = manifest.get("symbols")
    if not isinstance(symbols, list) or not symbols:
        raise ManifestError("the manifest lists no symbols")
    classes = {}
    for at, symbol in enumerate(symbols):
        qualified = symbol.get("class", "")
        where = "symbol %d (%s)" % (at + 1, qualified or "no class")
        package, name = split_class(qualified)
        if not NAME.match(name) or any(not NAME.match(part) for part in package.split(".") if package):
            raise ManifestError("%s: the class is no qualified name" % where)
        if qualified in classes:
            raise ManifestError("%s: the class is listed twice" % where)
        classes[qualified] = symbol
        kind = symbol.get("kind")
        if kind not in BASES:
            raise ManifestError("%s: the kind is one of %s" % (where, ", ".join(sorted(BASES))))
        frames = symbol.get("frames", 2 if kind == "image" else 1)
        if not isinstance(frames, int) or frames < 1:
            raise ManifestError("%s: frames is a count of 1 or more" % where)
        if kind == "image" and frames < 2:
            raise ManifestError("%s: an image clip has its high-resolution picture on frame 2" % where)
        for frame, script in symbol.get("scripts", {}).items():
            if not frame.isdigit() or not 1 <= int(frame) <= frames:
                raise ManifestError("%s: the frame script of frame %s is outside its %d frames"
                                    % (where, frame, frames))
            check_script(where, frame, script, frames, symbol.get("labels", {}))
        for label, frame in symbol.get("labels", {}).items():
            if not isinstance(frame, int) or not 1 <= frame <= frames:
                raise ManifestError("%s: the label %s is outside its %d frames" % (where, label, frames))
        if (symbol.get("scripts") or symbol.get("labels") or symbol.get("children")) and kind != "timeline":
            raise ManifestError("%s: only a timeline symbol has frame scripts, labels and children" % where)
        if kind == "sound":
            length = symbol.get("milliseconds")
            if not isinstance(length, int) or isinstance(length, bool) or length < 1:
                raise ManifestError("%s: a sound has a length in milliseconds" % where)
        if kind == "font" and not isinstance(symbol.get("face"), str):
            raise ManifestError("%s: a font names the face it embeds" % where)
        check_children(where, symbol.get("children", []), frames)
    handwritten = set(manifest.get("handwritten", []))
    for qualified, symbol in classes.items():
        base = symbol.get("base")
        if base is not None and base not in handwritten and base not in classes:
            raise ManifestError("%s: the base %s is neither a hand-written class nor a symbol class" % (qualified, base))
        for child in all_children(symbol.get("children", [])):
            check_child_types(qualified, child, classes)
    if manifest.get("uses") is not None and base_dir is not None:
        with open(os.path.join(base_dir, manifest["uses"]), encoding="utf-8") as source:
            check_uses(manifest, classes, json.load(source))
    return symbols


def declaration(symbol):
    qualified = symbol["class"]
    package, name = split_class(qualified)
    kind = symbol["kind"]
    base = symbol.get("base", BASES[kind])
    lines = ["// The %s symbol %s. Generated from the symbol manifest; do not edit." % (kind, qualified),
             "",
             "script : generated;",
             "",
             "package %s{" % (package + " " if package else ""),
             "    dynamic class %s extends %s {" % (name, base)]
    for child in symbol.get("children", []):
        if child.get("field", True):
            lines.append("        var %s:%s;" % (child["name"], child.get("type", "vantor.display.MovieClip")))
    lines.append("        static function %s() : generated;" % name)
    lines.append("        function %s() : generated%s;" % (name, "(null, null)" if kind == "sound" else ""))
    scripts = symbol.get("scripts", {})
    for frame in sorted(int(f) for f in scripts):
        lines.append("        internal function frame%d():void : generated %s;" % (frame, scripts[str(frame)]))
    lines += ["    }", "}", ""]
    return "\n".join(lines)


def record_identifier(block):
    """The 20-byte identifier of a block's record, as the generator derives it."""
    identifier = bytearray()
    round_ = 0
    while len(identifier) < 20:
        value = 0xCBF29CE484222325 ^ ((round_ * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF)
        for byte in ("block:" + block).encode("utf-8"):
            value ^= byte
            value = (value * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
        for i in range(8):
            if len(identifier) < 20:
                identifier.append((value >> (8 * i)) & 0xFF)
        round_ += 1
    return bytes(identifier).hex()


TEXT_FIELD = "vantor.text.TextField"
# A text field of the movie draws with embedded outlines and is not edited: read-only and
# not selectable, so the pointer passes it.
TEXT_FIELD_FLAGS = 0x0100 | 0x0008 | 0x1000

MULTILINE = 0x0020


def field_height(size, lines):
    """A text field's height in pixels for its lines of text at `size`: DejaVu's lines are
    1.17 ems apart, and the field keeps 4 pixels of margin."""
    return size + 8 if lines == 1 else int(math.ceil(lines * size * 1.17)) + 8


# The glyphs every embedded font holds: the printable ASCII characters.
FONT_CHARACTERS = "".join(chr(c) for c in range(0x20, 0x7F))


def colour_of(name, shade):
    """A flat colour of the symbol's own, lighter for a high-resolution picture."""
    value = 2166136261
    for byte in name.encode("utf-8"):
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    channels = [64 + (value >> shift) % 128 for shift in (0, 8, 16)]
    return "#" + "".join("%02x" % min(255, c + shade) for c in channels)


def rectangle(shape_id, colour, width, height):
    return {"shape": {"id": shape_id, "version": 3, "fills": [{"solid": colour}],
                      "lines": [{"width": 40, "color": "#202020"}],
                      "path": [["fill0", 1], ["lineStyle", 1], ["move", 0, 0], ["line", width, 0],
                               ["line", width, height], ["line", 0, height], ["line", 0, 0]]}}


def part_path(part, style):
    """The path of one part in twips, filled with its own style, so that overlapping parts
    add up to their union (one fill's overlapping outlines would cancel)."""
    (kind, values), = part.items()
    if kind == "rect":
        x, y, w, h = values
        points = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    elif kind == "circle":
        x, y, r = values
        points = [(x + r * math.cos(math.pi * k / 16), y + r * math.sin(math.pi * k / 16)) for k in range(32)]
    else:
        points = list(zip(values[0::2], values[1::2]))
    twips = [(round(20 * px), round(20 * py)) for px, py in points]
    path = [["fill0", style], ["move", twips[0][0], twips[0][1]]]
    path += [["line", px, py] for px, py in twips[1:]]
    path.append(["line", twips[0][0], twips[0][1]])
    return path


def drawn_shape(shape_id, colour, parts):
    path = []
    for style, part in enumerate(parts, start=1):
        path += part_path(part, style)
    return {"shape": {"id": shape_id, "version": 3, "fills": [{"solid": colour}] * len(parts), "path": path}}


def merged_shape(shapes):
    """Shapes as one shape: each after the first begins new fill and line styles, so that
    it is drawn over the ones before it."""
    path = list(shapes[0]["path"])
    for shape in shapes[1:]:
        path.append(["newStyles", {"fills": shape["fills"], "lines": shape["lines"]}])
        path += shape["path"]
    return {"fills": shapes[0]["fills"], "lines": shapes[0]["lines"], "path": path}


def in_hit_map(path):
    """The hit map and everything in it keep their flat pictures: the game hit-tests
    their shapes, and nothing of them is seen."""
    return path == "Levs" or path.startswith("Levs.")


def ordered_children(children):
    """Children in the order of their depths: by their "layer" (0 unless given), then
    as listed; the list's order stays the order of the class's variables."""
    return [child for _, _, child in sorted((child.get("layer", 0), at, child) for at, child in enumerate(children))]


def child_matrix(place):
    """The matrix of a child standing at its "x" and "y" in pixels, scaled by its "scaleX"
    and "scaleY"."""
    matrix = {"tx": round(20 * place["x"]), "ty": round(20 * place["y"])}
    for key, entry in (("scaleX", "a"), ("scaleY", "d")):
        if place.get(key, 1) != 1:
            matrix[entry] = place[key]
    return matrix


def picture_symbols(picture):
    """The symbols a picture places, also inside its moved, shared and masked parts."""
    names = []
    for part in picture or []:
        if "symbol" in part:
            names.append(part["symbol"]["name"])
        elif "moved" in part:
            names += picture_symbols(part["moved"]["picture"])
        elif "shared" in part:
            names += picture_symbols(part["shared"]["picture"])
        elif "masked" in part:
            names += picture_symbols(part["masked"]["mask"]) + picture_symbols(part["masked"]["picture"])
    return names


def scene(manifest, frame_pictures=None):
    """The movie's scene; `frame_pictures`, when given, receives the character of each
    clip's picture by frame."""
    symbols = manifest["symbols"]
    movie = manifest.get("movie", {})
    width, height = movie.get("width", 942), movie.get("height", 706)
    definitions = []
    character_of = {}
    next_id = 1
    # Fonts first, for the text fields that draw with them.
    for symbol in symbols:
        if symbol["kind"] == "font":
            definitions.append({"font": {"id": next_id, "face": symbol["face"], "characters": FONT_CHARACTERS,
                                         "bold": "Bold" in symbol["face"]}})
            character_of[symbol["class"]] = next_id
            next_id += 1
    # Children are defined before the symbols that place them.
    state = {"next": next_id}
    drawn_by_art = {}
    shape_pictures = set()  # the pictures drawn as one shape
    defined_pictures = {}  # character ids by picture

    def new_id():
        state["next"] += 1
        return state["next"] - 1

    def art_pictures(path, kind, frames):
        """The art's pictures of a clip by frame, asked once; None for a flat picture."""
        if path not in drawn_by_art:
            drawn_by_art[path] = None if in_hit_map(path) else art.pictures(path, kind, frames, manifest)
        return drawn_by_art[path]

    def art_button(path):
        """The art's picture of a button, asked once; None for a flat picture."""
        if path not in drawn_by_art:
            drawn_by_art[path] = None if in_hit_map(path) else art.button(path, manifest)
        return drawn_by_art[path]

    def referenced(path, kind, frames, children):
        """The symbols a clip's pictures and the pictures of the clips and buttons defined
        in place in it place."""
        names = []
        for picture in (art_pictures(path, kind, frames) or {}).values():
            names += picture_symbols(picture)
        for child in children:
            child_type = child.get("type", "vantor.display.MovieClip")
            if placed_symbol(child) is not None or child_type == TEXT_FIELD:
                continue
            if child_type == "vantor.display.SimpleButton":
                names += picture_symbols(art_button(path + "." + child["name"]))
            else:
                names += referenced(path + "." + child["name"], "timeline", child.get("frames", 1),
                                    child.get("children", []))
        return names

    def define_text(part, at=(0, 0)):
        """A text field of a picture's text part, its box from `at` (pixels)."""
        spec = part["text"]
        placed = new_id()
        size = spec["size"]
        x, y = round(20 * at[0]), round(20 * at[1])
        definitions.append({"editText": {
            "id": placed, "bounds": [x, x + round(20 * spec["width"]), y, y + round(20 * (size + 8))],
            "flags": TEXT_FIELD_FLAGS, "font": [character_of[spec.get("font", "Font01")], round(20 * size)],
            "color": spec.get("color", "#202020"), "layout": {"align": spec.get("align", 0)},
            "text": spec["text"]}})
        return placed

    shared_pictures = {}

    def define_picture(picture):
        """One character for a picture, shared by every clip that shows the same one."""
        key = json.dumps(picture, sort_keys=True)
        if key not in defined_pictures:
            defined_pictures[key] = define_new_picture(picture)
        return defined_pictures[key]

    def define_new_picture(picture):
        """One shape when the picture has only shapes, its text field when it is one text,
        the shared picture of a shared part (defined once under its key), else a sprite of
        its parts in order; a masked part shows its picture only inside its mask. A clip
        that seeks back over its frames swaps shapes and text fields, but keeps a sprite it
        placed before where the frame places another."""
        if len(picture) == 1 and "shared" in picture[0]:
            spec = picture[0]["shared"]
            if spec["key"] not in shared_pictures:
                shared_pictures[spec["key"]] = define_picture(spec["picture"])
            return shared_pictures[spec["key"]]
        if all("shape" in part for part in picture):
            shape = new_id()
            definitions.append({"shape": dict(merged_shape([part["shape"] for part in picture]), id=shape,
                                              version=3)})
            shape_pictures.add(shape)
            return shape
        if len(picture) == 1 and "text" in picture[0]:
            return define_text(picture[0], (picture[0]["text"]["x"], picture[0]["text"]["y"]))
        tags = []
        for depth, part in enumerate(picture, start=1):
            matrix = {}
            if "shape" in part:
                placed = new_id()
                definitions.append({"shape": dict(part["shape"], id=placed, version=3)})
            elif "shared" in part:
                placed = define_picture([part])
            elif "moved" in part:
                placed = define_picture(part["moved"]["picture"])
                matrix = {"tx": round(20 * part["moved"]["x"]), "ty": round(20 * part["moved"]["y"])}
            elif "masked" in part:
                mask, content = define_picture(part["masked"]["mask"]), define_picture(part["masked"]["picture"])
                placed = new_id()
                definitions.append({"sprite": {"id": placed, "frames": [{"tags": [
                    {"place": {"depth": 1, "id": mask, "clipDepth": 2}}, {"place": {"depth": 2, "id": content}}]}]}})
            elif "text" in part:
                placed = define_text(part)
                matrix = {"tx": round(20 * part["text"]["x"]), "ty": round(20 * part["text"]["y"])}
            else:
                spec = part["symbol"]
                placed = character_of[spec["name"]]
                matrix = {"tx": round(20 * spec.get("x", 0)), "ty": round(20 * spec.get("y", 0))}
                for key, entry in (("scaleX", "a"), ("scaleY", "d")):
                    if spec.get(key, 1) != 1:
                        matrix[entry] = spec[key]
            place = {"depth": depth, "id": placed}
            if matrix:
                place["matrix"] = matrix
            tags.append({"place": place})
        sprite = new_id()
        definitions.append({"sprite": {"id": sprite, "frames": [{"tags": tags}]}})
        return sprite

    def define_clip(owner, kind, frames, labels, children, drawn=None):
        """Defines a clip's pictures, its inline child clips and text fields, then the clip;
        answers its character id. With `drawn` (parts by frame) the clip shows those parts
        from each frame given on, in place of its flat picture; otherwise the art draws
        it, or it shows a flat picture of its own colour."""
        pictures = {}
        by_art = None if drawn is not None else art_pictures(owner, kind, frames)
        if by_art is not None:
            for frame in sorted(by_art):
                pictures[frame] = define_picture(by_art[frame]) if by_art[frame] else None
        elif drawn is None:
            for frame, shade in ((1, 0), (2, 96)) if kind == "image" else ((1, 0),):
                pictures[frame] = new_id()
                shape_pictures.add(pictures[frame])
                definitions.append(rectangle(pictures[frame], colour_of(owner, shade), 2000, 1200))
        else:
            for frame in sorted(int(f) for f in drawn):
                pictures[frame] = None
                if drawn[str(frame)]:
                    pictures[frame] = new_id()
                    shape_pictures.add(pictures[frame])
                    definitions.append(drawn_shape(pictures[frame], colour_of(owner, 0), drawn[str(frame)]))
        if frame_pictures is not None:
            frame_pictures[owner] = dict(pictures)
        first = [{"place": {"depth": 1, "id": pictures[1]}}] if pictures.get(1) else []
        moves = []
        for depth, child in enumerate(ordered_children(children), start=2):
            child_type = child.get("type", "vantor.display.MovieClip")
            placed = character_of.get(placed_symbol(child))
            if placed is not None:
                pass  # an instance of a symbol of the manifest
            elif child_type == "vantor.display.SimpleButton":
                # One picture for the up, over, down and hit states.
                button_path = owner + "." + child["name"]
                by_art = art_button(button_path)
                if by_art:
                    picture = define_picture(by_art)
                else:
                    picture = new_id()
                    definitions.append(rectangle(picture, colour_of(button_path, 48), 1200, 600))
                placed = new_id()
                definitions.append({"button": {"id": placed, "records": [{"states": 15, "id": picture, "depth": 1}]}})
            elif child_type != TEXT_FIELD:
                placed = define_clip(owner + "." + child["name"], "timeline", child.get("frames", 1),
                                     child.get("labels", {}), child.get("children", []), child.get("shapes"))
            else:
                placed = new_id()
                size, lines = child.get("size", 20), child.get("lines", 1)
                field = {"id": placed, "bounds": [0, 20 * child.get("width", 200), 0, 20 * field_height(size, lines)],
                         "flags": TEXT_FIELD_FLAGS | (MULTILINE if lines > 1 else 0),
                         "font": [character_of[child["font"]], 20 * size],
                         "color": child.get("color", "#202020"), "text": child.get("text", "")}
                if "align" in child:
                    field["layout"] = {"align": {"left": 0, "right": 1, "center": 2}[child["align"]]}
                definitions.append({"editText": field})
            placed_at = None if "x" in child or in_hit_map(owner) else art.position(owner + "." + child["name"], manifest)
            x, y = placed_at or (20 * (depth - 1), 15 * (depth - 1))
            place = dict(child, x=child.get("x", x), y=child.get("y", y))
            shift = None if in_hit_map(owner) else art.child_shift(owner, child["name"], manifest)
            if shift:
                place["x"], place["y"] = place["x"] + shift[0], place["y"] + shift[1]
            first.append({"place": {"depth": depth, "id": placed, "name": child["name"],
                                    "matrix": child_matrix(place)}})
            moves += [(int(frame), depth, dict(place, **to)) for frame, to in child.get("moves", {}).items()]
        sprite_frames = [{"tags": first}] + [{"tags": []} for _ in range(frames - 1)]
        for frame, depth, place in sorted(moves):
            sprite_frames[frame - 1]["tags"].append({"place": {"depth": depth, "move": True,
                                                               "matrix": child_matrix(place)}})
        shown = pictures.get(1)
        for frame in sorted(f for f in pictures if 1 < f <= frames):
            tags = sprite_frames[frame - 1]["tags"]
            if pictures[frame] == shown:
                continue
            if {pictures[frame], shown} <= shape_pictures:
                tags.append({"place": {"depth": 1, "id": pictures[frame], "move": True}})
            else:
                # A move changes a shape for another but keeps what a sprite or a text
                # field shows: the old picture goes and the new one is placed, with its
                # frame as its ratio, by which a timeline that seeks back tells it from
                # the sprite of another frame (it keeps a sprite where another is placed).
                if shown:
                    tags.append({"remove": {"depth": 1}})
                if pictures[frame]:
                    tags.append({"place": {"depth": 1, "id": pictures[frame]} if pictures[frame] in shape_pictures
                                 else {"depth": 1, "id": pictures[frame], "ratio": frame}})
            shown = pictures[frame]
        for label, frame in labels.items():
            sprite_frames[frame - 1]["label"] = label
        clip = new_id()
        definitions.append({"sprite": {"id": clip, "frames": sprite_frames}})
        return clip

    pending = [s for s in symbols if s["kind"] in ("timeline", "image")]
    while pending:
        ready = []
        for s in pending:
            kind = s["kind"]
            frames = s.get("frames", 2 if kind == "image" else 1)
            needs = [placed_symbol(c) for c in all_children(s.get("children", [])) if placed_symbol(c) is not None]
            needs += referenced(s["class"], kind, frames, s.get("children", []))
            if all(name in character_of for name in needs):
                ready.append(s)
        if not ready:
            raise ManifestError("the children of %s place each other" % pending[0]["class"])
        for symbol in ready:
            pending.remove(symbol)
            kind = symbol["kind"]
            character_of[symbol["class"]] = define_clip(symbol["class"], kind,
                                                        symbol.get("frames", 2 if kind == "image" else 1),
                                                        symbol.get("labels", {}), symbol.get("children", []))
    next_id = state["next"]
    for symbol in symbols:
        if symbol["kind"] == "sound":
            definitions.append({"sound": dict(art.sound(symbol, manifest), id=next_id)})
            character_of[symbol["class"]] = next_id
            next_id += 1
    stubs = [block_name(name) for name in manifest.get("handwritten", [])]
    stubs += [block_name(s["class"]) for s in symbols]
    tags = [{"background": movie.get("background", "#f4f1e8")}] + definitions
    tags += [{"doAbc": {"identifier": record_identifier(b), "name": b, "flags": 1}} for b in stubs]
    tags.append({"symbolClass": [[character_of[s["class"]], s["class"]] for s in symbols if s["class"] in character_of]})
    return {"version": 16, "size": [width, height], "frameRate": movie.get("frameRate", 30),
            "fileAttributes": {"actionScript3": True, "useNetwork": False},
            "frames": [{"tags": tags}]}


GAME_SWF_VERSION = 22


def game_scene(manifest):
    """The game's movie: the symbols' scene, then the stubs of the Game Center block, of the
    rating kit and of Main, and the root bound to Main."""
    made = scene(manifest)
    # The runtime grants the lower of the API versions of the descriptor's namespace and of
    # the root movie's SWF version: the game's movie is content of its namespace, 3.9, of
    # SWF version 22, so that start-up's "ambient" sound category (above 22) is granted.
    made["version"] = GAME_SWF_VERSION
    tags = made["frames"][0]["tags"]
    tags += [{"doAbc": {"identifier": record_identifier(b), "withFlagsAndName": False}}
             for b in ("GameCenterExt", "RatingKit", "Main")]
    tags.append({"symbolClass": [[0, "Main"]]})
    return made


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(content)
    os.replace(path + ".tmp", path)


def contact_sheet(manifest):
    """The contact sheet's scene and the index of its cells (art/sheet.py)."""
    from art import sheet
    frame_pictures = {}
    made = scene(manifest, frame_pictures)
    fonts = {s["class"]: s for s in manifest["symbols"] if s["kind"] == "font"}
    font_ids = {}
    for tag in made["frames"][0]["tags"]:
        if "font" in tag:
            font_ids.update({name: tag["font"]["id"] for name, s in fonts.items() if s["face"] == tag["font"]["face"]})
    return sheet.contact_sheet(manifest, made, frame_pictures, font_ids)


def main(argv):
    arguments = {"--list": 3, "--out": 4, "--scene": 4, "--game-scene": 4, "--contact-sheet": 5}
    if len(argv) < 3 or arguments.get(argv[2]) != len(argv):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as source:
            manifest = json.load(source)
        # Files the manifest names (the board's cut-aways) lie beside it.
        manifest["_directory"] = os.path.dirname(os.path.abspath(argv[1]))
        symbols = check(manifest, os.path.dirname(os.path.abspath(argv[1])))
        if argv[2] in ("--scene", "--game-scene"):
            made = scene(manifest) if argv[2] == "--scene" else game_scene(manifest)
            write_if_changed(argv[3], json.dumps(made, indent=1) + "\n")
            return 0
        if argv[2] == "--contact-sheet":
            made, cells = contact_sheet(manifest)
            write_if_changed(argv[3], json.dumps(made, indent=1) + "\n")
            write_if_changed(argv[4], json.dumps(cells, indent=1) + "\n")
            return 0
    except (OSError, ValueError, ManifestError) as error:
        print("%s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    if argv[2] == "--list":
        for symbol in symbols:
            print(block_name(symbol["class"]) + ".decl")
        return 0
    os.makedirs(argv[3], exist_ok=True)
    for symbol in symbols:
        write_if_changed(os.path.join(argv[3], block_name(symbol["class"]) + ".decl"), declaration(symbol))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
