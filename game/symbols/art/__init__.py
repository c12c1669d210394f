"""The movie's art: the pictures of its clips and buttons and the samples of its sounds,
drawn by the build from the manifest (shapes.py has the drawing vocabulary).

Each module answers for the symbols it draws and None for the others:

    board      the course board, the ball and its shadow, the flag, the cut-away views
               of the ball's floor and the level pictures, from the hit map's geometry
    interface  panels, buttons, digits, names, medals, bars, labels and icons
    effects    what plays over the course: the flag, aiming, notices, the locator,
               celebrations and the closing scene
    scenery    the scenery and course pieces around the holes
    sounds     the sound symbols

A clip is named by its path: a symbol's class, or for a clip defined in place its
parent's path, a dot and its instance name ("FlagUp.flag.text01").
"""

from . import board, effects, interface, scenery, sounds

PICTURE_MODULES = (board, interface, effects, scenery)


def pictures(path, kind, frames, manifest):
    """The pictures of the clip at `path` by frame, {frame: picture or None}: a picture
    stands from its frame until the next one given, None shows nothing from there on.
    None when no module draws the clip."""
    for module in PICTURE_MODULES:
        drawn = module.pictures(path, kind, frames, manifest)
        if drawn is not None:
            moved = board.offset(path, manifest)
            if moved is not None:
                drawn = {frame: [{"moved": {"x": moved[0], "y": moved[1], "picture": picture}}] if picture else None
                         for frame, picture in drawn.items()}
            return drawn
    return None


def child_shift(parent, name, manifest):
    """How far the child `name` of the clip at `parent` moves from its own place, (dx, dy),
    or None."""
    return board.child_shift(parent, name, manifest)


def position(path, manifest):
    """Where the board puts the child at `path` in its parent, (x, y), when the manifest
    gives no place of its own; None to leave it to the manifest's default."""
    return board.position(path, manifest)


def button(path, manifest):
    """The one picture of the button at `path` (its up, over, down and hit states), or None."""
    for module in PICTURE_MODULES:
        drawn = module.button(path, manifest)
        if drawn is not None:
            return drawn
    return None


def sound(symbol, manifest):
    """The sound of a sound symbol, as long as the symbol says: {"rate": hertz, "samples":
    base64 of its little-endian 16-bit samples}. A symbol no recipe makes is a ValueError."""
    return sounds.sound(symbol, manifest)
