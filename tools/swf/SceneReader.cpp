/*
 * Turns a JSON scene into a MovieDescription, stopping with a SceneError at the first value that
 * breaks a rule. Control runs from readScene to frames, which calls tag for each entry; tag picks
 * a reader by the entry's one key, and a sprite leads back to frames, so timelines nest. Each
 * reader gets the value together with its path in the scene, so that a message can name the exact
 * spot. Optional keys that are absent leave the description types at their defaults. Readers share
 * no state: each returns what it built, or fills an object its caller owns.
 */
#include "tools/swf/SceneReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <tuple>

#include "tools/swf/FreeTypeFont.h"

namespace swfwriter {
namespace {

// Where in the description a value sits, for error messages.
struct Where {
    std::string path;
    // Both operators return a new path and leave this one as it was, so a reader can derive many
    // children from one parent. The root path is empty and adds no leading dot, which gives paths
    // such as frames[2].tags[0].shape.id.
    Where operator/(const std::string& key) const { return {path.empty() ? key : path + "." + key}; }
    Where operator[](size_t index) const { return {path + "[" + std::to_string(index) + "]"}; }
};

// Marked noreturn because readers such as namedValue end with this call and have no value to
// return after it. An empty path is shown as "scene".
[[noreturn]] void fail(const Where& where, const std::string& what) {
    throw SceneError((where.path.empty() ? std::string("scene") : where.path) + ": " + what);
}

// Refuses keys outside the list, so a misspelled optional key is an error and not a silently kept
// default. It does not ask for any key to be present; readers that need one test for it
// themselves. The value comes back unchanged so that the call can be used inside an expression.
const JsonValue& object(const JsonValue& value, const Where& where, std::initializer_list<const char*> keys) {
    if (!value.isObject()) fail(where, "expected an object");
    for (const auto& [name, member] : value.members) {
        bool known = false;
        for (const char* key : keys) known |= name == key;
        if (!known) fail(where, "unknown key '" + name + "'");
    }
    return value;
}

// Returns the same value so that loops can check and measure in one expression. In a loop
// condition the check runs before the first item is touched, and again on each pass.
const JsonValue& array(const JsonValue& value, const Where& where) {
    if (!value.isArray()) fail(where, "expected an array");
    return value;
}

double number(const JsonValue& value, const Where& where) {
    if (!value.isNumber()) fail(where, "expected a number");
    return value.number;
}

// The checks run on the double, before the cast, because casting a double outside the target's
// range is undefined. NaN fails the first comparison, since it is unequal to itself. 2.0 is
// accepted and 2.5 is not.
int64_t integer(const JsonValue& value, const Where& where, int64_t lowest, int64_t highest) {
    double n = number(value, where);
    if (n != std::floor(n) || n < double(lowest) || n > double(highest))
        fail(where, "expected an integer from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return int64_t(n);
}

// Half the 32-bit range, -1073741824 to 1073741823, so the difference of two coordinates still
// fits in 32 bits: the widest is 2147483647, exactly INT32_MAX.
int32_t twips(const JsonValue& value, const Where& where) {
    return int32_t(integer(value, where, INT32_MIN / 2, INT32_MAX / 2));
}

bool boolean(const JsonValue& value, const Where& where) {
    if (value.kind != JsonValue::Kind::Boolean) fail(where, "expected true or false");
    return value.boolean;
}

const std::string& text(const JsonValue& value, const Where& where) {
    if (!value.isString()) fail(where, "expected a string");
    return value.text;
}

// A number in a fixed form with the given fraction bits.
int32_t fixed(const JsonValue& value, const Where& where, int fractionBits) {
    // Rounds to the nearest step, halves away from zero. With 16 fraction bits 1.5 becomes 98304;
    // with 8 it becomes 384.
    return int32_t(std::lround(number(value, where) * double(1 << fractionBits)));
}

// Spaces may separate the digits and are dropped first, so "0a FF" gives 10 and 255. An odd number
// of digits is refused before pairing, since the last substr would otherwise hold a single digit.
// An empty string gives no bytes.
std::vector<uint8_t> hexBytes(const JsonValue& value, const Where& where) {
    std::string digits;
    for (char c : text(value, where))
        if (c != ' ') digits += c;
    if (digits.size() % 2) fail(where, "expected hexadecimal bytes");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        std::string pair = digits.substr(i, 2);
        long byte = std::strtol(pair.c_str(), &end, 16);
        // strtol leaves end at the first character it could not use, so a pair such as "1g" stops
        // at the g and is refused.
        if (*end) fail(where, "expected hexadecimal bytes");
        bytes.push_back(uint8_t(byte));
    }
    return bytes;
}

// Six digits give an opaque colour and eight carry their own alpha: #ff8000 becomes 255, 128, 0,
// 255 and #ff800040 becomes 255, 128, 0, 64.
Rgba color(const JsonValue& value, const Where& where) {
    const std::string& spelled = text(value, where);
    if (spelled.size() != 7 && spelled.size() != 9) fail(where, "expected #rrggbb or #rrggbbaa");
    // The digits are wrapped in a string value so that hexBytes can read them and report errors at
    // the colour's own path.
    JsonValue digits;
    digits.kind = JsonValue::Kind::String;
    digits.text = spelled.substr(1);
    std::vector<uint8_t> bytes = hexBytes(digits, where);
    return {bytes[0], bytes[1], bytes[2], bytes.size() == 4 ? bytes[3] : uint8_t(255)};
}

// The sides are paired by axis, not by corner, in the member order of Rect, which the braces below
// fill by position.
Rect rect(const JsonValue& value, const Where& where) {
    const JsonValue& sides = array(value, where);
    if (sides.items.size() != 4) fail(where, "expected [xmin, xmax, ymin, ymax]");
    return {twips(sides.items[0], where[0]), twips(sides.items[1], where[1]), twips(sides.items[2], where[2]),
            twips(sides.items[3], where[3])};
}

// Starts from the identity, so a scene names just the parts that differ: {"a": 0.5} sets a to
// 32768 and leaves d at 65536. The first four are fractions turned into 16.16, while tx and ty are
// whole twips.
Matrix matrix(const JsonValue& value, const Where& where) {
    object(value, where, {"a", "b", "c", "d", "tx", "ty"});
    Matrix m;
    if (auto* a = value.find("a")) m.a = fixed(*a, where / "a", 16);
    if (auto* b = value.find("b")) m.b = fixed(*b, where / "b", 16);
    if (auto* c = value.find("c")) m.c = fixed(*c, where / "c", 16);
    if (auto* d = value.find("d")) m.d = fixed(*d, where / "d", 16);
    if (auto* tx = value.find("tx")) m.tx = twips(*tx, where / "tx");
    if (auto* ty = value.find("ty")) m.ty = twips(*ty, where / "ty");
    return m;
}

// Terms are given as stored, not as fractions: a multiplier of 128 is one half. All four are
// required, even for a record that will leave alpha out. The range here is that of a signed 16-bit
// number; writeColorTransform is stricter and throws for a term that needs more than 15 bits.
void fourTerms(const JsonValue& value, const Where& where, int32_t (&terms)[4]) {
    const JsonValue& list = array(value, where);
    if (list.items.size() != 4) fail(where, "expected four terms: red, green, blue, alpha");
    for (size_t i = 0; i < 4; ++i) terms[i] = int32_t(integer(list.items[i], where[i], -32768, 32767));
}

ColorTransform colorTransform(const JsonValue& value, const Where& where) {
    object(value, where, {"multiply", "add"});
    ColorTransform transform;
    if (auto* multiply = value.find("multiply")) fourTerms(*multiply, where / "multiply", transform.multiply);
    if (auto* add = value.find("add")) fourTerms(*add, where / "add", transform.add);
    return transform;
}

// The position of the name in the list is the number that gets stored, so the order of each
// caller's list is part of the file format. Reordering a list, or inserting a name anywhere but at
// its end, changes what existing scenes mean.
uint8_t namedValue(const JsonValue& value, const Where& where, std::initializer_list<const char*> names) {
    uint8_t index = 0;
    for (const char* name : names) {
        if (text(value, where) == name) return index;
        ++index;
    }
    fail(where, "unknown value '" + value.text + "'");
}

// Takes a pointer because the key is optional; a null one means pad, the same as naming it.
uint8_t spreadMode(const JsonValue* value, const Where& where) {
    return value ? namedValue(*value, where, {"pad", "reflect", "repeat"}) : 0;
}

// Repeating and smoothing are on unless the scene turns them off, and the kind's low bits record
// what is off: bit 0 for no repeat, bit 1 for no smoothing. The default is 0x40, repeat false
// alone gives 0x41, and both false give 0x43.
FillKind bitmapKind(const JsonValue& fill, const Where& where) {
    bool repeat = true, smooth = true;
    if (auto* value = fill.find("repeat")) repeat = boolean(*value, where / "repeat");
    if (auto* value = fill.find("smooth")) smooth = boolean(*value, where / "smooth");
    return FillKind(0x40 | (repeat ? 0 : 1) | (smooth ? 0 : 2));
}

// The comma expressions set kind and return the key's name in one step, so that the caller can
// fetch the stops under that name. If several gradient keys are present, linear wins over radial
// and radial over focal. A null result leaves kind untouched.
const char* gradientKey(const JsonValue& fill, FillKind& kind) {
    if (fill.find("linear")) return kind = FillKind::LinearGradient, "linear";
    if (fill.find("radial")) return kind = FillKind::RadialGradient, "radial";
    if (fill.find("focal")) return kind = FillKind::FocalGradient, "focal";
    return nullptr;
}

// What shape and morph fills share: the kind, the bitmap id, the gradient
// stops (each read by the given reader) and the gradient modes. Answers false
// for a solid fill, whose colour the caller reads.
template <typename Fill, typename ReadStop>
bool fillKind(const JsonValue& value, const Where& where, Fill& fill, ReadStop readStop) {
    // The list is the union of the keys of every fill kind, so a key of another kind passes the
    // check; "spread" on a bitmap, for instance, is accepted but not read.
    object(value, where,
           {"solid", "linear", "radial", "focal", "focalPoint", "matrix", "spread", "interpolation", "bitmap",
            "repeat", "smooth"});
    // Solid is tested first and bitmap second, so a solid key settles the kind whatever other keys
    // stand beside it.
    if (value.find("solid")) return false;
    if (auto* bitmap = value.find("bitmap")) {
        fill.kind = bitmapKind(value, where);
        fill.bitmapId = uint16_t(integer(*bitmap, where / "bitmap", 0, 0xFFFF));
        return true;
    }
    const char* key = gradientKey(value, fill.kind);
    if (!key) fail(where, "expected solid, linear, radial, focal or bitmap");
    // gradientKey has just found this key, so the lookup cannot come back null. The reader passed
    // in may count on each stop being an array, but must check its length itself, because shape
    // stops hold two items and morph stops four.
    const JsonValue& stops = array(*value.find(key), where / key);
    for (size_t i = 0; i < stops.items.size(); ++i)
        fill.stops.push_back(readStop(array(stops.items[i], (where / key)[i]), (where / key)[i]));
    fill.spreadMode = spreadMode(value.find("spread"), where / "spread");
    if (auto* mode = value.find("interpolation"))
        fill.interpolationMode = uint8_t(integer(*mode, where, 0, 3));
    return true;
}

uint8_t ratio(const JsonValue& value, const Where& where) {
    return uint8_t(integer(value, where, 0, 255));
}

// fillKind does the common work and its answer decides the rest: false means a colour is still to
// be read, true means a bitmap or gradient that may have a matrix and a focal point.
FillStyle fillStyle(const JsonValue& value, const Where& where) {
    FillStyle fill;
    auto stop = [](const JsonValue& stop, const Where& at) {
        if (stop.items.size() != 2) fail(at, "expected [ratio, colour]");
        return GradientStop{ratio(stop.items[0], at), color(stop.items[1], at)};
    };
    if (!fillKind(value, where, fill, stop)) {
        fill.color = color(*value.find("solid"), where / "solid");
        return fill;
    }
    if (auto* matrixValue = value.find("matrix")) fill.matrix = matrix(*matrixValue, where / "matrix");
    // Signed 8.8 fixed point: 0.5 becomes 128 and -1 becomes -256.
    if (auto* focal = value.find("focalPoint"))
        fill.focalPoint = int16_t(fixed(*focal, where / "focalPoint", 8));
    return fill;
}

// Fills in the stroke settings for plain and morph lines alike. It does not check for unknown
// keys; the caller does that by putting STROKE_KEYS in its own list. Absent keys leave the given
// stroke as it came in.
void strokeOptions(const JsonValue& value, const Where& where, StrokeOptions& stroke) {
    if (auto* cap = value.find("startCap"))
        stroke.startCap = namedValue(*cap, where / "startCap", {"round", "none", "square"});
    if (auto* cap = value.find("endCap"))
        stroke.endCap = namedValue(*cap, where / "endCap", {"round", "none", "square"});
    if (auto* join = value.find("join"))
        stroke.join = namedValue(*join, where / "join", {"round", "bevel", "miter"});
    // Stored in 8.8, so a limit of 3 becomes 768.
    if (auto* limit = value.find("miterLimit"))
        stroke.miterLimit = uint16_t(fixed(*limit, where / "miterLimit", 8));
    if (auto* flag = value.find("noHScale")) stroke.noHorizontalScale = boolean(*flag, where / "noHScale");
    if (auto* flag = value.find("noVScale")) stroke.noVerticalScale = boolean(*flag, where / "noVScale");
    if (auto* flag = value.find("pixelHinting")) stroke.pixelHinting = boolean(*flag, where / "pixelHinting");
    if (auto* flag = value.find("noClose")) stroke.noClose = boolean(*flag, where / "noClose");
}

// The keys strokeOptions reads, as a macro because they are spliced into a longer initializer list
// at each use. Keep the two in step: a key added just to strokeOptions would be refused as
// unknown, and one added just here would be accepted and ignored.
#define STROKE_KEYS \
    "startCap", "endCap", "join", "miterLimit", "noHScale", "noVScale", "pixelHinting", "noClose"

// The width is in twips, so 20 is one pixel. A colour and a fill may both be given, and both are
// then kept in the description; this reader does not choose between them.
LineStyle lineStyle(const JsonValue& value, const Where& where) {
    object(value, where, {"width", "color", "fill", STROKE_KEYS});
    LineStyle line;
    if (auto* width = value.find("width")) line.width = uint16_t(integer(*width, where / "width", 0, 0xFFFF));
    if (auto* spelled = value.find("color")) line.color = color(*spelled, where / "color");
    if (auto* fill = value.find("fill")) line.fill = fillStyle(*fill, where / "fill");
    strokeOptions(value, where, line.stroke);
    return line;
}

// Either pointer may be null, which leaves that array empty. Both a shape and a newStyles step
// come through here, so where is the path of whatever holds the two keys. Order is kept, because
// path steps select styles by position.
StyleArrays styleArrays(const JsonValue* fills, const JsonValue* lines, const Where& where) {
    StyleArrays styles;
    if (fills)
        for (size_t i = 0; i < array(*fills, where / "fills").items.size(); ++i)
            styles.fills.push_back(fillStyle(fills->items[i], (where / "fills")[i]));
    if (lines)
        for (size_t i = 0; i < array(*lines, where / "lines").items.size(); ++i)
            styles.lines.push_back(lineStyle(lines->items[i], (where / "lines")[i]));
    return styles;
}

// In the format, style indices count from 1 and 0 selects no style. The index is checked for its
// 16-bit range but not against the style arrays, which this function does not see.
uint32_t styleIndex(const JsonValue& step, const Where& where) {
    if (step.items.size() != 2) fail(where, "expected one style index");
    return uint32_t(integer(step.items[1], where, 0, 0xFFFF));
}

// Each step is an array whose first item is the verb and whose other items are its operands, such
// as ["line", 200, 0]. Steps are passed to the ShapePath in scene order, and that order matters: a
// style selection or a new set of styles applies to the edges after it.
ShapePath path(const JsonValue& value, const Where& where) {
    ShapePath built;
    for (size_t i = 0; i < array(value, where).items.size(); ++i) {
        const JsonValue& step = array(value.items[i], where[i]);
        if (step.items.empty()) fail(where[i], "expected a step");
        const std::string& verb = text(step.items[0], where[i]);
        // Demands the exact number of operands, so a surplus number is refused and not dropped.
        // For "line" the count is 2 and the step must hold 3 items, the verb included. Each
        // operand has the range of twips.
        auto coordinates = [&](size_t count) {
            if (step.items.size() != count + 1)
                fail(where[i], verb + " takes " + std::to_string(count) + " numbers");
            std::vector<int32_t> values;
            for (size_t k = 1; k <= count; ++k) values.push_back(twips(step.items[k], where[i]));
            return values;
        };
        if (verb == "move") {
            auto p = coordinates(2);
            built.moveTo(p[0], p[1]);
        } else if (verb == "line") {
            auto p = coordinates(2);
            built.lineTo(p[0], p[1]);
        } else if (verb == "curve") {
            auto p = coordinates(4);
            built.curveTo(p[0], p[1], p[2], p[3]);
        } else if (verb == "fill0") {
            built.fill0(styleIndex(step, where[i]));
        } else if (verb == "fill1") {
            built.fill1(styleIndex(step, where[i]));
        } else if (verb == "lineStyle") {
            built.line(styleIndex(step, where[i]));
        } else if (verb == "newStyles") {
            // The second item is an object holding the same two keys as a shape. Errors inside it
            // carry the step's path, as in path[3].fills[0].
            if (step.items.size() != 2) fail(where[i], "newStyles takes one object of fills and lines");
            const JsonValue& arrays = object(step.items[1], where[i], {"fills", "lines"});
            built.newStyles(styleArrays(arrays.find("fills"), arrays.find("lines"), where[i]));
        } else {
            fail(where[i], "unknown step '" + verb + "'");
        }
    }
    return built;
}

// Reads the "id" key of an enclosing object, not a bare number, so callers pass the whole object.
// The id is required here; callers for which it is optional look for the key first.
uint16_t characterId(const JsonValue& value, const Where& where) {
    const JsonValue* id = value.find("id");
    if (!id) fail(where, "needs an id");
    return uint16_t(integer(*id, where / "id", 0, 0xFFFF));
}

// Apart from the id, each key may be left out. The styles are read with the shape's own path,
// since "fills" and "lines" lie directly in the shape.
Shape shape(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "version", "fills", "lines", "path", "bounds", "edgeBounds", "lineFlags"});
    Shape built;
    built.id = characterId(value, where);
    if (auto* version = value.find("version"))
        built.version = int(integer(*version, where / "version", 1, 4));
    built.styles = styleArrays(value.find("fills"), value.find("lines"), where);
    if (auto* steps = value.find("path")) built.path = path(*steps, where / "path");
    if (auto* bounds = value.find("bounds")) built.bounds = rect(*bounds, where / "bounds");
    if (auto* bounds = value.find("edgeBounds")) built.edgeBounds = rect(*bounds, where / "edgeBounds");
    // The cast takes the name's position as the enumerator's value, so this list and LineFlagsForm
    // have to keep the same order.
    if (auto* form = value.find("lineFlags"))
        built.lineFlags = LineFlagsForm(namedValue(*form, where / "lineFlags", {"twoBytes", "oneByte"}));
    return built;
}

// Pixels are a flat list of colours, and the size has to be known before the list can be judged,
// so the count is checked last.
Bitmap bitmap(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "version", "width", "height", "pixels"});
    Bitmap built;
    built.id = characterId(value, where);
    if (auto* version = value.find("version"))
        built.version = int(integer(*version, where / "version", 1, 2));
    if (auto* width = value.find("width"))
        built.width = uint16_t(integer(*width, where / "width", 0, 0xFFFF));
    if (auto* height = value.find("height"))
        built.height = uint16_t(integer(*height, where / "height", 0, 0xFFFF));
    if (auto* pixels = value.find("pixels"))
        for (size_t i = 0; i < array(*pixels, where / "pixels").items.size(); ++i)
            built.pixels.push_back(color(pixels->items[i], (where / "pixels")[i]));
    // One factor is widened to size_t first, because 65535 times 65535 does not fit in a 32-bit
    // int. An absent list counts as zero colours.
    if (built.pixels.size() != size_t(built.width) * built.height)
        fail(where / "pixels", "expected width times height colours");
    return built;
}

// A [start, end] pair of the same kind of value.
template <typename Read>
auto pair(const JsonValue& value, const Where& where, Read read) {
    // The reader is any function taking a value and its path, so color, matrix or a lambda can be
    // passed. Each half gets its own index in the path. The two reads are function arguments,
    // whose order C++ leaves open, so when both halves are bad either may be the one reported.
    const JsonValue& both = array(value, where);
    if (both.items.size() != 2) fail(where, "expected [start, end]");
    return std::make_pair(read(both.items[0], where[0]), read(both.items[1], where[1]));
}

// Follows fillStyle, but each property comes as a start and an end value. The gradient kind,
// spread and interpolation are read once and hold for both ends.
MorphFillStyle morphFillStyle(const JsonValue& value, const Where& where) {
    MorphFillStyle fill;
    auto stop = [](const JsonValue& stop, const Where& at) {
        // A stop is one flat list and not two pairs: [0, "#ff0000", 128, "#0000ff"] is red at
        // ratio 0 moving to blue at ratio 128.
        if (stop.items.size() != 4) fail(at, "expected [start ratio, start colour, end ratio, end colour]");
        return MorphGradientStop{ratio(stop.items[0], at), color(stop.items[1], at), ratio(stop.items[2], at),
                                 color(stop.items[3], at)};
    };
    if (!fillKind(value, where, fill, stop)) {
        // std::tie assigns both members from the pair in one step. "solid" is a list of two
        // colours here, where a plain fill has a single string.
        std::tie(fill.startColor, fill.endColor) = pair(*value.find("solid"), where / "solid", color);
        return fill;
    }
    if (auto* matrices = value.find("matrix"))
        std::tie(fill.startMatrix, fill.endMatrix) = pair(*matrices, where / "matrix", matrix);
    if (auto* focal = value.find("focalPoint"))
        std::tie(fill.startFocalPoint, fill.endFocalPoint) =
            pair(*focal, where / "focalPoint",
                 [](const JsonValue& v, const Where& w) { return int16_t(fixed(v, w, 8)); });
    return fill;
}

// One set of fills and lines serves both ends, each style carrying its start and end values, while
// the outline and bounds are given separately for each end.
MorphShape morphShape(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "version", "fills", "lines", "start", "end", "startBounds", "endBounds"});
    MorphShape built;
    built.id = characterId(value, where);
    if (auto* version = value.find("version"))
        built.version = int(integer(*version, where / "version", 1, 2));
    if (auto* fills = value.find("fills"))
        for (size_t i = 0; i < array(*fills, where / "fills").items.size(); ++i)
            built.fills.push_back(morphFillStyle(fills->items[i], (where / "fills")[i]));
    if (auto* lines = value.find("lines")) {
        for (size_t i = 0; i < array(*lines, where / "lines").items.size(); ++i) {
            const JsonValue& line =
                object(lines->items[i], (where / "lines")[i], {"width", "color", "fill", STROKE_KEYS});
            // A fresh style for each line, so the defaults apply anew and nothing carries over
            // from the line before. Width, colour and fill can change between start and end; the
            // stroke options are read once and hold for both.
            MorphLineStyle style;
            auto width = [](const JsonValue& v, const Where& w) {
                return uint16_t(integer(v, w, 0, 0xFFFF));
            };
            if (auto* widths = line.find("width"))
                std::tie(style.startWidth, style.endWidth) = pair(*widths, where / "width", width);
            if (auto* colors = line.find("color"))
                std::tie(style.startColor, style.endColor) = pair(*colors, where / "color", color);
            if (auto* fill = line.find("fill")) style.fill = morphFillStyle(*fill, where / "fill");
            strokeOptions(line, (where / "lines")[i], style.stroke);
            built.lines.push_back(style);
        }
    }
    if (auto* steps = value.find("start")) built.startPath = path(*steps, where / "start");
    if (auto* steps = value.find("end")) built.endPath = path(*steps, where / "end");
    if (auto* bounds = value.find("startBounds")) built.startBounds = rect(*bounds, where / "startBounds");
    if (auto* bounds = value.find("endBounds")) built.endBounds = rect(*bounds, where / "endBounds");
    return built;
}

// A filter is an object with one key, the kind, whose value holds the settings. Colour matrix,
// convolution and raw have layouts of their own and return early; the six other kinds share the
// code after them.
Filter filter(const JsonValue& value, const Where& where) {
    object(value, where,
           {"blur", "glow", "dropShadow", "bevel", "gradientGlow", "gradientBevel", "convolution",
            "colorMatrix", "raw"});
    if (value.members.size() != 1) fail(where, "expected one filter");
    const auto& [kind, body] = value.members.front();
    Where inner = where / kind;
    Filter built;
    if (kind == "colorMatrix") {
        built.kind = Filter::Kind::ColorMatrix;
        if (array(body, inner).items.size() != 20) fail(inner, "expected 20 numbers");
        // The twenty numbers are stored in the order given, as floats without scaling.
        for (size_t i = 0; i < 20; ++i) built.colorMatrix[i] = float(number(body.items[i], inner[i]));
        return built;
    }
    if (kind == "convolution") {
        object(body, inner,
               {"columns", "rows", "divisor", "bias", "matrix", "color", "clamp", "preserveAlpha"});
        built.kind = Filter::Kind::Convolution;
        // Columns and rows must be read before the matrix, whose length is checked against their
        // product. With 3 columns and 3 rows the matrix needs 9 numbers; if a count is absent, the
        // default of the description type takes its place.
        if (auto* columns = body.find("columns"))
            built.matrixX = uint8_t(integer(*columns, inner / "columns", 0, 255));
        if (auto* rows = body.find("rows")) built.matrixY = uint8_t(integer(*rows, inner / "rows", 0, 255));
        if (auto* divisor = body.find("divisor")) built.divisor = float(number(*divisor, inner / "divisor"));
        if (auto* bias = body.find("bias")) built.bias = float(number(*bias, inner / "bias"));
        if (auto* matrix = body.find("matrix")) {
            const Where at = inner / "matrix";
            if (array(*matrix, at).items.size() != size_t(built.matrixX) * built.matrixY)
                fail(at, "expected columns x rows numbers");
            for (size_t i = 0; i < matrix->items.size(); ++i)
                built.kernel.push_back(float(number(matrix->items[i], at[i])));
        }
        if (auto* spelled = body.find("color")) built.color = color(*spelled, inner / "color");
        if (auto* flag = body.find("clamp")) built.clamp = boolean(*flag, inner / "clamp");
        if (auto* flag = body.find("preserveAlpha"))
            built.preserveAlpha = boolean(*flag, inner / "preserveAlpha");
        return built;
    }
    if (kind == "raw") {
        object(body, inner, {"id", "bytes"});
        // The bytes are taken over undecoded, so a scene can hold a filter record that none of the
        // other kinds describes.
        built.kind = Filter::Kind::Raw;
        built.rawId = uint8_t(integer(*body.find("id"), inner / "id", 0, 255));
        if (auto* bytes = body.find("bytes")) built.rawRecord = hexBytes(*bytes, inner / "bytes");
        return built;
    }
    // One key list covers all six remaining kinds. The tests that follow narrow it for the bevel
    // and gradient keys; other keys a kind has no use for are still accepted.
    object(body, inner,
           {"color", "x", "y", "angle", "distance", "strength", "inner", "knockout", "compositeSource",
            "passes", "shadowColor", "onTop", "colors", "ratios"});
    // DropShadow as the last resort stands for exactly one name: the key check at the top admits
    // no unknown kind, and colorMatrix, convolution and raw have already returned.
    built.kind = kind == "blur"            ? Filter::Kind::Blur
                 : kind == "glow"          ? Filter::Kind::Glow
                 : kind == "bevel"         ? Filter::Kind::Bevel
                 : kind == "gradientGlow"  ? Filter::Kind::GradientGlow
                 : kind == "gradientBevel" ? Filter::Kind::GradientBevel
                                           : Filter::Kind::DropShadow;
    const bool gradient =
        built.kind == Filter::Kind::GradientGlow || built.kind == Filter::Kind::GradientBevel;
    // Counts both gradient filters as bevels, because their records also have the onTop flag and
    // the shorter passes field.
    const bool bevel = built.kind == Filter::Kind::Bevel || gradient;
    if (!bevel && (body.find("shadowColor") || body.find("onTop")))
        fail(inner, "shadowColor and onTop belong to a bevel");
    // The first comparison catches a plain filter with either key and a gradient filter with
    // neither. The second catches a gradient filter with one of the two: with colors alone the
    // first compares true with true and lets it through.
    if (gradient != (body.find("colors") || body.find("ratios")) ||
        (gradient && !(body.find("colors") && body.find("ratios"))))
        fail(inner, "colors and ratios belong to the gradient filters, both of them");
    if (gradient && (body.find("color") || body.find("shadowColor")))
        fail(inner, "a gradient filter's colours are its stops");
    if (gradient) {
        const JsonValue& stops = array(*body.find("colors"), inner / "colors");
        const JsonValue& ratios = array(*body.find("ratios"), inner / "ratios");
        // A record counts its stops in one byte, hence 255. Equal lengths are needed because the
        // loop below walks both lists with one index.
        if (stops.items.size() != ratios.items.size() || stops.items.size() > 255)
            fail(inner, "expected one ratio per colour, at most 255");
        for (size_t i = 0; i < stops.items.size(); ++i) {
            built.gradientColors.push_back(color(stops.items[i], (inner / "colors")[i]));
            built.gradientRatios.push_back(ratio(ratios.items[i], (inner / "ratios")[i]));
        }
    }
    if (auto* spelled = body.find("color")) built.color = color(*spelled, inner / "color");
    if (auto* spelled = body.find("shadowColor")) built.shadowColor = color(*spelled, inner / "shadowColor");
    if (auto* flag = body.find("onTop")) built.onTop = boolean(*flag, inner / "onTop");
    // Blur sizes, angle and distance are 16.16, so a blur of 4 becomes 262144. Strength below is
    // 8.8, so 1 becomes 256.
    if (auto* x = body.find("x")) built.blurX = fixed(*x, inner / "x", 16);
    if (auto* y = body.find("y")) built.blurY = fixed(*y, inner / "y", 16);
    if (auto* angle = body.find("angle")) built.angle = fixed(*angle, inner / "angle", 16);
    if (auto* distance = body.find("distance")) built.distance = fixed(*distance, inner / "distance", 16);
    if (auto* strength = body.find("strength"))
        built.strength = uint16_t(fixed(*strength, inner / "strength", 8));
    if (auto* flag = body.find("inner")) built.inner = boolean(*flag, inner / "inner");
    if (auto* flag = body.find("knockout")) built.knockout = boolean(*flag, inner / "knockout");
    if (auto* flag = body.find("compositeSource"))
        built.compositeSource = boolean(*flag, inner / "compositeSource");
    // The passes share a byte with the flags. A bevel or gradient filter spends one more bit on
    // onTop, which leaves four bits for passes, at most 15; the others have five, at most 31.
    if (auto* passes = body.find("passes"))
        built.passes = uint8_t(integer(*passes, inner / "passes", 0, bevel ? 15 : 31));
    return built;
}

// Covers all four versions of the tag with one key list; the version is stored beside the other
// properties and is not compared with them here. Optional properties are assigned just when their
// key exists, so the description can tell an absent one from a zero.
PlaceObject placeObject(const JsonValue& value, const Where& where) {
    object(value, where,
           {"version", "move", "depth", "id", "className", "hasImage", "matrix", "colorTransform", "ratio",
            "name", "clipDepth", "filters", "blendMode", "cacheAsBitmap", "visible", "opaqueBackground",
            "clipActions", "metadata"});
    PlaceObject place;
    // Both helpers dereference the result of find without a test, so each call has to stand behind
    // a check that the key is there.
    auto u16 = [&](const char* key) { return uint16_t(integer(*value.find(key), where / key, 0, 0xFFFF)); };
    auto u8 = [&](const char* key) { return uint8_t(integer(*value.find(key), where / key, 0, 0xFF)); };
    if (value.find("version")) place.version = int(integer(*value.find("version"), where / "version", 1, 4));
    if (auto* flag = value.find("move")) place.move = boolean(*flag, where / "move");
    if (value.find("depth")) place.depth = u16("depth");
    if (value.find("id")) place.characterId = u16("id");
    if (auto* name = value.find("className")) place.className = text(*name, where / "className");
    if (auto* flag = value.find("hasImage")) place.hasImage = boolean(*flag, where / "hasImage");
    if (auto* m = value.find("matrix")) place.matrix = matrix(*m, where / "matrix");
    if (auto* c = value.find("colorTransform"))
        place.colorTransform = colorTransform(*c, where / "colorTransform");
    if (value.find("ratio")) place.ratio = u16("ratio");
    if (auto* name = value.find("name")) place.name = text(*name, where / "name");
    if (value.find("clipDepth")) place.clipDepth = u16("clipDepth");
    if (auto* filters = value.find("filters")) {
        // Created before the loop so that an empty list is kept as a present but empty list,
        // distinct from no list at all. clipActions below does the same.
        place.filters.emplace();
        for (size_t i = 0; i < array(*filters, where / "filters").items.size(); ++i)
            place.filters->push_back(filter(filters->items[i], (where / "filters")[i]));
    }
    // The blend mode is given as its number in the file and not by name.
    if (value.find("blendMode")) place.blendMode = u8("blendMode");
    if (value.find("cacheAsBitmap")) place.cacheAsBitmap = u8("cacheAsBitmap");
    if (value.find("visible")) place.visible = u8("visible");
    if (auto* background = value.find("opaqueBackground"))
        place.opaqueBackground = color(*background, where / "opaqueBackground");
    if (auto* actions = value.find("clipActions")) {
        place.clipActions.emplace();
        for (size_t i = 0; i < array(*actions, where / "clipActions").items.size(); ++i) {
            Where at = (where / "clipActions")[i];
            const JsonValue& record = object(actions->items[i], at, {"events", "keyCode", "actions"});
            ClipActionRecord built;
            if (!record.find("events")) fail(at, "needs events");
            // At least one event bit is required. In the file, a record with zero event flags
            // marks the end of the list, so such an entry would cut the list short.
            built.events = uint32_t(integer(*record.find("events"), at / "events", 1, UINT32_MAX));
            if (auto* key = record.find("keyCode"))
                built.keyCode = uint8_t(integer(*key, at / "keyCode", 0, 255));
            // The action bytes are copied as given; they are not parsed here.
            if (auto* bytes = record.find("actions")) built.actions = hexBytes(*bytes, at / "actions");
            place.clipActions->push_back(built);
        }
    }
    if (auto* metadata = value.find("metadata")) place.metadata = hexBytes(*metadata, where / "metadata");
    return place;
}

// Declared ahead because tag calls it for a sprite's frames, while frames itself calls tag.
std::vector<Frame> frames(const JsonValue& value, const Where& where);

// A button of either form with its records; its actions are left out.
Button button(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "version", "trackAsMenu", "records"});
    Button built;
    built.id = characterId(value, where);
    if (auto* version = value.find("version"))
        built.version = int(integer(*version, where / "version", 1, 2));
    // Written as 0 or 1 in the scene; true and false are refused, unlike for the other flags.
    if (auto* menu = value.find("trackAsMenu"))
        built.trackAsMenu = integer(*menu, where / "trackAsMenu", 0, 1);
    const JsonValue* records = value.find("records");
    // A button without records is accepted and returned with an empty list.
    if (!records) return built;
    for (size_t i = 0; i < array(*records, where / "records").items.size(); ++i) {
        Where at = (where / "records")[i];
        const JsonValue& record = object(records->items[i], at, {"states", "id", "depth", "matrix"});
        ButtonRecord entry;
        if (!record.find("states")) fail(at, "needs states");
        // Four state bits, one for each state of a button, so one record can serve several states
        // at once. The key is required, though the value may be 0.
        entry.states = uint8_t(integer(*record.find("states"), at / "states", 0, 15));
        entry.characterId = characterId(record, at);
        if (auto* depth = record.find("depth"))
            entry.depth = uint16_t(integer(*depth, at / "depth", 0, 0xFFFF));
        if (auto* placed = record.find("matrix")) entry.matrix = matrix(*placed, at / "matrix");
        built.records.push_back(entry);
    }
    return built;
}

// Uncompressed little-endian 16-bit mono samples (codec 3) at the rate of a rate index:
// 5512, 11025, 22050 or 44100 Hz for 0 to 3.
constexpr uint8_t littleEndian16BitMono(int rateIndex) {
    // The codec fills the top four bits, the rate index bits 2 and 3, and bit 1 marks 16-bit
    // samples; bit 0 stays clear for mono. Rate index 2 gives 0x30 + 0x08 + 0x02 = 0x3A.
    return uint8_t((3 << 4) | (rateIndex << 2) | (1 << 1));
}

// A sine tone of `tone` hertz lasting `milliseconds`: uncompressed little-endian 16-bit mono
// samples at 22050 Hz at half of full scale.
DefineSound toneSound(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "tone", "milliseconds"});
    constexpr uint32_t kRate = 22050;
    const JsonValue* tone = value.find("tone");
    const JsonValue* length = value.find("milliseconds");
    if (!tone || !length) fail(where, "needs a tone and milliseconds");
    const double hertz = number(*tone, where / "tone");
    // Written as a negated comparison so that NaN is refused as well. The upper limit is half the
    // sample rate, the highest frequency such samples can represent.
    if (!(hertz > 0) || hertz > kRate / 2) fail(where / "tone", "expected hertz above 0 and up to 11025");
    DefineSound sound;
    sound.id = characterId(value, where);
    sound.format = littleEndian16BitMono(2);
    // integer returns 64 bits, so the product is formed in 64 bits: 600000 ms times 22050 is
    // 13230000000, too large for 32, and becomes 13230000 samples after the division. The division
    // truncates, so 1 ms gives 22 samples.
    sound.sampleCount = uint32_t(integer(*length, where / "milliseconds", 1, 600000) * kRate / 1000);
    sound.data.reserve(size_t(sound.sampleCount) * 2);
    for (uint32_t i = 0; i < sound.sampleCount; ++i) {
        // The phase comes from the sample's index and not from a running sum, so rounding errors
        // do not build up over a long tone. At 441 Hz a cycle takes 50 samples. The peak of 16383
        // is about half of 32767.
        const auto sample =
            int16_t(std::lround(16383.0 * std::sin(2.0 * std::numbers::pi * hertz * i / kRate)));
        // Low byte first. Going through uint16_t makes the split well defined for negative
        // samples: -2 is 0xFFFE and gives FE, then FF.
        sound.data.push_back(uint8_t(uint16_t(sample) & 0xFF));
        sound.data.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return sound;
}

// Bytes written in base64: the standard alphabet in whole groups of four characters, the
// last group padded with one or two '='.
std::vector<uint8_t> base64Bytes(const JsonValue& value, const Where& where) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string& digits = text(value, where);
    if (digits.size() % 4) fail(where, "expected base64 in whole groups of four characters");
    // Counts the '=' at the very end, at most two. One found further forward is looked up like any
    // other character and refused, since the alphabet does not hold it: "A===" counts two as
    // padding and fails on the first.
    size_t padding = 0;
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=') ++padding;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 4 * 3);
    uint32_t group = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Padding counts as six zero bits, so the last group is decoded like a full one and its
        // surplus bytes are cut off at the end.
        const size_t digit = i < digits.size() - padding ? kAlphabet.find(digits[i]) : 0;
        if (digit == std::string_view::npos) fail(where, "expected base64");
        group = group << 6 | uint32_t(digit);
        // Four digits of six bits make 24 bits, sent out as three bytes, highest first. "TQ==" is
        // 19, 16, 0, 0, which gives 0x4D0000 and the bytes 4D, 00, 00; dropping two for the
        // padding leaves 4D.
        if (i % 4 == 3) {
            for (int shift : {16, 8, 0}) bytes.push_back(uint8_t(group >> shift));
            group = 0;
        }
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

// A sound of the scene's own samples: `rate` hertz and `samples`, the base64 of its
// little-endian 16-bit mono samples, stored uncompressed as they are.
DefineSound sampledSound(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "rate", "samples"});
    const JsonValue* rate = value.find("rate");
    const JsonValue* samples = value.find("samples");
    if (!rate || !samples) fail(where, "needs a rate and samples");
    const int64_t hertz = integer(*rate, where / "rate", 1, 44100);
    // Finds the index whose rate equals the one asked for, by halving 44100: shifts of 3, 2, 1 and
    // 0 give 5512, 11025, 22050 and 44100. The index is tested first, so the shift count does not
    // go below zero. An index of 4 means no match.
    int rateIndex = 0;
    while (rateIndex < 4 && (44100 >> (3 - rateIndex)) != hertz) ++rateIndex;
    if (rateIndex == 4) fail(where / "rate", "expected 5512, 11025, 22050 or 44100");
    DefineSound sound;
    sound.id = characterId(value, where);
    sound.format = littleEndian16BitMono(rateIndex);
    sound.data = base64Bytes(*samples, where / "samples");
    // Checked after decoding: each sample takes two bytes, so an odd count would leave half a
    // sample, and the sample count below is half the byte count.
    if (sound.data.empty() || sound.data.size() % 2)
        fail(where / "samples", "expected one or more 16-bit samples");
    sound.sampleCount = uint32_t(sound.data.size() / 2);
    return sound;
}

// An embedded font (DefineFont3) of one face of the system's font folder holding the
// characters asked for, each once. The face is a file name in that folder, without its
// extension: letters, digits and dashes only, so a scene cannot name a file elsewhere.
Font faceFont(const JsonValue& value, const Where& where) {
    object(value, where, {"id", "face", "characters", "bold", "italic"});
    const JsonValue* face = value.find("face");
    const JsonValue* wanted = value.find("characters");
    if (!face || !wanted) fail(where, "needs a face and characters");
    const std::string& name = text(*face, where / "face");
    // This has to come before the path is built below, because the name becomes part of it.
    // Without dots and slashes the name stays a single component of the font folder.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) fail(where / "face", "expected a face name of letters, digits and dashes");
    std::u16string characters;
    for (char c : text(*wanted, where / "characters")) {
        // The two limits work whether char is signed or not: a byte above 0x7F is negative in one
        // case and too large in the other, and is refused in both. This also makes the widening to
        // char16_t exact.
        if (c < 0x20 || c > 0x7E) fail(where / "characters", "expected printable ASCII characters");
        if (characters.find(char16_t(c)) != std::u16string::npos)
            fail(where / "characters", std::string("holds '") + c + "' twice");
        characters += char16_t(c);
    }
    // The folder is taken from the path of the default font file, so the face has to lie beside
    // that font and have the extension .ttf.
    const std::filesystem::path file =
        std::filesystem::path(defaultFontFile()).parent_path() / (name + ".ttf");
    Font font;
    try {
        font = fontFromFile(file.string(), characterId(value, where), 3, characters);
    } catch (const std::runtime_error& error) {
        // Reports a failure to load the font as a scene error at the face key, keeping the message
        // of the original error.
        fail(where / "face", error.what());
    }
    // Replaces the flag that came with the font just when the scene gives one.
    if (auto* bold = value.find("bold")) font.bold = boolean(*bold, where / "bold");
    if (auto* italic = value.find("italic")) font.italic = boolean(*italic, where / "italic");
    return font;
}

// A text field (DefineEditText): its bounds, flag bits, font by id or by class name with
// a height in twips, colour, length limit, layout, variable name and initial text.
EditText editText(const JsonValue& value, const Where& where) {
    object(value, where,
           {"id", "bounds", "flags", "font", "fontClass", "color", "maxChars", "layout", "variable", "text"});
    EditText field;
    field.id = characterId(value, where);
    if (auto* bounds = value.find("bounds")) field.bounds = rect(*bounds, where / "bounds");
    if (auto* flags = value.find("flags"))
        field.flags = uint16_t(integer(*flags, where / "flags", 0, 0xFFFF));
    // Reads a [font, height] entry for either key and hides the pair template above within this
    // function. It dereferences find, so both uses stand behind a check for the key. The first
    // item is left to the caller, as it is a number for one key and a string for the other.
    auto pair = [&](const char* key) -> const JsonValue& {
        const JsonValue& entry = array(*value.find(key), where / key);
        if (entry.items.size() != 2) fail(where / key, "expected [font, height in twips]");
        return entry;
    };
    if (value.find("font")) {
        const JsonValue& entry = pair("font");
        field.font = {uint16_t(integer(entry.items[0], where / "font", 0, 0xFFFF)),
                      uint16_t(integer(entry.items[1], where / "font", 0, 0xFFFF))};
    }
    if (value.find("fontClass")) {
        const JsonValue& entry = pair("fontClass");
        field.fontClass = {text(entry.items[0], where / "fontClass"),
                           uint16_t(integer(entry.items[1], where / "fontClass", 0, 0xFFFF))};
    }
    if (auto* c = value.find("color")) field.color = color(*c, where / "color");
    if (auto* most = value.find("maxChars"))
        field.maxChars = uint16_t(integer(*most, where / "maxChars", 0, 0xFFFF));
    if (auto* layout = value.find("layout")) {
        Where at = where / "layout";
        object(*layout, at, {"align", "leftMargin", "rightMargin", "indent", "leading"});
        // Collected in a local value and assigned once at the end, so field.layout is set whenever
        // the key is present, even for an empty object, which then carries the defaults. Without
        // the key it is left alone.
        EditText::Layout built;
        if (auto* v = layout->find("align")) built.align = uint8_t(integer(*v, at / "align", 0, 3));
        if (auto* v = layout->find("leftMargin"))
            built.leftMargin = uint16_t(integer(*v, at / "leftMargin", 0, 0xFFFF));
        if (auto* v = layout->find("rightMargin"))
            built.rightMargin = uint16_t(integer(*v, at / "rightMargin", 0, 0xFFFF));
        // Indent and leading may be negative and are read as signed 16-bit numbers; the margins
        // are unsigned.
        if (auto* v = layout->find("indent"))
            built.indent = int16_t(integer(*v, at / "indent", -32768, 32767));
        if (auto* v = layout->find("leading"))
            built.leading = int16_t(integer(*v, at / "leading", -32768, 32767));
        field.layout = built;
    }
    if (auto* variable = value.find("variable")) field.variableName = text(*variable, where / "variable");
    if (auto* initial = value.find("text")) field.initialText = text(*initial, where / "text");
    return field;
}

// An entry is an object with one key, which picks the reader; each result converts to Tag on
// return. To add a kind, add its name to the list as well as a branch, and put the branch before
// the symbolClass code at the end, which takes whatever is left.
Tag tag(const JsonValue& value, const Where& where) {
    object(value, where,
           {"shape", "morph", "bitmap", "sprite", "place", "remove", "background", "doAbc", "symbolClass",
            "button", "sound", "font", "editText"});
    if (value.members.size() != 1) fail(where, "expected one tag");
    const auto& [kind, body] = value.members.front();
    Where inner = where / kind;
    if (kind == "shape") return shape(body, inner);
    if (kind == "morph") return morphShape(body, inner);
    if (kind == "bitmap") return bitmap(body, inner);
    if (kind == "place") return placeObject(body, inner);
    if (kind == "button") return button(body, inner);
    // The presence of "samples" picks the form. Without it the tone reader runs, so a sound with
    // neither form is reported as lacking a tone.
    if (kind == "sound") return body.find("samples") ? sampledSound(body, inner) : toneSound(body, inner);
    if (kind == "font") return faceFont(body, inner);
    if (kind == "editText") return editText(body, inner);
    if (kind == "background") return BackgroundColor{color(body, inner)};
    if (kind == "sprite") {
        object(body, inner, {"id", "frames"});
        Sprite sprite;
        sprite.id = characterId(body, inner);
        // The way back into frames that makes nested timelines possible. A sprite without the key
        // has no frames.
        if (auto* list = body.find("frames")) sprite.frames = frames(*list, inner / "frames");
        return sprite;
    }
    if (kind == "remove") {
        object(body, inner, {"depth", "id"});
        RemoveObject remove;
        if (auto* depth = body.find("depth"))
            remove.depth = uint16_t(integer(*depth, inner / "depth", 0, 0xFFFF));
        // The id is optional for a removal and is set just when given, as the depth alone can name
        // what to remove.
        if (body.find("id")) remove.characterId = characterId(body, inner);
        return remove;
    }
    if (kind == "doAbc") {
        object(body, inner, {"identifier", "name", "flags", "withFlagsAndName"});
        DoAbc block;
        const JsonValue* identifier = body.find("identifier");
        if (!identifier) fail(inner, "needs the identifier of a compiled block record");
        std::vector<uint8_t> bytes = hexBytes(*identifier, inner / "identifier");
        // The identifier has a fixed size, so the length has to be checked before the copy, which
        // would run past its end with more bytes.
        if (bytes.size() != block.identifier.size()) fail(inner / "identifier", "expected 20 bytes");
        std::copy(bytes.begin(), bytes.end(), block.identifier.begin());
        if (auto* name = body.find("name")) block.name = text(*name, inner / "name");
        if (auto* flags = body.find("flags"))
            block.flags = uint32_t(integer(*flags, inner / "flags", 0, UINT32_MAX));
        if (auto* with = body.find("withFlagsAndName"))
            block.withFlagsAndName = boolean(*with, inner / "withFlagsAndName");
        return block;
    }
    // Reached just for symbolClass, since every other name in the list above has returned. The
    // entries keep their order. In the format, id 0 ties a class to the movie's main timeline and
    // not to a character.
    SymbolClass symbols;
    for (size_t i = 0; i < array(body, inner).items.size(); ++i) {
        const JsonValue& entry = array(body.items[i], inner[i]);
        if (entry.items.size() != 2) fail(inner[i], "expected [id, class name]");
        symbols.symbols.emplace_back(uint16_t(integer(entry.items[0], inner[i], 0, 0xFFFF)),
                                     text(entry.items[1], inner[i]));
    }
    return symbols;
}

// Reads the main timeline and those of sprites alike. Frames and the tags within them keep the
// scene's order, which is the order of the movie. A frame with no tags is valid and simply lasts
// one frame.
std::vector<Frame> frames(const JsonValue& value, const Where& where) {
    std::vector<Frame> list;
    for (size_t i = 0; i < array(value, where).items.size(); ++i) {
        const JsonValue& frame = object(value.items[i], where[i], {"label", "tags"});
        Frame built;
        if (auto* label = frame.find("label")) built.label = text(*label, where[i] / "label");
        if (auto* tags = frame.find("tags"))
            for (size_t k = 0; k < array(*tags, where[i] / "tags").items.size(); ++k)
                built.tags.push_back(tag(tags->items[k], (where[i] / "tags")[k]));
        list.push_back(std::move(built));
    }
    return list;
}

// A plain number is taken as the whole flag word, so it can set bits that have no name here. The
// object form sets 0x01 and 0x08 by name, both together giving 9; a key given as false counts the
// same as an absent one.
uint32_t fileAttributes(const JsonValue& value, const Where& where) {
    if (value.isNumber()) return uint32_t(integer(value, where, 0, UINT32_MAX));
    object(value, where, {"useNetwork", "actionScript3"});
    uint32_t flags = 0;
    if (auto* flag = value.find("useNetwork"); flag && boolean(*flag, where / "useNetwork")) flags |= 0x01;
    if (auto* flag = value.find("actionScript3"); flag && boolean(*flag, where / "actionScript3"))
        flags |= 0x08;
    return flags;
}

}  // namespace

// Parses the text and passes the result to the overload below. A syntax error is turned into a
// SceneError, so callers have one type to catch for bad text and for a bad scene.
MovieDescription readScene(const std::string& jsonText) {
    try {
        return readScene(parseJson(jsonText));
    } catch (const JsonError& error) {
        throw SceneError(error.what());
    }
}

MovieDescription readScene(const JsonValue& scene) {
    // Left with an empty path, which marks the root, so keys are reported by their bare names.
    Where top;
    object(
        scene, top,
        {"version", "compression", "size", "frameSize", "frameRate", "fileAttributes", "scenes", "frames"});
    MovieDescription movie;
    if (auto* version = scene.find("version"))
        movie.version = int(integer(*version, top / "version", 1, 255));
    // The name's position becomes the enumerator, so Compression must number none, zlib and lzma
    // from 0 in this order.
    if (auto* compression = scene.find("compression"))
        movie.compression =
            Compression(namedValue(*compression, top / "compression", {"none", "zlib", "lzma"}));
    if (auto* size = scene.find("size")) {
        const JsonValue& pixels = array(*size, top / "size");
        if (pixels.items.size() != 2) fail(top / "size", "expected [width, height] in pixels");
        // A pixel is 20 twips: [550, 400] gives 0, 11000, 0, 8000. The origin is fixed at 0, 0; a
        // stage that starts elsewhere needs frameSize.
        movie.frameSize = {0, twips(pixels.items[0], top / "size") * 20, 0,
                           twips(pixels.items[1], top / "size") * 20};
    }
    // Read after size, so frameSize wins when a scene gives both.
    if (auto* frameSize = scene.find("frameSize")) movie.frameSize = rect(*frameSize, top / "frameSize");
    // Frames per second in 8.8: 24 becomes 6144 and 12.5 becomes 3200.
    if (auto* rate = scene.find("frameRate")) movie.frameRate = uint16_t(fixed(*rate, top / "frameRate", 8));
    if (auto* attributes = scene.find("fileAttributes"))
        movie.fileAttributes = fileAttributes(*attributes, top / "fileAttributes");
    if (auto* scenes = scene.find("scenes")) {
        for (size_t i = 0; i < array(*scenes, top / "scenes").items.size(); ++i) {
            Where at = (top / "scenes")[i];
            const JsonValue& entry = object(scenes->items[i], at, {"name", "frame"});
            SceneEntry built;
            if (auto* name = entry.find("name")) built.name = text(*name, at / "name");
            // The frame at which the named scene starts. It is checked for its range but not
            // against the number of frames, which have not been read yet.
            if (auto* frame = entry.find("frame"))
                built.frameOffset = uint32_t(integer(*frame, at / "frame", 0, 0xFFFF));
            movie.scenes.push_back(built);
        }
    }
    if (auto* list = scene.find("frames")) movie.frames = frames(*list, top / "frames");
    return movie;
}

}  // namespace swfwriter
