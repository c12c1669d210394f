/*
 * Writes one laid-out line as indented XML text. writeLineDump hands a DumpWalk to
 * LayoutLine::enumerate, and the callbacks share it as their context. Glyphs and objects are
 * written as they arrive, while atoms are collected and written as clusters once the elements are
 * closed. Nested runs push and pop coordinate frames, so that everything comes out relative to the
 * outer line.
 */
#include "text/layout/LineDump.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace coreplayer {

namespace {

// Bounds the saved frames, not the nesting: deeper runs are still counted and written, so their
// tags match.
constexpr int kDumpMaxDepth = 16;

// Takes quarter turns, where 1 is written as 270 and 3 as 90; values past the table give 0.
const char* dumpRotation(uint32_t rotation) {
    static constexpr const char* kDegrees[] = {"0", "270", "180", "90"};
    return rotation < 4 ? kDegrees[rotation] : "0";
}

const char* dumpFlag(bool value) {
    return value ? "y" : "n";
}

// Text as an attribute value: the XML specials become references.
std::string dumpEscaped(const std::string& text) {
    // Each source character is looked up once and the output is not scanned again, so the
    // ampersand that opens a reference is not itself replaced.
    static constexpr struct {
        char special;
        const char* reference;
    } kReferences[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\'', "&apos;"}, {'"', "&quot;"}};
    std::string out;
    for (char c : text) {
        const char* reference = nullptr;
        for (const auto& entry : kReferences)
            if (entry.special == c) reference = entry.reference;
        if (reference) {
            out += reference;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct DumpFrame {
    int32_t x = 0, y = 0;
    uint32_t rotation = 0;

    // A position of the run in the coordinates the frame is relative to.
    void place(int32_t& px, int32_t& py) const {
        // Turn first, then shift: the origin is already in outer coordinates and must not be
        // turned.
        turnLayoutPoint(rotation, px, py);
        px += x;
        py += y;
    }
    // The frame of a nested run at (px, py) of this one, turned by `turn`.
    DumpFrame nested(int32_t px, int32_t py, uint32_t turn) const {
        // Overwrites the by-value parameters, which then hold the nested run's origin in outer
        // coordinates.
        place(px, py);
        return DumpFrame{px, py, composeRotation(rotation, turn)};
    }
};

// Lives on the stack of writeLineDump, so the callbacks may use it only while that call runs.
// `depth` sets the indentation and grows by three for each level of `nesting`.
struct DumpWalk {
    std::string* out = nullptr;
    const LineDumpClient* client = nullptr;
    int depth = 0;  // the level of the element tags
    // Elements are placed in the line's coordinates, its rotation included; clusters
    // along the line, without it.
    DumpFrame frame, along;
    DumpFrame saved[kDumpMaxDepth], savedAlong[kDumpMaxDepth];
    int nesting = 0;
    // Set when a run closes, to drop the atom that follows it.
    bool skipAtom = false;
    int32_t ascent = 0, descent = 0;
    std::vector<LayoutLineAtom> atoms;  // x fields in line coordinates

    void indent(int level) { out->append(size_t(level) * 2, ' '); }
    void tag(int level, const std::string& text) {
        indent(level);
        *out += text;
        *out += '\n';
    }
    // The sign of y is flipped on output, so the text's vertical axis runs opposite to the
    // frame's.
    std::string point(int32_t x, int32_t y) const {
        frame.place(x, y);
        return " x='" + formatLayoutFixed(x) + "' y='" + formatLayoutFixed(-y) + "'";
    }
};

// Writes the value as it is. Text from outside, such as a font name, must go through dumpEscaped
// first, or a quote in it would end the attribute.
std::string dumpAttribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "='" + value + "'";
}

int dumpGlyph(void* context, const LayoutLineGlyph& glyph) {
    auto* walk = static_cast<DumpWalk*>(context);
    // Without a font callback the defaults of LineDumpFont are written.
    LineDumpFont font;
    if (walk->client->font) walk->client->font(walk->client->context, glyph.face, &font);
    char colour[12];
    std::snprintf(colour, sizeof colour, "#%08X", glyph.style.colour);
    walk->tag(
        walk->depth,
        "<glyph" + dumpAttribute("isEmbedded", dumpFlag(font.embedded)) +
            dumpAttribute("fontName", dumpEscaped(font.name)) + dumpAttribute("isBold", dumpFlag(font.bold)) +
            dumpAttribute("isItalic", dumpFlag(font.italic)) +
            dumpAttribute("gid", std::to_string(glyph.glyph)) +
            dumpAttribute("pointSize", formatLayoutFixed(glyph.size)) + walk->point(glyph.x, glyph.y) +
            dumpAttribute("rotation", dumpRotation(composeRotation(walk->frame.rotation, glyph.rotation))) +
            dumpAttribute("color", colour) + "/>");
    return 0;
}

int dumpObject(void* context, const LayoutLineObject& object) {
    auto* walk = static_cast<DumpWalk*>(context);
    // A child of -1 means that the client gave no graphicChild callback.
    const int32_t child =
        walk->client->graphicChild ? walk->client->graphicChild(walk->client->context, object.object) : -1;
    walk->tag(
        walk->depth,
        "<graphic" + dumpAttribute("child", std::to_string(child)) + walk->point(object.x, object.y) +
            dumpAttribute("rotation", dumpRotation(composeRotation(walk->frame.rotation, object.rotation))) +
            "/>");
    return 0;
}

int dumpPush(void* context, int32_t x, int32_t y, uint32_t rotation) {
    auto* walk = static_cast<DumpWalk*>(context);
    // Must come before the frames change, since the run's position is given in the enclosing
    // frame.
    walk->tag(walk->depth, "<embeddedRun" + walk->point(x, y) + ">");
    if (walk->nesting < kDumpMaxDepth) {
        walk->saved[walk->nesting] = walk->frame;
        walk->savedAlong[walk->nesting] = walk->along;
    }
    ++walk->nesting;
    walk->frame = walk->frame.nested(x, y, rotation);
    walk->along = walk->along.nested(x, y, rotation);
    walk->tag(walk->depth + 1, "<line" + dumpAttribute("ascent", formatLayoutFixed(walk->ascent)) +
                                   dumpAttribute("descent", formatLayoutFixed(-walk->descent)) +
                                   dumpAttribute("rotation", dumpRotation(walk->frame.rotation)) + ">");
    walk->tag(walk->depth + 2, "<elements>");
    // Three levels for the three tags just opened. From depth 2 they stand at 2, 3 and 4, and the
    // contents at 5.
    walk->depth += 3;
    return 0;
}

int dumpPop(void* context) {
    auto* walk = static_cast<DumpWalk*>(context);
    // A pop without a matching push is ignored, which keeps the index into the saved frames from
    // going below zero.
    if (walk->nesting == 0) return 0;
    // Undone first, so that each closing tag gets the indentation of its opening tag.
    walk->depth -= 3;
    walk->tag(walk->depth + 2, "</elements>");
    walk->tag(walk->depth + 1, "</line>");
    --walk->nesting;
    if (walk->nesting < kDumpMaxDepth) {
        walk->frame = walk->saved[walk->nesting];
        walk->along = walk->savedAlong[walk->nesting];
    }
    walk->tag(walk->depth, "</embeddedRun>");
    walk->skipAtom = true;
    return 0;
}

// The clusters are the atoms the line counts: those inside nested runs, not the run's own.
int dumpAtom(void* context, const LayoutLineAtom& atom) {
    auto* walk = static_cast<DumpWalk*>(context);
    // The flag covers a single atom, the one standing for the whole run that just closed; its
    // inner atoms have already been collected.
    if (walk->skipAtom) {
        walk->skipAtom = false;
        return 0;
    }
    LayoutLineAtom placed = atom;
    // Each edge is placed as a point on the baseline with a fresh y, because place changes both
    // coordinates; only x is kept.
    for (int32_t* x : {&placed.left, &placed.right, &placed.centre}) {
        int32_t y = 0;
        walk->along.place(*x, y);
    }
    walk->atoms.push_back(placed);
    return 0;
}

}  // namespace

std::string formatLayoutFixed(int32_t value) {
    // Widened to 64 bits before negating, as the lowest int32_t has no positive counterpart in 32
    // bits.
    const uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    // Each of the 11 fraction bits is an exact decimal of 11 digits: 1/2048 = 48828125e-11.
    char text[40];
    // 3072 gives 1 and 1024 * 48828125, written 1.50000000000. The zero padding matters for small
    // fractions: -1 becomes -0.00048828125. The sign is written separately because the whole part
    // may be zero.
    std::snprintf(text, sizeof text, "%s%llu.%011llu", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude >> 11),
                  static_cast<unsigned long long>((magnitude & 2047) * 48828125ull));
    return text;
}

// Appends to `out` without clearing it. `depth` is the level of the outer line tag, so a dump can
// sit inside a larger document.
void writeLineDump(std::string* out, const LayoutLine* line, int32_t ascent, int32_t descent,
                   uint32_t rotation, const LineDumpClient& client, int depth) {
    DumpWalk walk;
    walk.out = out;
    walk.client = &client;
    walk.depth = depth + 2;
    // Only `frame` takes the line's rotation; `along` starts unturned, so cluster edges stay
    // distances along the line.
    walk.frame.rotation = rotation & 3;
    walk.ascent = ascent;
    walk.descent = descent;
    walk.tag(depth, "<line" + dumpAttribute("ascent", formatLayoutFixed(ascent)) +
                        dumpAttribute("descent", formatLayoutFixed(descent)) +
                        dumpAttribute("rotation", dumpRotation(rotation)) + ">");
    walk.tag(depth + 1, "<elements>");
    LayoutLineCallbacks callbacks;
    callbacks.client = &walk;
    callbacks.glyph = &dumpGlyph;
    callbacks.inlineObject = &dumpObject;
    callbacks.pushTransform = &dumpPush;
    callbacks.popTransform = &dumpPop;
    callbacks.atom = &dumpAtom;
    // Fills the elements and gathers the atoms. Runs still open afterwards are popped by the loop
    // below, so the tags balance even if the walk ends early.
    LayoutLine::enumerate(line, callbacks);
    while (walk.nesting > 0) dumpPop(&walk);
    walk.tag(depth + 1, "</elements>");
    walk.tag(depth + 1, "<clusters>");
    for (const LayoutLineAtom& atom : walk.atoms)
        walk.tag(depth + 2, "<cluster" + dumpAttribute("xLeft", formatLayoutFixed(atom.left)) +
                                dumpAttribute("xCenter", formatLayoutFixed(atom.centre)) +
                                dumpAttribute("xRight", formatLayoutFixed(atom.right)) +
                                dumpAttribute("cursorOnLeft", dumpFlag(atom.cursorOnLeft)) +
                                dumpAttribute("cursorOnRight", dumpFlag(atom.cursorOnRight)) +
                                dumpAttribute("wordBoundaryOnLeft", dumpFlag(atom.wordBoundaryOnLeft)) +
                                dumpAttribute("wordBoundaryOnRight", dumpFlag(atom.wordBoundaryOnRight)) +
                                "/>");
    walk.tag(depth + 1, "</clusters>");
    walk.tag(depth, "</line>");
}

}  // namespace coreplayer
