// The movie-clip natives (class id 900): what legacy scripts do to a clip, called with
// the clip as `this`. One handler serves every method index. It first turns object
// arguments into the primitives the index needs; that may run script code, so it holds
// the calling movie's liveness token across the conversions and does nothing when the
// movie went meanwhile. It then finds the clip and acts through the display list and the
// player. Nothing is reported to the script: a missing clip, too few or wrong arguments,
// an unresolved path or a refused access check leave the result as it was.
//
// Depths: children placed by scripts sit at their script depth plus 16384 (the internal
// depth the display list keeps); internal depths from 2130706429 on are never touched.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/ClipMethodIndexes.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "render/soft/filters/FilterList.h"

namespace avm1 {

namespace {

using ClipIndex = MovieClipMethod;

using coreplayer::CorePlayer;
using coreplayer::ScriptThread;
using coreplayer::SObject;
using Zunder::MATRIX;
using Zunder::SPOINT;
using Zunder::SRECT;

// The highest internal depth a clip may be removed from, by the effective SWF version.
constexpr int32_t kRemovableDepthEndBefore9 = 0x104000;
// Both ends are exclusive. The lower one, 0x104000, is 1064960, which is script depth 1048576 plus
// the 16384 offset; this one is 2130706416, a little below the reserved depths.
constexpr int32_t kRemovableDepthEnd = 0x7EFFFFF0;
// The empty rectangle's edge, as getBounds reports it.
constexpr int32_t kEmptyEdge = 0x7FFFFFF;

// The subtraction runs in unsigned arithmetic because signed overflow would be undefined. Internal
// 16384 is script depth 0, and a child at internal depth 1 reads as -16383.
int32_t externalDepth(int32_t internal) {
    return int32_t(uint32_t(internal) - kScriptDepthOffset);
}
// Inverse of `externalDepth`: 10 becomes 16394. A script depth near the int32 maximum wraps to a
// negative internal depth, so a check against the reserved depths alone does not catch it.
int32_t internalDepth(int32_t external) {
    return int32_t(uint32_t(external) + kScriptDepthOffset);
}

// The argument conversions before dispatch; only objects change.
void convertMovieClipArguments(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    auto present = [&](uint32_t i) { return i < call.argc; };
    auto text = [&](uint32_t i) {
        if (present(i)) player.convertObjectToStringRep(call.args[i]);
    };
    auto number = [&](uint32_t i) {
        if (present(i)) player.convertObjectToNumber(call.args[i]);
    };
    auto name = [&](uint32_t i) {
        if (present(i)) player.convertObjectToName(call.args[i]);
    };
    auto object = [&](uint32_t i) {
        if (present(i)) player.coerceToObject(call.args[i]);
    };
    // Conversions run in the order written here, and scripts can observe that order through their
    // conversion methods. An index without a case keeps its arguments as passed.
    switch (call.nativeData) {
        case ClipIndex::kAttachMovie:
            // With fewer than three arguments nothing is converted, so no script code runs for a
            // call that is too short.
            if (call.argc >= 3) {
                text(0);
                name(1);
                number(2);
                object(3);
            }
            break;
        case ClipIndex::kSwapDepths:
            // Numbers stay numbers because `swapDepths` tells a depth from a path by the kind of
            // the value.
            if (present(0) && call.args[0].kind() != kIntegerKind && call.args[0].kind() != kNumberKind)
                text(0);
            break;
        case ClipIndex::kLocalToGlobal:
        case ClipIndex::kGlobalToLocal:
            object(0);
            break;
        case ClipIndex::kHitTest:
            // The argument count picks the meaning, just as in `hitTest`: two or more are a point,
            // a single one is a path. The shape flag is left alone since it is only read as a
            // boolean.
            if (call.argc >= 2) {
                number(0);
                number(1);
            } else if (call.argc == 1) {
                text(0);
            }
            break;
        case ClipIndex::kGetBounds:
        case ClipIndex::kSetMask:
        case ClipIndex::kGotoAndPlay:
        case ClipIndex::kGotoAndStop:
        case ClipIndex::kGetRect:
            text(0);
            break;
        case ClipIndex::kDuplicateMovieClip:
            text(0);
            number(1);
            object(2);
            break;
        case ClipIndex::kStartDrag:
            // Starts at 1 because argument 0 is the lock flag, read as a boolean; 1 to 4 are the
            // edges.
            for (uint32_t i = 1; i <= 4; ++i) number(i);
            break;
        case ClipIndex::kGetInstanceAtDepth:
        case ClipIndex::kSetTabIndex:
            number(0);
            break;
        case ClipIndex::kAttachBitmap:
            if (present(0)) pathToClip(call, call.args[0]);
            number(1);
            text(2);
            break;
        case ClipIndex::kSetScrollRect:
            // Reading the rectangle's members here, before dispatch, puts any script code they run
            // ahead of the handler's liveness check and of the search for the clip.
            if (present(0)) copyRectNumbers(player, call.args[0]);
            break;
        default:
            break;
    }
}

// The state one call works on: the player, the clip behind `this` (timeline and display
// object, either may be null) and the calling movie's clip.
struct ClipCall {
    NativeCallInfo& call;
    CorePlayer& player;
    // Plain pointers that keep nothing alive. They are found after the argument conversions, and a
    // method that may still lose the clip midway takes a liveness token before that step.
    ScriptThread* timeline;
    SObject* object;

    SObject* callingBase() const { return call.movie ? call.movie->rootObject.get() : nullptr; }
    ScriptAtom arg(uint32_t i) const { return call.arg(i); }

    // The display object a path text names from the calling movie, checked; null for a
    // value that gives no text or names nothing.
    SObject* resolve(ScriptAtom value) const {
        // The text is an allocated copy owned by this function, so it is released on the single
        // way out, found or not. Empty text is turned away before the lookup and never names the
        // base clip.
        char* text = player.atomToCString(value);
        SObject* found = text && *text ? player.findTargetClipChecked(callingBase(), text, nullptr) : nullptr;
        Zunder::systemFree(text);
        return found;
    }
    // `this` by its target path, resolved again from the calling movie.
    SObject* thisByPath() const {
        // Going through the path puts `this` under the same checked lookup as a path argument, so
        // a clip that the calling movie may not reach comes back null. Callers must work on the
        // returned object rather than on `object`.
        if (!object) return nullptr;
        const std::string path = player.getTargetPath(object, '.');
        return path.empty() ? nullptr : player.findTargetClipChecked(callingBase(), path.c_str(), nullptr);
    }
    void setNumber(double value) { call.result.setNumber(player.collector(), value); }
};

// Stage twips of a point in `object`'s space, and back; the stage here is the stage
// root's space, without the view's matrix.
MATRIX localToStageMatrix(CorePlayer& player, SObject* object) {
    MATRIX own = object->matrix;
    MATRIX parents = player.ancestorMatrix(object, false);
    MATRIX m;
    // The clip's own matrix comes first and the ancestors' second; matrix products do not commute,
    // so swapping them would place a rotated or scaled clip wrongly.
    MATRIX::concat(own, parents, m);
    return m;
}

bool stageToLocal(CorePlayer& player, SObject* object, SPOINT& point) {
    MATRIX inverse;
    // A matrix without an inverse, such as one with a zero scale, makes this return false with the
    // point unchanged.
    if (!localToStageMatrix(player, object).invert(inverse, &player)) return false;
    const SPOINT stage = point;
    inverse.transformPoint(stage, point);
    return true;
}

int32_t argumentTwips(CorePlayer& player, ScriptAtom value) {
    // Multiplies before going to an integer, so fractions of a pixel survive: at 20 twips per
    // pixel, 1.5 becomes 30. Saturating keeps an oversized coordinate at the int32 limit instead
    // of wrapping it.
    return toInt32Saturating(player.atomToNumber(value, 0) * coreplayer::kTwipsPerPixel);
}

// Swaps with the clip a path names (same parent only) or with whatever sits at a depth
// of the same parent.
void swapDepths(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    if (call.argc < 1 || !clip.timeline) return;
    SObject* first = clip.thisByPath();
    if (!first) return;
    std::shared_ptr<coreplayer::LivenessToken> firstToken = first->timeline->getLivenessToken();
    // Taken from the first clip in both branches: a depth is always meant within its parent, and a
    // clip named by path is refused below unless it has that same parent.
    SObject* secondParent = first->parent;
    int32_t secondDepth;
    const ScriptAtom target = call.args[0];
    if (target.kind() == kIntegerKind || target.kind() == kNumberKind) {
        // Script depth 3 becomes internal depth 16387. No clip has to be there.
        secondDepth = internalDepth(clip.player.atomToInt(target));
    } else {
        std::shared_ptr<coreplayer::LivenessToken> callerToken =
            call.movie ? call.movie->getLivenessToken() : nullptr;
        SObject* second = clip.resolve(target);
        // Turning the target into text may have let the caller or the first clip go. The tokens
        // are tested first so that `first->parent` is read only while the first clip still exists.
        if ((callerToken && !callerToken->timeline) || !firstToken->timeline || !second ||
            second->parent != first->parent)
            return;
        secondDepth = second->depth;
    }
    // Both depths must lie below the reserved range, otherwise the swap could move an object into
    // or out of it.
    if (first->depth < kFirstReservedDepth && secondDepth < kFirstReservedDepth)
        clip.player.swapDepths(first->parent, first->depth, secondParent, secondDepth);
}

// The point object's own numeric "x" and "y", made stage or local pixels in place.
void convertPoint(ClipCall& clip, bool toStage) {
    NativeCallInfo& call = clip.call;
    if (call.argc != 1) return;
    SObject* object = clip.thisByPath();
    ScriptObject* point = objectOf(call.args[0]);
    if (!object || !point) return;
    // Only the object's own members count. An inherited "x", or one holding text such as "5",
    // fails the number check below and the call does nothing.
    ScriptMember* x = point->findOwnMemberByName("x");
    ScriptMember* y = point->findOwnMemberByName("y");
    auto isNumber = [](ScriptMember* member) {
        const int kind = member ? member->value.get().kind() : -1;
        return kind == kIntegerKind || kind == kNumberKind;
    };
    if (!isNumber(x) || !isNumber(y)) return;
    // Both coordinates are read before either is written, so the transform works on the original
    // pair.
    SPOINT twips{argumentTwips(clip.player, x->value.get()), argumentTwips(clip.player, y->value.get())};
    if (toStage) {
        clip.player.localToGlobal(object, twips, 0);
    } else if (!stageToLocal(clip.player, object, twips)) {
        // The clip's space cannot be reached from the stage, so the point keeps its old values.
        return;
    }
    ScriptAtom value;
    // Dividing by a double keeps the fraction: 31 twips give 1.55 pixels.
    value.setNumber(clip.player.collector(), twips.x / double(coreplayer::kTwipsPerPixel));
    point->setMember(clip.player.nameOf("x"), value, 0);
    value.setNumber(clip.player.collector(), twips.y / double(coreplayer::kTwipsPerPixel));
    point->setMember(clip.player.nameOf("y"), value, 0);
}

// Edges are inclusive, so rectangles that merely touch overlap: 0 to 100 and 100 to 200 do.
// Emptiness is not tested here; `hitTest` rules it out first.
bool overlaps(const SRECT& a, const SRECT& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool contains(const SRECT& r, SPOINT p) {
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// Against a point of the root clip's space (its stage bounds, or its shapes), or against
// another clip's stage bounds.
void hitTest(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    // Set before the checks, so a missing clip, an unresolved path or a call without arguments
    // answers false here instead of leaving the result alone.
    call.result.setBoolean(false);
    if (call.argc >= 2) {
        SPOINT point{argumentTwips(player, call.args[0]), argumentTwips(player, call.args[1])};
        const bool shapeFlag = call.argc > 2 && player.atomToBoolean(call.args[2]);
        SObject* object = clip.thisByPath();
        if (!object) return;
        // Scripts give the point in the root clip's coordinates while the bounds are in stage
        // space, so it is carried over first. A moved or scaled root would otherwise shift the
        // test.
        if (SObject* root = player.levelRoot(0)) player.localToGlobal(root, point, 0);
        SRECT bounds;
        player.getGlobalBounds(object, bounds, 1);
        if (!shapeFlag) {
            call.result.setBoolean(contains(bounds, point));
            return;
        }
        // The shape tests want the point with the display list's stage matrix applied as well; the
        // bounds test above uses the point before that step.
        SPOINT device = point;
        if (coreplayer::DisplayList* list = object->getDisplayList())
            list->stageMatrix.transformPoint(point, device);
        // An empty optional means the 3D test gives no verdict, and only then does the ordinary
        // tree test decide. A contained false is a real answer and ends the call.
        if (const std::optional<bool> in3D = object->hitTestShapeIn3D(device)) {
            call.result.setBoolean(*in3D);
            return;
        }
        call.result.setBoolean(object->hitTestOwnTree(device));
        return;
    }
    if (call.argc != 1) return;
    SObject* object = clip.thisByPath();
    SObject* other = clip.resolve(call.args[0]);
    if (!object || !other) return;
    SRECT a, b;
    player.getGlobalBounds(object, a, 1);
    player.getGlobalBounds(other, b, 1);
    // The empty checks come first because `overlaps` compares edges only.
    call.result.setBoolean(!a.isEmpty() && !b.isEmpty() && overlaps(a, b));
}

// The clip's own bounds, without its matrix, taken into the target's space through the
// stage: {xMin, xMax, yMin, yMax} in pixels.
void getBounds(ClipCall& clip, bool withStrokes) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    SObject* object = clip.thisByPath();
    if (!object) return;
    // Without an argument the clip is measured in its own space. A path that finds nothing ends
    // the call and does not fall back to the clip.
    SObject* target = call.argc > 0 ? clip.resolve(call.args[0]) : object;
    if (!target) return;
    SRECT bounds;
    object->getBoundsInParentSpace(nullptr, bounds, true, !withStrokes);
    // In the clip's own space the mapping is skipped, which also avoids its rounding; empty bounds
    // have no corners worth mapping and go on to the marker values below.
    if (target != object && !bounds.isEmpty()) {
        const MATRIX toStage = localToStageMatrix(player, object);
        MATRIX toTarget;
        if (!localToStageMatrix(player, target).invert(toTarget, &player)) return;
        // All four corners are needed once a rotation is involved. A square from 0 to 100 turned
        // by 45 degrees maps its corners (0,0) and (100,100) onto one vertical line, so those two
        // alone would give width 0 where the true box is about 141 wide.
        const SPOINT corners[4] = {{bounds.xmin, bounds.ymax},
                                   {bounds.xmax, bounds.ymax},
                                   {bounds.xmax, bounds.ymin},
                                   {bounds.xmin, bounds.ymin}};
        SRECT mapped;
        mapped.setEmpty();
        for (const SPOINT& corner : corners) {
            SPOINT stage, local;
            toStage.transformPoint(corner, stage);
            toTarget.transformPoint(stage, local);
            // The still empty rectangle marks the first corner, which sets all edges in the order
            // xmin, xmax, ymin, ymax; later corners only widen it.
            if (mapped.isEmpty()) {
                mapped = {local.x, local.x, local.y, local.y};
            } else {
                mapped.xmin = std::min(mapped.xmin, local.x);
                mapped.xmax = std::max(mapped.xmax, local.x);
                mapped.ymin = std::min(mapped.ymin, local.y);
                mapped.ymax = std::max(mapped.ymax, local.y);
            }
        }
        bounds = mapped;
    }
    // At 20 twips per pixel each member then reads 6710886.35, since 0x7FFFFFF is 134217727 twips.
    if (bounds.isEmpty()) bounds = {kEmptyEdge, kEmptyEdge, kEmptyEdge, kEmptyEdge};
    ScriptObject* result = player.createObject(0);
    call.result = result->atom();
    const std::pair<const char*, int32_t> members[4] = {
        {"xMin", bounds.xmin}, {"xMax", bounds.xmax}, {"yMin", bounds.ymin}, {"yMax", bounds.ymax}};
    for (const auto& [name, twips] : members) {
        ScriptAtom value;
        value.setNumber(player.collector(), twips / double(coreplayer::kTwipsPerPixel));
        result->setMember(player.nameOf(name), value, 0);
    }
}

// Total (6) and loaded (7) bytes of the clip's timeline and movie.
void getBytes(ClipCall& clip, bool total) {
    ScriptThread* timeline = clip.timeline;
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie.get() : nullptr;
    if (!movie) return;
    constexpr uint32_t kOtherContent = coreplayer::ScriptPlayer::kImageContent;
    double value;
    // Image content counts the bytes of its download, SWF content the bytes of its file.
    if (movie->contentKind & kOtherContent) {
        value = total ? double(movie->bytesTotal) : double(movie->bytesReceived);
    } else if (timeline == movie) {
        // The movie's main timeline answers for the whole file; a nested clip, in the branches
        // below, answers only for its own definition.
        value = total ? double(movie->fileLength) : double(movie->bytesAvailable);
    } else if (total) {
        value = clip.object && clip.object->character ? double(clip.object->character->dataLength) : 0;
    } else {
        // Counts from where the clip's frame data starts, and not below 0: with a start at 800,
        // 500 available bytes give 0 and 1200 give 400.
        value = double(std::max(0, timeline->bytesAvailable - timeline->frameDataStart));
    }
    clip.setNumber(value);
}

// A decimal number is a frame counted from 1; other text a label, after an optional
// target path and a colon. False when no timeline and frame come out.
bool resolveFrameTarget(ClipCall& clip, const char* text, ScriptThread*& timeline, int32_t& frame) {
    timeline = clip.timeline;
    std::string label = text;
    // Splits at the last colon, so the path part may hold colons itself: "/a:b:start" is path
    // "/a:b" and label "start". An empty path, as in ":5", keeps the clip's own timeline.
    if (const char* colon = std::strrchr(text, ':')) {
        const std::string path(text, colon);
        label = colon + 1;
        if (!path.empty()) {
            // The path is searched from the clip itself, not from the calling movie as in
            // `ClipCall::resolve`.
            SObject* target = clip.player.findTargetClipChecked(clip.object, path.c_str(), nullptr);
            timeline = target ? target->timeline.get() : nullptr;
        }
    }
    // Empty text has to stop here: `strtod` would consume nothing, find the terminator at once and
    // make it pass for the number 0.
    if (!timeline || label.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(label.c_str(), &end);
    // The character list turns away forms `strtod` also accepts, such as "inf", "0x10" or leading
    // spaces, and leaves them as labels. "5" gives frame 4, "1e1" gives frame 9 and "2.9" is cut
    // to 2, giving frame 1.
    if (end && *end == '\0' && label.find_first_not_of("0123456789+-.eE") == std::string::npos) {
        frame = int32_t(number) - 1;
        return true;
    }
    // A label that is not found gives a negative frame, reported as false, so the caller leaves
    // the timeline running as it was.
    frame = timeline->findLabel(label.c_str(), 0, !clip.player.isCaseSensitive());
    return frame >= 0;
}

void gotoFrame(ClipCall& clip, bool play) {
    if (clip.call.argc < 1 || !clip.timeline) return;
    char* text = clip.player.atomToCStringNoObjectCoercion(clip.call.args[0]);
    ScriptThread* timeline = nullptr;
    int32_t frame = 0;
    const bool found = text && resolveFrameTarget(clip, text, timeline, frame);
    Zunder::systemFree(text);
    if (!found) return;
    // Acts on the resolved timeline, which a path may have moved away from `this`. Stopping comes
    // first, so without `play` the timeline rests on the new frame.
    timeline->stop();
    timeline->gotoFrame(frame);
    if (play) timeline->play(false);
}

void stepFrame(ClipCall& clip, int32_t step) {
    if (!clip.timeline) return;
    clip.timeline->stop();
    // Stepping back from frame 0 gives -1 and is held at 0. The upper end is left to `gotoFrame`.
    clip.timeline->gotoFrame(std::max(0, clip.timeline->currentFrame + step));
}

// The copy takes the clip's character, matrix, colour transform and clip depth (ratio 0,
// blend mode normal) at the new depth of the same parent, whatever was there going
// first; then the source's filters, its scroll rectangle when it has one and, from SWF 9,
// its cacheAsBitmap setting, and the init object's members.
void duplicateMovieClip(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    SObject* object = clip.object;
    if (!object || call.argc < 1) return;
    const ScriptAtom name = player.atomToName(call.args[0]);
    if (name.kind() != kNameKind) return;
    // Without a depth argument the copy goes to script depth 0, internal 16384.
    const int32_t depth = internalDepth(call.argc > 1 ? player.atomToIntStrict(call.args[1]) : 0);
    ScriptObject* initObject = call.argc > 2 ? player.atomToObject(call.args[2]) : nullptr;
    // The unsigned comparison refuses negative internal depths together with the reserved ones:
    // script depth -16385 is internal -1, which becomes 4294967295. A main timeline cannot be
    // duplicated. `clip.timeline` needs no check, as `object` is taken from it.
    if (uint32_t(depth) > uint32_t(kFirstReservedDepth - 1) || clip.timeline->isMainTimeline()) return;
    SObject* parent = object->parent;
    if (!parent || !object->character) return;
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix |
                 coreplayer::PlaceInfo::kHasColorTransform | coreplayer::PlaceInfo::kHasName |
                 coreplayer::PlaceInfo::kObjectBit10;
    info.character = object->character;
    info.depth = depth;
    info.matrix = object->matrix;
    info.colorTransform = object->aux().colorTransform;
    // The flag goes in only with a nonzero clip depth, so the copy of an ordinary clip does not
    // become a clipping layer.
    if (object->aux().clipDepth) {
        info.clipDepth = object->aux().clipDepth;
        info.flags |= coreplayer::PlaceInfo::kHasClipDepth;
    }
    char* text = name.newCStringCopy();
    info.name = text ? text : "";
    Zunder::systemFree(text);
    info.swfVersion = player.getEffectiveSwfVersion();
    // The new depth may be the source's own, in which case the next line removes the source. What
    // placement needs is already in `info`, and the token tells below whether the source may still
    // be read.
    std::shared_ptr<coreplayer::LivenessToken> source = clip.timeline->getLivenessToken();
    player.removeObjectAtDepth(parent, depth);
    SObject* copy = player.placeObject(parent, info);
    if (!copy) return;
    if (source->timeline) {
        if (const render::FilterList* filters = object->filterList()) {
            render::FilterList copied;
            render::FilterList::copy(copied, *filters);
            copy->setFilters(copied);
        }
        const coreplayer::SObjectAuxiliaryData& aux = object->aux();
        if (aux.surfaceBits & coreplayer::SObjectAuxiliaryData::kScrollRect)
            copy->setScrollRect(true, aux.scrollRect);
        if (player.getEffectiveSwfVersion() >= 9)
            copy->setCacheAsBitmap(aux.surfaceBits & coreplayer::SObjectAuxiliaryData::kCacheAsBitmap);
    }
    // Runs after the source's settings are copied, so a member of the init object has the last
    // word over them.
    applyInitProperties(copy, initObject);
    // Code of SWF 5 and below gets no value back; the copy itself stays in place.
    if (player.runningCode && player.runningCode->swfVersion <= 5) return;
    player.scriptObjectOf(copy, true);
    call.result = player.movieClipValueOf(copy);
}

void removeMovieClip(ClipCall& clip) {
    SObject* object = clip.object;
    CorePlayer& player = clip.player;
    // An object without a parent has no list to be removed from.
    if (!object || !object->parent) return;
    const int32_t end = player.getEffectiveSwfVersion() < 9 ? kRemovableDepthEndBefore9 : kRemovableDepthEnd;
    // Children below internal depth 16384 were not placed by script and stay put, whatever the
    // version.
    if (object->depth < kScriptDepthOffset || object->depth >= end) return;
    // A child of the display list's root is a level's root, so it goes by unloading the level
    // rather than by removal at a depth.
    if (object->parent == player.displayList.getRoot()) {
        player.unloadLevel(player.levelOfRoot(object));
        return;
    }
    player.removeObjectAtDepth(object->parent, object->depth);
}

void startDrag(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    if (!clip.object) return;
    const bool lockCenter = call.argc > 0 && player.atomToBoolean(call.args[0]);
    CorePlayer::DragPixelBounds bounds;
    // The first edge decides whether there are bounds at all. Edges missing after it read as 0, so
    // `startDrag(true, 10)` limits the drag to left 10 and top, right and bottom 0.
    if (call.argc > 1 && !call.args[1].isUndefined()) {
        auto edge = [&](uint32_t i) { return i < call.argc ? player.atomToIntStrict(call.args[i]) : 0; };
        bounds.hasBounds = true;
        bounds.left = edge(1);
        bounds.top = edge(2);
        bounds.right = edge(3);
        bounds.bottom = edge(4);
    }
    player.startDrag(clip.object, lockCenter, bounds);
}

void nextHighestDepth(ClipCall& clip) {
    if (!clip.object) return;
    // Starting at -1 makes 0 the lowest answer. A clip without children gives 0, as does one whose
    // only child sits at internal depth 1 (script depth -16383); a child at script depth 5 gives
    // 6. Reserved depths are left out, or they would push the answer past the usable range.
    int32_t highest = -1;
    for (SObject* child = clip.object->firstChild; child; child = child->nextSibling)
        if (child->depth < kFirstReservedDepth) highest = std::max(highest, externalDepth(child->depth));
    clip.setNumber(double(highest) + 1);
}

void instanceAtDepth(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    if (!clip.object || call.argc < 1 || call.args[0].isUndefined()) return;
    const int32_t depth = internalDepth(clip.player.atomToIntStrict(call.args[0]));
    if (depth >= kFirstReservedDepth) return;
    for (SObject* child = clip.object->firstChild; child; child = child->nextSibling) {
        if (child->depth != depth) continue;
        // Only a child that is the root of its own timeline is a clip. Another kind of object at
        // this depth ends the search with the result unchanged.
        if (!child->timeline || child->timeline->rootObject != child) return;
        DisplayScriptObject* script = clip.player.scriptObjectOf(child, true);
        // The clip is handed out only when the caller may access its script object.
        if (script && clip.player.canAccessObject(script, true))
            call.result = clip.player.movieClipValueOf(child);
        return;
    }
}

void setMask(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    SObject* object = clip.object;
    if (!object || call.argc < 1) return;
    // An explicit null or undefined takes the mask off, whereas a call without arguments has
    // already returned with the result untouched.
    if (call.args[0].isUndefined() || call.args[0].isNull()) {
        call.result.setBoolean(object->setMask(nullptr));
        return;
    }
    // Taken before the target is read as text and looked up, so that the check below can tell
    // whether the clip survived both.
    std::shared_ptr<coreplayer::LivenessToken> token = clip.timeline->getLivenessToken();
    char* text = clip.player.atomToCString(call.args[0]);
    SObject* mask = text && *text ? clip.player.findTargetClipChecked(nullptr, text, nullptr) : nullptr;
    Zunder::systemFree(text);
    // The timeline must also still have this object as its root; comparing pointers does not read
    // an object that may be gone.
    const bool usable = mask && token->timeline && token->timeline->rootObject == object;
    call.result.setBoolean(usable ? object->setMask(mask) : false);
}

void getScrollRect(ClipCall& clip) {
    const coreplayer::SObjectAuxiliaryData& aux = clip.object->aux();
    // Without a rectangle the result stays as it was, so a script can tell none from an empty one.
    if (!(aux.surfaceBits & coreplayer::SObjectAuxiliaryData::kScrollRect)) return;
    const auto& r = aux.scrollRect;
    auto pixels = [](int32_t twips) { return double(coreplayer::twipsToWholePixels(twips)); };
    buildRectangleObject(clip.call, pixels(r.x), pixels(r.y), pixels(r.width), pixels(r.height));
}

// An object (already reduced to its four numbers) sets the rectangle; one that does not
// read as a rectangle leaves the flag set and the old values. Any other value clears it.
void setScrollRect(ClipCall& clip) {
    SObject* object = clip.object;
    NativeCallInfo& call = clip.call;
    // Copied by value, because both fallback branches hand the old numbers back to `setScrollRect`
    // on the same object.
    const coreplayer::SObjectAuxiliaryData::ScrollRect old = object->aux().scrollRect;
    if (call.argc > 0 && objectOf(call.args[0])) {
        SRECT rect;
        if (!SafeToRect(clip.player, call.args[0], rect)) {
            object->setScrollRect(true, old);
        } else {
            auto twips = [](int64_t pixels) {
                // The product is formed in 64 bits and then limited to int32, so an oversized
                // rectangle ends at the limit instead of wrapping. At 20 twips per pixel, 10
                // becomes 200.
                return int32_t(
                    std::clamp<int64_t>(pixels * coreplayer::kTwipsPerPixel, INT32_MIN, INT32_MAX));
            };
            coreplayer::SObjectAuxiliaryData::ScrollRect scroll;
            scroll.x = twips(rect.xmin);
            scroll.y = twips(rect.ymin);
            // Widened before subtracting: edges at -2000000000 and 2000000000 lie 4000000000
            // apart, more than an int32 holds.
            scroll.width = twips(int64_t(rect.xmax) - rect.xmin);
            scroll.height = twips(int64_t(rect.ymax) - rect.ymin);
            object->setScrollRect(true, scroll);
        }
    } else {
        object->setScrollRect(false, old);
    }
    markDisplayScriptChange(object);
}

void setOpaqueBackground(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    const ScriptAtom value = call.arg(0);
    const bool set = value.kind() == kIntegerKind || value.kind() == kNumberKind;
    // Keeps the low 24 bits, so 0xFF112233 is stored as 0x112233. A value that is no number turns
    // the background off, and the next line then passes the old colour along unchanged.
    const uint32_t rgb = set ? uint32_t(clip.player.atomToIntStrict(value)) & 0xFFFFFF : 0;
    clip.object->setOpaqueBackground(set, set ? rgb : clip.object->aux().opaqueBackground);
    if (set) clip.player.displayList.requestCalc();
    markDisplayScriptChange(clip.object);
}

// A new `vantor.geom.Transform` constructed with the clip.
void getTransform(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    ScriptAtom classValue = ScriptAtom::undefined();
    // The class is looked up from the calling movie by its full name; when it is not there the
    // result stays as it was.
    if (!player.getVariable(call.movie, player.nameOf("vantor.geom.Transform"), classValue, nullptr, 0))
        return;
    ScriptObject* classObject = objectOf(classValue);
    if (!classObject) return;
    coreplayer::ActionScriptStack& stack = player.scriptStack();
    // The clip is the constructor's single argument, matching the count of 1 in the call, so it
    // must be pushed first. The new object is then taken off the same stack.
    stack.push(call.thisValue);
    player.callFunctionAndDoActions(ScriptAtom::undefined(), call.movie, ScriptAtom::undefined(), 1,
                                    classObject, true);
    call.result = stack.count() ? stack.pop() : ScriptAtom::undefined();
}

// The matrix and colour transform of the clip a Transform object views.
void setTransform(ClipCall& clip) {
    // Null for a value that is no Transform object with a clip behind it; the clip then keeps its
    // matrix and colours.
    SObject* source = transformObjectTarget(clip.call.arg(0));
    if (!source) return;
    clip.object->setMatrix(source->matrix);
    clip.object->setColorTransform(source->aux().colorTransform);
    markDisplayScriptChange(clip.object);
}

// The shader mode (15) has no name: undefined below effective SWF 6, "" from 6 on.
void getBlendMode(ClipCall& clip) {
    constexpr uint8_t kShaderMode = 15;
    std::string name;
    if (clip.object->aux().blendMode == kShaderMode) {
        if (clip.player.getEffectiveSwfVersion() < 6) return;
    } else if (!clip.object->getBlendModeName(name)) {
        return;
    }
    clip.call.result.setCString(clip.player.strings(), name.c_str(), clip.player.getEffectiveSwfVersion());
}

void setBlendMode(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    if (call.argc < 1) return;
    // Sorted by kind so that `setBlendModeValue` sees whether the script gave a number, text,
    // nothing or something else, such as a boolean or an object.
    const ScriptAtom value = call.args[0].unboxed();
    coreplayer::PropertyValue property;
    switch (value.kind()) {
        case kUndefinedKind:
        case kNullKind:
            property.kind = coreplayer::PropertyValue::Kind::NullOrUndefined;
            break;
        case kIntegerKind:
        case kNumberKind:
            property.kind = coreplayer::PropertyValue::Kind::Number;
            property.number = clip.player.atomToNumber(value, 0);
            break;
        case kStringKind:
        case kNameKind: {
            property.kind = coreplayer::PropertyValue::Kind::Text;
            char* text = value.newUtf8Copy();
            property.text = text ? text : "";
            Zunder::systemFree(text);
            break;
        }
        default:
            property.kind = coreplayer::PropertyValue::Kind::Other;
            break;
    }
    // The mode is compared before and after, so a value that leaves it the same does not mark the
    // surface as changed.
    const uint8_t before = clip.object->aux().blendMode;
    clip.object->setBlendModeValue(&property);
    if (clip.object->aux().blendMode != before && clip.object->needsSurface())
        clip.object->flags |= SObject::kSurfaceStateChanged;
}

// The indexes that act on the clip's display object.
bool isDisplayAttribute(uint64_t index) {
    // The range test leans on the numeric order of the indexes. An index that lies in the range is
    // sent to `dispatchDisplayAttribute` and never reaches the handler's main switch, so its case
    // belongs there.
    return index == ClipIndex::kGetTabIndex || index == ClipIndex::kSetTabIndex ||
           index == ClipIndex::kGetLockRoot || index == ClipIndex::kSetLockRoot ||
           (index >= ClipIndex::kGetCacheAsBitmap && index <= ClipIndex::kSetTransform) ||
           index == ClipIndex::kGetBlendMode || index == ClipIndex::kSetBlendMode ||
           index == ClipIndex::kSetFocusFlag;
}

void dispatchDisplayAttribute(ClipCall& clip) {
    NativeCallInfo& call = clip.call;
    CorePlayer& player = clip.player;
    SObject* object = clip.object;
    // Needs a clip with a display object; the handler makes sure of that before it calls.
    const coreplayer::SObjectAuxiliaryData& aux = object->aux();
    using Aux = coreplayer::SObjectAuxiliaryData;
    switch (call.nativeData) {
        case ClipIndex::kGetTabIndex:
            // -1 stands for no tab index and is not shown to scripts: the result stays as it was.
            if (aux.tabIndex != -1) clip.setNumber(aux.tabIndex);
            break;
        case ClipIndex::kSetTabIndex: {
            const ScriptAtom value = call.arg(0);
            // Null, undefined or no argument puts back the -1 that the getter treats as unset.
            object->setTabIndex(value.isUndefined() || value.isNull()
                                    ? -1
                                    : toInt32Saturating(player.atomToNumber(value, 0)));
            break;
        }
        case ClipIndex::kGetLockRoot:
            call.result.setBoolean(object->lockRoot);
            break;
        case ClipIndex::kSetLockRoot:
            object->lockRoot = player.atomToBoolean(call.arg(0));
            break;
        case ClipIndex::kGetCacheAsBitmap:
            call.result.setBoolean((aux.surfaceBits & Aux::kCacheAsBitmap) != 0);
            break;
        case ClipIndex::kSetCacheAsBitmap:
            object->setCacheAsBitmap(player.atomToBoolean(call.arg(0)));
            break;
        case ClipIndex::kGetOpaqueBackground:
            if (aux.surfaceBits & Aux::kOpaqueBackground) clip.setNumber(aux.opaqueBackground & 0xFFFFFF);
            break;
        case ClipIndex::kSetOpaqueBackground:
            setOpaqueBackground(clip);
            break;
        case ClipIndex::kGetScrollRect:
            getScrollRect(clip);
            break;
        case ClipIndex::kSetScrollRect:
            setScrollRect(clip);
            break;
        case ClipIndex::kGetFilters:
            call.result = displayObjectFilters(player, object);
            break;
        case ClipIndex::kSetFilters:
            if (call.argc >= 1) setDisplayObjectFilters(player, object, call.args[0]);
            break;
        case ClipIndex::kGetTransform:
            getTransform(clip);
            break;
        case ClipIndex::kSetTransform:
            setTransform(clip);
            break;
        case ClipIndex::kGetBlendMode:
            getBlendMode(clip);
            break;
        case ClipIndex::kSetBlendMode:
            setBlendMode(clip);
            break;
        case ClipIndex::kSetFocusFlag:
            object->setMovieClipFlag(player.atomToBoolean(call.arg(0)));
            break;
        default:
            break;
    }
}

}  // namespace

void movieClipNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player) return;
    // Must be taken before the conversions, since the script code they run can unload the calling
    // movie. A call without a calling movie has no token and goes on.
    std::shared_ptr<coreplayer::LivenessToken> callerToken =
        call.movie ? call.movie->getLivenessToken() : nullptr;
    convertMovieClipArguments(call);
    if (callerToken && !callerToken->timeline) return;
    // Looked up only after the conversions, so that a clip they removed or replaced is not used.
    ScriptThread* timeline = timelineOfValue(*player, call.thisValue);
    ClipCall clip{call, *player, timeline, timeline ? timeline->rootObject.get() : nullptr};
    if (isDisplayAttribute(call.nativeData)) {
        if (clip.object) dispatchDisplayAttribute(clip);
        return;
    }
    switch (call.nativeData) {
        case ClipIndex::kAttachMovie:
            if (timeline) attachLibraryClip(call, kAttachSymbol, timeline);
            break;
        case ClipIndex::kSwapDepths:
            swapDepths(clip);
            break;
        case ClipIndex::kLocalToGlobal:
            convertPoint(clip, true);
            break;
        case ClipIndex::kGlobalToLocal:
            convertPoint(clip, false);
            break;
        case ClipIndex::kHitTest:
            hitTest(clip);
            break;
        case ClipIndex::kGetBounds:
            getBounds(clip, true);
            break;
        case ClipIndex::kGetRect:
            getBounds(clip, false);
            break;
        case ClipIndex::kGetBytesTotal:
            getBytes(clip, true);
            break;
        case ClipIndex::kGetBytesLoaded:
            getBytes(clip, false);
            break;
        case ClipIndex::kGetDepth:
            // Reported as the script depth: a clip at internal depth 16384 answers 0.
            if (clip.object) clip.setNumber(externalDepth(clip.object->depth));
            break;
        case ClipIndex::kSetMask:
            setMask(clip);
            break;
        case ClipIndex::kPlay:
            if (timeline) timeline->play(true);
            break;
        case ClipIndex::kStop:
            if (timeline) timeline->stop();
            break;
        case ClipIndex::kNextFrame:
            stepFrame(clip, 1);
            break;
        case ClipIndex::kPrevFrame:
            stepFrame(clip, -1);
            break;
        case ClipIndex::kGotoAndPlay:
            gotoFrame(clip, true);
            break;
        case ClipIndex::kGotoAndStop:
            gotoFrame(clip, false);
            break;
        case ClipIndex::kDuplicateMovieClip:
            duplicateMovieClip(clip);
            break;
        case ClipIndex::kRemoveMovieClip:
            removeMovieClip(clip);
            break;
        case ClipIndex::kStartDrag:
            startDrag(clip);
            break;
        case ClipIndex::kStopDrag:
            // The player holds the drag, so this ends it whichever clip is `this`.
            player->stopDrag();
            break;
        case ClipIndex::kGetNextHighestDepth:
            nextHighestDepth(clip);
            break;
        case ClipIndex::kGetInstanceAtDepth:
            instanceAtDepth(clip);
            break;
        case ClipIndex::kGetSwfVersion:
            // Content that is not exactly a SWF movie, such as a loaded image, answers -1. A clip
            // without a movie leaves the result unchanged.
            if (timeline && timeline->movie)
                clip.setNumber(timeline->movie->contentKind == coreplayer::ScriptPlayer::kMovieContent
                                   ? timeline->movie->getSwfVersion()
                                   : -1);
            break;
        default:
            break;
    }
}

}  // namespace avm1
