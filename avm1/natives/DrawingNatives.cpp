// The drawing natives of legacy clips (class id 901): an empty child clip, fills, line
// styles, pen moves, lines and curves, clearing and the scale-9 grid. Script pixels
// become twips (times 20, truncated; NaN gives 0), colours are 24-bit, alphas percents,
// and the commands go to the clip's drawing command list, made on the first drawing
// call. Wrong argument counts or kinds draw nothing; optional arguments take defaults.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/ClipMethodIndexes.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/SystemAlloc.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

using DrawIndex = DrawingMethod;

using coreplayer::CorePlayer;
using coreplayer::GraphicsCommandList;
using coreplayer::SObject;

// The names the gradient matrix keeps through its pre-conversion copy: the matrix
// object's, the box form's and the older a/b/d/e/g/h form's.
const char* const kGradientMatrixNames[13] = {"a", "b", "c", "d", "e",  "g", "h",
                                              "r", "w", "x", "y", "tx", "ty"};
constexpr double kGradientSquare = 32768.0;
constexpr int kGradientStopsBefore8 = 8;

int32_t twips(CorePlayer& player, ScriptAtom value) {
    return toInt32Saturating(player.atomToNumber(value, 0) * coreplayer::kTwipsPerPixel);
}

bool textIs(ScriptAtom value, const char* expected) {
    const int kind = value.kind();
    if (kind != kStringKind && kind != kNameKind) return false;
    char* text = value.newUtf8Copy();
    const bool same = std::strcmp(text ? text : "", expected) == 0;
    Zunder::systemFree(text);
    return same;
}

// Whether the argument count suits a gradient under the running code's version.
bool gradientCountFits(uint32_t argc, bool swf8) {
    return swf8 ? argc >= 5 && argc <= 8 : argc == 5;
}

// The copy of the gradient matrix keeps its "matrixType" as text too.
void copyGradientMatrix(ScriptRuntime& player, ScriptAtom& slot) {
    ScriptObject* source = objectOf(slot);
    if (!source) return;
    ScriptMember* type = source->findOwnMemberByName("matrixType");
    ScriptAtom typeText = ScriptAtom::undefined();
    if (type) typeText.setStringRep(player.atomToStringRep(type->value.get()));
    copyNamedNumbers(player, slot, kGradientMatrixNames, 13);
    if (ScriptObject* copy = objectOf(slot); copy && type)
        copy->setMember(player.nameOf("matrixType"), typeText, 0);
}

void convertDrawingArguments(NativeCallInfo& call, bool swf8) {
    ScriptRuntime& player = *call.player;
    auto present = [&](uint32_t i) { return i < call.argc; };
    auto number = [&](uint32_t i) {
        if (present(i)) player.convertObjectToNumber(call.args[i]);
    };
    auto text = [&](uint32_t i) {
        if (present(i)) player.convertObjectToStringRep(call.args[i]);
    };
    switch (call.nativeData) {
        case DrawIndex::kCreateEmptyMovieClip:
            if (call.argc >= 2) {
                if (objectOf(call.args[0])) player.convertObjectToName(call.args[0]);
                number(1);
            }
            break;
        case DrawIndex::kBeginFill:
            number(0);
            number(1);
            break;
        case DrawIndex::kMoveTo:
        case DrawIndex::kLineTo:
            if (call.argc >= 2) number(0), number(1);
            break;
        case DrawIndex::kCurveTo:
            if (call.argc >= 4)
                for (uint32_t i = 0; i < 4; ++i) number(i);
            break;
        case DrawIndex::kLineStyle:
            for (uint32_t i = 0; i < 3; ++i) number(i);
            if (swf8 && call.argc >= 5) {
                for (uint32_t i = 4; i <= 6; ++i) text(i);
                number(7);
            }
            break;
        case DrawIndex::kBeginGradientFill:
        case DrawIndex::kLineGradientStyle:
            if (!present(0) || call.args[0].isUndefined() || !gradientCountFits(call.argc, swf8)) break;
            text(0);
            if (objectOf(call.args[4])) copyGradientMatrix(player, call.args[4]);
            text(5);
            text(6);
            number(7);
            break;
        case DrawIndex::kBeginBitmapFill:
            if (present(0)) pathToClip(call, call.args[0]);
            if (present(1)) copyMatrixNumbers(player, call.args[1]);
            break;
        case DrawIndex::kSetScale9Grid:
            if (call.argc == 1) copyRectNumbers(player, call.args[0]);
            break;
        default:
            break;
    }
}

void beginFill(NativeCallInfo& call, CorePlayer& player, SObject* object, bool swf8) {
    const bool noFill = call.argc < 1 || call.args[0].isUndefined();
    const int32_t colour = noFill ? 0xFFFFFF : player.atomToInt(call.args[0]);
    float alpha = 100;
    if (call.argc > 1)
        alpha = swf8 ? float(player.atomToNumber(call.args[1], 0)) : float(player.atomToInt(call.args[1]));
    object->graphics()->beginFill(object, colour, noFill, alpha);
}

void lineStyle(NativeCallInfo& call, CorePlayer& player, SObject* object, bool swf8) {
    const bool noLine = call.argc < 1 || call.args[0].isUndefined();
    const int32_t thickness = noLine ? 1 : toInt32Saturating(player.atomToNumber(call.args[0], 0));
    const uint32_t colour = call.argc > 1 ? uint32_t(player.atomToInt(call.args[1])) : 0;
    float alpha = 100;
    if (call.argc > 2)
        alpha = swf8 ? float(player.atomToNumber(call.args[2], 0)) : float(player.atomToInt(call.args[2]));
    uint16_t flags = 0;
    int32_t miter = 0;
    if (swf8 && call.argc >= 4) {
        if (player.atomToBoolean(call.args[3])) flags |= GraphicsCommandList::kPixelHinting;
        const ScriptAtom scaling = call.arg(4), caps = call.arg(5), joints = call.arg(6);
        if (textIs(scaling, "vertical"))
            flags |= GraphicsCommandList::kScaleVertical;
        else if (textIs(scaling, "horizontal"))
            flags |= GraphicsCommandList::kScaleHorizontal;
        else if (textIs(scaling, "none"))
            flags |= GraphicsCommandList::kScaleNone;
        if (textIs(caps, "none"))
            flags |= GraphicsCommandList::kNoCaps;
        else if (textIs(caps, "square"))
            flags |= GraphicsCommandList::kSquareCaps;
        if (textIs(joints, "bevel"))
            flags |= GraphicsCommandList::kBevelJoint;
        else if (textIs(joints, "miter"))
            flags |= GraphicsCommandList::kMiterJoint;
    }
    if (swf8 && call.argc >= 8)
        miter = toInt32Saturating(player.atomToNumber(call.args[7], 0) * 256.0);
    else if (swf8 && call.argc == 7 && (flags & GraphicsCommandList::kMiterJoint))
        miter = 768;
    object->graphics()->lineStyle(object, thickness, colour, noLine, flags, miter, alpha);
}

// The gradient box: a 32768-twip square scaled to w by h pixels, rotated by r and moved
// to the box's centre; or the older a, b, d, e, g, h terms.
bool readGradientMatrix(CorePlayer& player, ScriptObject* source, Zunder::MATRIX& out) {
    out.setIdentity(&player);
    if (readMatrixArgument(player, source->atom(), out)) return true;
    auto number = [&](const char* name, double& value) {
        ScriptMember* member = source->findOwnMemberByName(name);
        if (!member) return false;
        value = player.atomToNumber(member->value.get(), 0);
        return true;
    };
    if (ScriptMember* type = source->findOwnMemberByName("matrixType")) {
        if (!textIs(type->value.get(), "box")) return false;
        double x, y, w, h, r;
        if (!number("x", x) || !number("y", y) || !number("w", w) || !number("h", h) || !number("r", r))
            return false;
        const double sx = w * coreplayer::kTwipsPerPixel / kGradientSquare;
        const double sy = h * coreplayer::kTwipsPerPixel / kGradientSquare;
        const double cosine = std::cos(r), sine = std::sin(r);
        out.setComponents(toInt32Saturating((x + w / 2) * coreplayer::kTwipsPerPixel),
                          toInt32Saturating((y + h / 2) * coreplayer::kTwipsPerPixel), sx * cosine, sx * sine,
                          -sy * sine, sy * cosine);
        return true;
    }
    double a, b, d, e, g, h;
    if (!number("a", a) || !number("b", b) || !number("d", d) || !number("e", e) || !number("g", g) ||
        !number("h", h))
        return false;
    constexpr double kScale = coreplayer::kTwipsPerPixel / kGradientSquare;
    out.setComponents(toInt32Saturating(g * coreplayer::kTwipsPerPixel),
                      toInt32Saturating(h * coreplayer::kTwipsPerPixel), a * kScale, b * kScale, d * kScale,
                      e * kScale);
    return true;
}

void gradientFill(NativeCallInfo& call, CorePlayer& player, SObject* object, bool swf8, bool lineFill) {
    GraphicsCommandList* drawing = object->graphics();
    Zunder::MATRIX identity;
    identity.setIdentity(&player);
    if (call.argc < 1 || call.args[0].isUndefined()) {
        drawing->beginGradientFill(object, GraphicsCommandList::kLinearGradient, 0, nullptr, nullptr, nullptr,
                                   identity, 0, lineFill);
        return;
    }
    if (!gradientCountFits(call.argc, swf8)) return;
    uint32_t flags = 0;
    if (textIs(call.arg(5), "reflect"))
        flags |= GraphicsCommandList::kSpreadReflect;
    else if (textIs(call.arg(5), "repeat"))
        flags |= GraphicsCommandList::kSpreadRepeat;
    if (textIs(call.arg(6), "linearRGB")) flags |= GraphicsCommandList::kLinearRgb;
    GraphicsCommandList::GradientType type;
    if (textIs(call.args[0], "radial")) {
        type = GraphicsCommandList::kRadialGradient;
        if (call.argc == 8) {
            const int32_t focal =
                std::clamp(toInt32Saturating(player.atomToNumber(call.args[7], 0) * 255.0), -255, 255);
            flags |= uint32_t(focal) & GraphicsCommandList::kFocalMask;
        }
    } else if (textIs(call.args[0], "linear")) {
        type = GraphicsCommandList::kLinearGradient;
    } else {
        return;
    }
    ScriptObject* colours = objectOf(call.args[1]);
    ScriptObject* alphas = objectOf(call.args[2]);
    ScriptObject* ratios = objectOf(call.args[3]);
    ScriptObject* matrixSource = objectOf(call.args[4]);
    if (!colours || !alphas || !ratios || !matrixSource) return;
    const int32_t length = colours->getLengthStrict();
    if (alphas->getLengthStrict() != length || ratios->getLengthStrict() != length) return;
    const int count =
        std::clamp(length, 0, swf8 ? GraphicsCommandList::kMaxGradientStops : kGradientStopsBefore8);
    uint32_t colourValues[GraphicsCommandList::kMaxGradientStops];
    double alphaValues[GraphicsCommandList::kMaxGradientStops];
    int32_t ratioValues[GraphicsCommandList::kMaxGradientStops];
    auto element = [](ScriptObject* array, int index) {
        ScriptAtom value = ScriptAtom::undefined();
        array->getElementAtStrict(index, value);
        return value;
    };
    auto oldNumber = [&](ScriptAtom value) {
        const int kind = value.kind();
        return kind == kIntegerKind || kind == kNumberKind ? toInt32Saturating(player.atomToNumber(value, 0))
                                                           : 0;
    };
    for (int i = 0; i < count; ++i) {
        if (swf8) {
            colourValues[i] = uint32_t(player.atomToIntStrict(element(colours, i)));
            alphaValues[i] = float(player.atomToDoubleStrict(element(alphas, i), 0));
            ratioValues[i] = player.atomToIntStrict(element(ratios, i));
        } else {
            colourValues[i] = uint32_t(oldNumber(element(colours, i)));
            alphaValues[i] = float(oldNumber(element(alphas, i)));
            ratioValues[i] = oldNumber(element(ratios, i));
        }
    }
    Zunder::MATRIX matrix;
    if (!readGradientMatrix(player, matrixSource, matrix)) return;
    drawing->beginGradientFill(object, type, count, colourValues, alphaValues, ratioValues, matrix, flags,
                               lineFill);
}

}  // namespace

void drawingNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player) return;
    const bool swf8 = player->getEffectiveSwfVersion() >= 8;
    std::shared_ptr<coreplayer::LivenessToken> callerToken =
        call.movie ? call.movie->getLivenessToken() : nullptr;
    convertDrawingArguments(call, swf8);
    if (callerToken && !callerToken->timeline) return;
    coreplayer::ScriptThread* timeline = timelineOfValue(*player, call.thisValue);
    SObject* object = timeline ? timeline->rootObject.get() : nullptr;
    if (!object) return;
    const uint64_t index = call.nativeData;
    if (index >= DrawIndex::kBeginFill && index <= DrawIndex::kBeginBitmapFill && !object->ensureGraphics())
        return;
    GraphicsCommandList* drawing = object->graphics();
    switch (index) {
        case DrawIndex::kCreateEmptyMovieClip:
            attachLibraryClip(call, kCreateEmptyClip, timeline);
            break;
        case DrawIndex::kBeginFill:
            beginFill(call, *player, object, swf8);
            break;
        case DrawIndex::kBeginGradientFill:
        case DrawIndex::kLineGradientStyle:
            gradientFill(call, *player, object, swf8, index == DrawIndex::kLineGradientStyle);
            break;
        case DrawIndex::kMoveTo:
            if (call.argc >= 2)
                drawing->moveTo(object, twips(*player, call.args[0]), twips(*player, call.args[1]));
            break;
        case DrawIndex::kLineTo:
            if (call.argc >= 2)
                drawing->lineTo(object, twips(*player, call.args[0]), twips(*player, call.args[1]));
            break;
        case DrawIndex::kCurveTo:
            if (call.argc >= 4)
                drawing->curveTo(object, twips(*player, call.args[0]), twips(*player, call.args[1]),
                                 twips(*player, call.args[2]), twips(*player, call.args[3]));
            break;
        case DrawIndex::kLineStyle:
            lineStyle(call, *player, object, swf8);
            break;
        case DrawIndex::kEndFill:
            drawing->endFill(object);
            break;
        case DrawIndex::kClear:
            drawing->clear(object);
            break;
        case DrawIndex::kGetScale9Grid:
            storeScale9Grid(call, object);
            break;
        case DrawIndex::kSetScale9Grid:
            setScale9GridFromArguments(object, call);
            break;
        default:
            // 10 does nothing; 11 fills with a script bitmap, which this runtime does not
            // make, so no argument yields one.
            break;
    }
}

}  // namespace avm1
