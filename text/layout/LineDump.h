#pragma once
// The XML dump of a `LayoutLine`, the text `TextLine.dump` and `TextBlock.dump` answer.
// Every tag stands on its own line, indented two spaces per level: the line's opening
// tag with its ascent, descent and rotation; its elements in visual order (glyphs with
// their font, inline graphics, nested runs as an "embeddedRun" holding a "line" of their
// own); then one "cluster" per atom with its extent and its caret and word flags.
//
// Positions are mapped through the rotation and origin of the run they are in and
// written upwards (the negated y of the layout's y-down positions). Lengths are written
// as the layout's fixed point (`formatLayoutFixed`), flags as "y" or "n", colours as
// "#AARRGGBB", rotation codes 1, 2, 3 as 270, 180, 90.

#include <cstdint>
#include <string>

#include "text/layout/LayoutLine.h"

namespace coreplayer {

struct LineDumpFont {
    bool embedded = true;
    std::string name;  // UTF-8
    bool bold = false;
    bool italic = false;
};

// What only the line's owner knows: the name and style of a glyph's font, and the child
// index of an inline object's display object in the line (-1 when it has none).
struct LineDumpClient {
    void* context = nullptr;
    void (*font)(void* context, const SfntFont* face, LineDumpFont* out) = nullptr;
    int32_t (*graphicChild)(void* context, void* object) = nullptr;
};

// A layout length (11 fractional bits) written exactly: an optional "-", the integer
// part of the magnitude, ".", and the 11 decimal digits of its fraction (1/2048 is
// "0.00048828125").
std::string formatLayoutFixed(int32_t value);

// Appends the XML of `line` (null: a line without elements) at nesting level `depth`.
// `descent` is the line's, stored negative.
void writeLineDump(std::string* out, const LayoutLine* line, int32_t ascent, int32_t descent,
                   uint32_t rotation, const LineDumpClient& client, int depth);

}  // namespace coreplayer
