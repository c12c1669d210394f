#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/core/DisplayScriptObject.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/SPOINT.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ClipProperty.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using avm1::ScriptAtom;

namespace {

constexpr const char* kClipPropertyNames[] = {
    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_xmouse",
    "_ymouse",
};

struct QualityRow {
    const char* name;
    int32_t level;
    bool automatic, best, linear;
};
constexpr QualityRow kQualityRows[] = {
    {"LOW", 0, false, false, false},       {"MEDIUM", 1, false, false, false},
    {"HIGH", 2, false, false, false},      {"AUTOLOW", 0, true, false, false},
    {"AUTOMEDIUM", 1, true, false, false}, {"AUTOHIGH", 2, true, false, false},
    {"BEST", 2, false, true, false},       {"8X8", 3, false, true, false},
    {"16X16", 4, false, true, false},      {"8X8LINEAR", 3, false, true, true},
    {"16X16LINEAR", 4, false, true, true},
};

// A difference of axis lengths below this, in 16.16 units, changes nothing.
constexpr double kScaleTolerance = 17;
constexpr double kFixedUnit = 65536;
constexpr double kLargestAxisLength = 21474836;

int32_t numberToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

ScriptThread* ownTimelineOf(SObject* object) {
    return object->timeline && object->timeline->rootObject == object ? object->timeline : nullptr;
}

// The approximate length of the matrix's x (or y) axis in 16.16 units.
double axisLength(const Zunder::MATRIX& m, bool yAxis) {
    const double first = (yAxis ? m.getC() : m.getA()) * kFixedUnit;
    const double second = (yAxis ? m.getD() : m.getB()) * kFixedUnit;
    return Zunder::SPOINT{numberToInt32(first), numberToInt32(second)}.length();
}

double reduceDegrees(double degrees) {
    double reduced = std::fmod(degrees, 360.0);
    if (reduced > 180) reduced -= 360;
    if (reduced < -180) reduced += 360;
    return reduced;
}

// Legacy code scales an axis keeping its angle, and rotates the x axis to an angle
// keeping both lengths and the y axis's skew.
bool setLegacyTransform(SObject* object, int index, double value) {
    Zunder::MATRIX& m = object->matrix;
    double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    if (index == kRotation) {
        const double lengthX = std::hypot(a, b), lengthY = std::hypot(c, d);
        const double oldAngle = std::atan2(b, a), newAngle = value * M_PI / 180.0;
        const double yAngle = std::atan2(d, c) + (newAngle - oldAngle);
        a = lengthX * std::cos(newAngle);
        b = lengthX * std::sin(newAngle);
        c = lengthY * std::cos(yAngle);
        d = lengthY * std::sin(yAngle);
    } else {
        const bool yAxis = index == kYScale;
        const double wanted = value / 100 * kFixedUnit;
        const double current = axisLength(m, yAxis);
        if (!(std::fabs(wanted - current) >= kScaleTolerance)) return false;
        double& first = yAxis ? c : a;
        double& second = yAxis ? d : b;
        if (current == 0) {
            first = yAxis ? 0 : wanted / kFixedUnit;
            second = yAxis ? wanted / kFixedUnit : 0;
        } else {
            first *= wanted / current;
            second *= wanted / current;
        }
    }
    if (!m.isFloat()) {
        // Fixed-point components round to the nearest 16.16 unit.
        auto round16 = [](double v) { return std::floor(v * kFixedUnit + 0.5) / kFixedUnit; };
        a = round16(a), b = round16(b), c = round16(c), d = round16(d);
    }
    m.setA(a), m.setB(b), m.setC(c), m.setD(d);
    return true;
}

}  // namespace

const char* CorePlayer::clipPropertyName(int index) {
    return index >= 0 && index <= kYMouse ? kClipPropertyNames[index] : nullptr;
}

int CorePlayer::clipPropertyIndex(const char* name) {
    if (!name || name[0] != '_') return -1;
    for (int index = 0; index <= kYMouse; ++index)
        if (strcasecmp(name, kClipPropertyNames[index]) == 0) return index;
    return -1;
}

int CorePlayer::clipPropertyIndex(ScriptAtom name) const {
    const int kind = name.kind();
    if (kind != avm1::kNameKind && kind != avm1::kStringKind) return -1;
    Zunder::StringRep16* rep = name.getStringRep();
    if (!rep->length() || rep->getBuffer()[0] != u'_') return -1;
    char* text = name.newUtf8Copy();
    const int index = clipPropertyIndex(text);
    Zunder::systemFree(text);
    return index;
}

double CorePlayer::getNumericClipProperty(SObject* object, int index) {
    const bool legacy = runningCodeIsLegacy();
    switch (index) {
        case kX:
            return object->matrix.tx / double(kTwipsPerPixel);
        case kY:
            return object->matrix.ty / double(kTwipsPerPixel);
        case kXScale:
        case kYScale:
            if (!legacy) return index == kXScale ? object->scaleX : object->scaleY;
            return std::min(axisLength(object->matrix, index == kYScale), kLargestAxisLength) * 100 /
                   kFixedUnit;
        case kAlpha:
            return object->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier * 100.0 /
                   256;
        case kVisibility:
            return (object->flags & SObject::kVisible) ? 1.0 : 0.0;
        case kWidth:
        case kHeight: {
            Zunder::SRECT bounds;
            object->getBoundsInParentSpace(nullptr, bounds, false, false);
            if (bounds.isEmpty()) return 0;
            return (index == kWidth ? bounds.xmax - bounds.xmin : bounds.ymax - bounds.ymin) /
                   double(kTwipsPerPixel);
        }
        case kRotation:
            if (!legacy) return reduceDegrees(object->rotation);
            return std::atan2(object->matrix.getB(), object->matrix.getA()) * 180.0 / M_PI;
        case kXMouse:
        case kYMouse: {
            Zunder::MATRIX toStage = withAncestorMatrices(object->matrix, object, false);
            Zunder::MATRIX fromStage;
            toStage.invert(fromStage, this);
            Zunder::SPOINT local;
            fromStage.transformPoint(Zunder::SPOINT{mouseX, mouseY}, local);
            return (index == kXMouse ? local.x : local.y) / double(kTwipsPerPixel);
        }
        case 22:
        case 23:
        case 24:
        case 25:
            return 0.0;
        default:
            return 1.0;
    }
}

bool CorePlayer::getClipPropertyByIndex(SObject* object, int index, ScriptAtom& out) {
    out.setUndefined();
    if (!object || index < 0 || index > kYMouse) return false;
    Zunder::GC* gc = collector();
    const int32_t kind = object->characterType;
    const bool textOrButton =
        kind == int32_t(CharacterType::EditText) || kind == int32_t(CharacterType::Button);
    ScriptThread* timeline = ownTimelineOf(object);
    const int movieVersion = object->getSwfVersion();
    auto setText = [&](const std::string& text) { out.setCString(strings(), text.c_str(), movieVersion); };
    switch (index) {
        case kCurrentFrame:
        case kTotalFrames:
        case kFramesLoaded:
            if (textOrButton || !timeline) return true;
            if (index == kCurrentFrame)
                out.setInt(gc, timeline->currentFrame + 1);
            else if (index == kFramesLoaded && timeline->isMainTimeline())
                out.setInt(
                    gc, std::min(static_cast<ScriptPlayer*>(timeline)->framesLoaded, timeline->frameCount));
            else
                out.setInt(gc, timeline->frameCount);
            return true;
        case kVisibility:
            out.setBoolean(getNumericClipProperty(object, index) != 0);
            return true;
        case kTarget:
            setText(getTargetPath(object, '/'));
            return true;
        case kName:
            out = nameOf(object->name.c_str());
            return true;
        case kDropTarget:
            if (!textOrButton) setText(dropTarget);
            return true;
        case kUrl:
            setText(object->timeline && object->timeline->movie ? object->timeline->movie->url : "");
            return true;
        case kHighQuality:
            out.setInt(gc, qualityLevel == 2 ? (bestQuality ? 2 : 1) : 0);
            return true;
        case kFocusRect:
            if (runningCodeVersion() >= 6) {
                if (kind == int32_t(CharacterType::Button))
                    out.setBoolean(displayList.showFocusRect);
                else if (object->getFocusRect() < 0)
                    out.setNull();
                else
                    out.setBoolean(object->getFocusRect());
            } else {
                out.setInt(gc, displayList.showFocusRect ? 1 : 0);
            }
            return true;
        case kSoundBufTime:
            out.setInt(gc, soundBufferTime);
            return true;
        case kQuality:
            if (const char* name = getQualityName()) setText(name);
            return true;
        default:
            out.setNumber(gc, getNumericClipProperty(object, index));
            return true;
    }
    return true;
}

void CorePlayer::setPositionTwips(SObject* object, bool vertical, int32_t twips) {
    int32_t& at = vertical ? object->matrix.ty : object->matrix.tx;
    if (at != twips) {
        at = twips;
        object->setDirty(SObject::kPositionChanged);
        DisplayList* list = object->getDisplayList();
        if (list && list->focusedObject && list->focusedObject->isDescendantOf(object))
            list->refreshFocusRect(list->focusedObject);
    }
    object->flags |= SObject::kScriptControlled;
}

void CorePlayer::setAlphaMultiplier(SObject* object, int16_t multiplier) {
    Zunder::ColorTransform transform = object->aux().colorTransform;
    if (transform.pairs[Zunder::ColorTransform::kAlpha].multiplier == multiplier) return;
    transform.pairs[Zunder::ColorTransform::kAlpha].multiplier = multiplier;
    transform.updateFlags();
    object->setColorTransform(transform);
    object->setDirty(SObject::kDirty);
}

// Positions take twips (NaN and infinities give 0); _alpha takes percent of the 8.8
// multiplier; scale and rotation of code of SWF 5 and later go through the transform
// setter when they change, while legacy code changes the matrix's axes directly;
// sizes ignore NaN and negative values. A change of the transform refreshes the focus
// rectangle when the keyboard focus lies on the object or inside it.
void CorePlayer::setClipPropertyByIndex(SObject* object, int index, double value) {
    if (!object || index < 0 || index > kSoundBufTime) return;
    DisplayList* list = object->getDisplayList();
    auto refreshFocus = [&] {
        if (list && list->focusedObject && list->focusedObject->isDescendantOf(object))
            list->refreshFocusRect(list->focusedObject);
    };
    switch (index) {
        case kX:
        case kY:
            setPositionTwips(object, index == kY, numberToInt32(value * kTwipsPerPixel));
            break;
        case kXScale:
        case kYScale:
        case kRotation: {
            if (runningCodeIsLegacy()) {
                if (setLegacyTransform(object, index, value)) {
                    object->setDirty(SObject::kDirty);
                    refreshFocus();
                }
            } else {
                const double current = index == kXScale   ? object->scaleX
                                       : index == kYScale ? object->scaleY
                                                          : object->rotation;
                if (current != value) {
                    object->setTransformProperty(index, value);
                    object->setDirty(SObject::kDirty);
                    refreshFocus();
                }
            }
            object->flags |= SObject::kScriptControlled;
            break;
        }
        case kAlpha:
            setAlphaMultiplier(object, int16_t(numberToInt32(value * 2.56)));
            break;
        case kVisibility: {
            const bool show = value != 0;
            if (bool(object->flags & SObject::kVisible) == show) break;
            if (show)
                object->flags |= SObject::kVisible;
            else
                object->flags &= ~uint32_t(SObject::kVisible);
            if (list && !show && list->focusedObject && list->focusedObject->isDescendantOf(object)) {
                list->focusedObject = nullptr;
                list->focusRect.setEmpty();
            }
            object->setDirty(SObject::kDirty);
            break;
        }
        case kWidth:
        case kHeight:
            if (value >= 0) {
                object->setTransformProperty(index, value);
                object->flags |= SObject::kScriptControlled;
                refreshFocus();
            }
            break;
        case kHighQuality:
            qualityLevel = value != 0 ? 2 : 0;
            bestQuality = value > 1.5;
            break;
        case kFocusRect:
            if (list) list->showFocusRect = value != 0;
            break;
        case kSoundBufTime:
            if (std::isfinite(value)) soundBufferTime = numberToInt32(value);
            break;
        default:
            break;
    }
}

// The value is converted first: the name takes an object's name, the quality an
// object's text, the text-valued properties keep it, every other property takes a
// number, and NaN changes nothing.
void CorePlayer::setClipProperty(SObject* object, int index, ScriptAtom value) {
    if (!object || !scriptObjectOf(object, false)) return;
    switch (index) {
        case kTarget:
        case kDropTarget:
        case kUrl:
            return;
        case kName: {
            if (value.isNull()) return;
            ScriptAtom name = atomToName(value);
            char* text = name.newUtf8Copy();
            object->setName(text ? text : "");
            Zunder::systemFree(text);
            return;
        }
        case kFocusRect:
            if (runningCodeVersion() < 6 || object->characterType == int32_t(CharacterType::Button)) {
                setClipPropertyByIndex(object, index, atomToNumber(value, 0));
            } else if (value.isNull() || value.isUndefined()) {
                object->setFocusRect(-1);
            } else {
                object->setFocusRect(atomToBoolean(value) ? 1 : 0);
            }
            return;
        case kQuality: {
            char* text = atomToCString(value);
            setQualityByName(text);
            Zunder::systemFree(text);
            return;
        }
        default: {
            const double number = atomToNumber(value, 0);
            if (!std::isnan(number)) setClipPropertyOfObject(scriptObjectOf(object, false), index, number);
            return;
        }
    }
}

void CorePlayer::setClipPropertyOfObject(avm1::ScriptObject* object, int index, double value) {
    if (std::isnan(value)) return;
    setClipPropertyByIndex(displayObjectOf(object), index, value);
}

bool CorePlayer::setQualityByName(const char* name) {
    if (!name) return false;
    for (const QualityRow& row : kQualityRows) {
        if (strcasecmp(name, row.name) != 0) continue;
        qualityLevel = row.level;
        autoQuality = row.automatic;
        bestQuality = row.best;
        linearQuality = row.linear;
        return true;
    }
    return false;
}

const char* CorePlayer::getQualityName() const {
    switch (qualityLevel) {
        case 0:
            return "LOW";
        case 1:
            return "MEDIUM";
        case 2:
            return bestQuality ? "BEST" : "HIGH";
        case 3:
            return "8X8";
        case 4:
            return "16X16";
        default:
            return nullptr;
    }
}

}  // namespace coreplayer
