// The BitmapData natives (class id 1100): one handler for the constructor, the static
// fromLibrary, the instance methods and the read-only properties of legacy bitmaps.
//
// The pixel work is the bitmap core's, the same operations the newer script API's
// BitmapData runs; this handler reads and normalises the arguments, picks defaults and
// limits, and answers with the result codes of the class: every method but the
// constructor and fromLibrary starts from -1, which stays for a missing or disposed
// bitmap, too few arguments and the methods that answer nothing; the other failures are
// small negative codes (kNoSource ... kFilterFailed below). No method raises a script
// error, and nothing is drawn after a failure.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "api/display/DisplayObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyBitmapData.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "avm1/natives/RequestHeaderBlock.h"
#include "base/geom/ColorARGB.h"
#include "base/memory/SystemAlloc.h"
#include "display/draw/BitmapDrawing.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using render::BitmapDataCore;
using Zunder::SPOINT;
using Zunder::SRECT;
using CoreReference = std::shared_ptr<BitmapDataCore>;

// These values arrive in call.nativeData and select the work in every switch below. Indices under
// 25 also index kMinimumArguments, so a method added in that range needs an entry at the same
// position. An index without a case falls through to the default branch of runMethod, which leaves
// the result at -1.
enum BitmapDataIndex : uint64_t {
    kConstruct = 0,
    kGetPixel = 1,
    kSetPixel = 2,
    kFillRect = 3,
    kCopyPixels = 4,
    kApplyFilter = 5,
    kScroll = 6,
    kThreshold = 7,
    kDraw = 8,
    kPixelDissolve = 9,
    kGetPixel32 = 10,
    kSetPixel32 = 11,
    kFloodFill = 12,
    kGetColorBoundsRect = 13,
    kPerlinNoise = 14,
    kColorTransform = 15,
    kHitTest = 16,
    kPaletteMap = 17,
    kMerge = 18,
    kNoise = 19,
    kCopyChannel = 20,
    kClone = 21,
    kDispose = 22,
    kGenerateFilterRect = 23,
    kCompare = 24,
    kFromLibrary = 40,
    kGetWidth = 100,
    kGetHeight = 102,
    kGetRectangle = 104,
    kGetTransparent = 106,
};

// The result codes besides 0 and the answers of the methods, named after the copying
// methods' source arguments; other methods report their own failures with the same
// numbers (draw: -4 an unreadable matrix, -5 content the caller may not read; hitTest:
// -2, -3, -4 its first point, second object and second point; compare: -3, -4 another
// width or height).
enum ResultCode : int32_t {
    kNoBitmap = -1,
    kNoSource = -2,
    kInvalidSource = -3,
    kUnreadableSourceRect = -4,
    kNotAFilter = -5,
    kFilterFailed = -6,
};

// The fewest arguments of each method index below 25; fromLibrary takes 1.
constexpr uint8_t kMinimumArguments[25] = {2, 2, 3, 2, 3, 4, 2, 5, 1, 5, 2, 3, 3,
                                           2, 6, 2, 3, 4, 6, 1, 5, 0, 0, 2, 1};

// Indices of 25 and above would run off the table, so they are answered here: 1 for fromLibrary
// and 0 for the property getters. With merge at 6, for example, five arguments end the call at -1,
// while six let it run and leave only the last multiplier to its default.
uint32_t minimumArguments(uint64_t index) {
    if (index < 25) return kMinimumArguments[index];
    return index == kFromLibrary ? 1 : 0;
}

// The methods that first give the core its own pixels (everything but dispose,
// generateFilterRect and the size getters).
bool takesOwnPixels(uint64_t index) {
    // The answer becomes the last argument of bitmapDataArgument for `this`. The transparent
    // getter is not in the exempt list, so it goes the same way as the drawing methods. A new
    // method that writes pixels needs true here, which it gets unless its index is added to the
    // list.
    return index != kDispose && index != kGenerateFilterRect && index != kGetWidth && index != kGetHeight &&
           index != kGetRectangle;
}

// ----- pre-coercion

// Normalises the argument slots `index` reads, in argument order, before any is
// interpreted: valueOf and toString of object arguments run here once, and geometry
// objects become plain-number copies. `movieGone` is asked where copyPixels checks the
// calling movie midway; false means the movie went and nothing more may run.
template <typename MovieGone>
bool coerceArguments(NativeCallInfo& call, MovieGone&& movieGone) {
    // Later readers convert the same slots again, some of them inside one C++ argument list whose
    // evaluation order the language leaves open. Because the slots hold plain values by then, the
    // order in which script code ran is fixed by this function and not by those lists. A numeric
    // argument added to a method therefore needs its slot named here as well.
    ScriptRuntime& player = *call.player;
    const uint32_t argc = call.argc;
    auto number = [&](uint32_t i) { argumentToNumber(call, i); };
    auto text = [&](uint32_t i) { argumentToStringRep(call, i); };
    // These helpers index call.args directly, so each checks argc first; an optional slot such as
    // point(3) in hitTest is then simply skipped.
    auto rect = [&](uint32_t i) {
        if (i < argc) copyRectNumbers(player, call.args[i]);
    };
    auto point = [&](uint32_t i) {
        if (i < argc) copyPointNumbers(player, call.args[i]);
    };
    auto target = [&](uint32_t i) {
        if (i < argc) pathToClip(call, call.args[i]);
    };
    auto sourceTriple = [&] {
        target(0);
        rect(1);
        point(2);
    };
    const uint64_t index = call.nativeData;
    if (index == kNoise) {
        for (uint32_t i = 0; i < 4; ++i) number(i);
        return true;
    }
    // A call with too few arguments converts nothing and still returns true. The handler then
    // gives it -1, and construct and fromLibrary repeat the argc test themselves because they run
    // before that check.
    if (argc < minimumArguments(index)) return true;
    switch (index) {
        case kConstruct:
            // Slot 2, the transparency flag, is left alone here and read later as a boolean. The
            // same holds for other slots missing from these cases: filters, palette arrays, colour
            // transforms and noise offsets are read in their own form by the method that uses
            // them.
            number(0);
            number(1);
            number(3);
            break;
        case kGetPixel:
        case kScroll:
        case kGetPixel32:
        case kGetColorBoundsRect:
            number(0);
            number(1);
            break;
        case kSetPixel:
        case kSetPixel32:
        case kFloodFill:
            for (uint32_t i = 0; i < 3; ++i) number(i);
            break;
        case kFillRect:
            rect(0);
            number(1);
            break;
        case kCopyPixels:
            sourceTriple();
            // Converting the first three arguments can run script that removes the calling movie.
            // Asking here keeps the alpha bitmap and its point, slots 3 and 4, from being
            // converted for a movie that no longer exists.
            if (movieGone()) return false;
            if (argc >= 5) {
                target(3);
                point(4);
            }
            break;
        case kApplyFilter:
        case kPaletteMap:
            sourceTriple();
            break;
        case kThreshold:
            sourceTriple();
            text(3);
            number(4);
            number(5);
            number(6);
            break;
        case kDraw:
            target(0);
            if (argc >= 2) copyMatrixNumbers(player, call.args[1]);
            if (argc >= 5) rect(4);
            break;
        case kPixelDissolve:
            sourceTriple();
            for (uint32_t i = 3; i < 6; ++i) number(i);
            break;
        case kPerlinNoise:
            for (uint32_t i = 0; i < 4; ++i) number(i);
            if (argc >= 7) number(6);
            break;
        case kColorTransform:
        case kGenerateFilterRect:
            rect(0);
            break;
        case kHitTest:
            point(0);
            number(1);
            // Only an object that is not a bitmap is turned into plain rectangle numbers. A bitmap
            // must stay in the slot unchanged, since hitTest looks for its core there afterwards.
            if (objectOf(call.args[2]) && !legacyBitmapCoreOf(call.args[2])) rect(2);
            point(3);
            number(4);
            break;
        case kMerge:
            sourceTriple();
            for (uint32_t i = 3; i < 7; ++i) number(i);
            break;
        case kCopyChannel:
            sourceTriple();
            number(3);
            number(4);
            break;
        case kCompare:
            target(0);
            break;
        case kFromLibrary:
            text(0);
            break;
        default:
            break;
    }
    return true;
}

// ----- argument readers

// Rectangles with their edges in order (a negative width or height counts from the
// other side).
SRECT ordered(const SRECT& rect) {
    // SRECT takes its members as xmin, xmax, ymin, ymax, not as two corners. A rectangle at x 10
    // with width -4 arrives with edges 10 and 6 and leaves as 6 to 10.
    return SRECT{std::min(rect.xmin, rect.xmax), std::max(rect.xmin, rect.xmax),
                 std::min(rect.ymin, rect.ymax), std::max(rect.ymin, rect.ymax)};
}

SRECT wholeBitmap(const BitmapDataCore& core) {
    // The maximum edges are exclusive: a bitmap 100 wide spans 0 to 100 and its last column is 99.
    // The size is read from the core on each call, so this must run before the core is disposed.
    return SRECT{0, core.getWidth(), 0, core.getHeight()};
}

// The part of `rect` inside the bitmap; false when nothing is.
bool clipToBitmap(const BitmapDataCore& core, const SRECT& rect, SRECT& inside) {
    // The edges are put in order first, because an inverted rectangle would otherwise fail the
    // final test even when it covers pixels. On a bitmap 100 wide, x from 90 to 110 becomes 90 to
    // 100. When false is returned, `inside` may hold crossed edges (120 to 130 becomes 120 to
    // 100), so a caller must not use it then.
    const SRECT edges = ordered(rect);
    inside = SRECT{std::max(edges.xmin, 0), std::min(edges.xmax, core.getWidth()), std::max(edges.ymin, 0),
                   std::min(edges.ymax, core.getHeight())};
    return inside.xmin < inside.xmax && inside.ymin < inside.ymax;
}

// A script colour in the stored form of the bitmap: premultiplied in a transparent one,
// with alpha 255 in an opaque one.
uint32_t storedColour(const BitmapDataCore& core, uint32_t colour) {
    // Alpha is forced to 255 before scaling so that the scaled top byte ends up as the colour's
    // own alpha. Scaling 0x80FF0000 directly by its alpha of 0x80 would bring that alpha down to
    // about 0x40 instead of 0x80. In an opaque bitmap the given alpha is dropped: 0x00123456 is
    // stored as 0xFF123456.
    return core.isTransparent() ? Zunder::scaleColorARGB(colour | 0xFF000000u, colour >> 24)
                                : colour | 0xFF000000u;
}

// A colour premultiplied only when the bitmap is transparent; an opaque bitmap's
// operation takes it as it is.
uint32_t premultipliedInTransparent(const BitmapDataCore& core, uint32_t colour) {
    // Unlike storedColour, this leaves the top byte of the colour untouched for an opaque bitmap,
    // so 0x00123456 stays 0x00123456. The two are not interchangeable: fills use storedColour,
    // while floodFill and the colour search use this one.
    return core.isTransparent() ? Zunder::scaleColorARGB(colour | 0xFF000000u, colour >> 24) : colour;
}

int32_t clampedInt(ScriptRuntime& player, ScriptAtom value, int32_t low, int32_t high) {
    // std::clamp requires low not to exceed high. The callers meet this with constant bounds, or
    // in noise with a low bound that was itself clamped to 0..255 before.
    return std::clamp(player.atomToInt(value), low, high);
}

uint32_t unsignedArgument(ScriptRuntime& player, const NativeCallInfo& call, uint32_t index,
                          uint32_t absent) {
    // The signed integer is reinterpreted bit for bit, so -1 from a script becomes 0xFFFFFFFF,
    // which suits colours and masks. The default applies only to a slot beyond argc; an argument
    // passed as undefined is converted like any other value.
    return index < call.argc ? uint32_t(player.atomToInt(call.args[index])) : absent;
}

bool booleanArgument(ScriptRuntime& player, const NativeCallInfo& call, uint32_t index, bool absent) {
    return index < call.argc ? player.atomToBoolean(call.args[index]) : absent;
}

// The source bitmap, rectangle and destination point of the copying methods; 0, or the
// code of the first argument that fails. An unreadable point is the origin.
struct SourceTriple {
    CoreReference source;
    // This has no initial value and is filled only when readBitmapOperationArguments gets past the
    // source checks, so the triple may be used only after that function has returned 0.
    SRECT rect;
    SPOINT point{0, 0};
};

int32_t readBitmapOperationArguments(NativeCallInfo& call, SourceTriple& out) {
    // The checks run in argument order, so a call with both a bad source and a bad rectangle
    // reports the source. The reference kept in `out` holds the source core alive until the
    // operation is over. The destination bitmap is not touched here, which is why a failure leaves
    // it as it was.
    ScriptRuntime& player = *call.player;
    out.source = bitmapDataArgument(call, call.arg(0), true);
    if (!out.source) return kNoSource;
    if (!out.source->hasCanvas()) return kInvalidSource;
    if (!readRectXYWH(player, call.arg(1), out.rect)) return kUnreadableSourceRect;
    if (!readPoint(player, call.arg(2), out.point)) out.point = SPOINT{0, 0};
    return 0;
}

void setResult(NativeCallInfo& call, int32_t value) {
    call.result.setInt(call.player->collector(), value);
}

// ----- construction

bool mayBecomeBitmapData(const ScriptObject* object) {
    // The constructor turns an existing object into a bitmap object, so only a plain object or one
    // that already is a bitmap qualifies. Objects of another native kind are refused, and
    // construct then returns without changing them.
    return object && (object->isPlainObject() || object->kind == kBitmapDataObjectKind);
}

void construct(NativeCallInfo& call, CorePlayer& player) {
    ScriptObject* self = objectOf(call.thisValue);
    // The argc test is needed here because the handler calls construct before its own argument
    // check. These early returns leave both `this` and the result as they were.
    if (!call.constructing || !mayBecomeBitmapData(self) || call.argc < 2) return;
    const int32_t width = player.atomToInt(call.args[0]);
    const int32_t height = player.atomToInt(call.args[1]);
    const bool transparent = booleanArgument(player, call, 2, true);
    // Without a fill argument the bitmap starts as opaque white, 0xFFFFFFFF. The value is passed
    // on unpremultiplied, together with the transparency flag.
    const uint32_t fill = unsignedArgument(player, call, 3, 0xFFFFFFFFu);
    CoreReference core = newLegacyBitmapCore(player, width, height, transparent, fill);
    // A core that comes back without pixels means no bitmap could be made. `this` is set to
    // undefined in that case, and the object is never given a core.
    if (!core->hasCanvas()) {
        call.thisValue = ScriptAtom::undefined();
        return;
    }
    makeBitmapDataObject(self, std::move(core));
}

// A new object of the class `this` is for the library bitmap exported under the name.
void fromLibrary(NativeCallInfo& call, CorePlayer& player) {
    ScriptObject* classObject = objectOf(call.thisValue);
    if (!call.movie || !call.movie->movie || call.argc < 1) return;
    // The string belongs to this function. It is needed only for the export lookup and is freed
    // straight after it, ahead of the returns below, so none of them has to release it.
    char* name = player.atomToCString(call.args[0]);
    coreplayer::SCharacter* character = name ? call.movie->movie->findExportedCharacter(name) : nullptr;
    Zunder::systemFree(name);
    if (!character || character->type != coreplayer::CharacterType::Bitmap) return;
    coreplayer::PlayerBitmapHost host(&player);
    std::shared_ptr<render::Canvas> pixels = character->libraryPixels(host);
    if (!pixels) return;
    CoreReference core = newLegacyLibraryCore(player, std::move(pixels));
    ScriptObject* made = player.createObject(0);
    // The result is set only once the pixels and the core exist. Every earlier return leaves it as
    // the caller had it, and no -1 is written, because fromLibrary is dispatched before the
    // handler stores that default.
    call.result = made->atom();
    // The class's `prototype` becomes the new object's `__proto__`, so calling fromLibrary through
    // a subclass gives an instance of that subclass. When no prototype object is found, the new
    // object keeps the one createObject gave it.
    if (classObject)
        if (ScriptObject* prototype =
                objectOf(player.findMemberValue(classObject, player.interned().prototype)))
            made->setMember(player.interned().proto, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    makeBitmapDataObject(made, std::move(core));
}

// ----- the methods

void fillRect(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    SRECT area, inside;
    if (!readRectXYWH(player, call.args[0], area)) return;
    // From here the call counts as successful: a readable rectangle wholly outside the bitmap
    // answers 0 and paints nothing, while an unreadable one keeps the -1. The clipping must come
    // before the fill, which is handed the clipped rectangle as it stands.
    setResult(call, 0);
    if (!clipToBitmap(core, area, inside)) return;
    const uint32_t colour = storedColour(core, uint32_t(player.atomToInt(call.args[1])));
    render::fillCanvasRect(core.writableCanvas(), inside, colour);
    core.invalidateRect(inside, true);
}

// An alpha bitmap counts only when it is at least 1 x 1, has pixels and is transparent.
void copyPixels(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core, const SourceTriple& triple) {
    CoreReference alpha;
    SPOINT alphaPoint{0, 0};
    if (call.argc >= 5) {
        alpha = bitmapDataArgument(call, call.args[3], true);
        // An unusable alpha bitmap is dropped and is not an error; the copy then runs without one
        // and still answers 0. The alpha point is read in either case and matters only together
        // with an alpha bitmap.
        if (alpha && (!alpha->hasCanvas() || !alpha->isTransparent())) alpha = nullptr;
        if (!readPoint(player, call.args[4], alphaPoint)) alphaPoint = SPOINT{0, 0};
    }
    const bool mergeAlpha = booleanArgument(player, call, 5, false);
    core.copyPixels(*triple.source, triple.rect, triple.point, alpha.get(), alphaPoint, mergeAlpha);
    setResult(call, 0);
}

void applyFilter(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core, const SourceTriple& triple) {
    // The three source arguments have been accepted by now, so -5 here says that only the fourth
    // argument was wrong. The -6 below covers every outcome of the core other than kApplied.
    const render::BitmapFilter* filter = legacyFilterOf(call.args[3]);
    if (!filter) {
        setResult(call, kNotAFilter);
        return;
    }
    const BitmapDataCore::FilterOutcome outcome =
        core.applyFilter(*triple.source, triple.rect, triple.point, *filter, player.getEffectiveSwfVersion());
    setResult(call, outcome == BitmapDataCore::FilterOutcome::kApplied ? 0 : kFilterFailed);
}

// The operation names in the order of BitmapDataCore::ThresholdTest; any other text is
// the first.
constexpr const char* kThresholdOperations[] = {"<", ">", "==", "!=", "<=", ">="};

void threshold(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core, const SourceTriple& triple) {
    char* operation = player.atomToCString(call.args[3]);
    // The index of the matching name is cast to ThresholdTest below, so the array and that
    // enumeration must stay in step. For example \"==\" gives 2, and an unknown or null text stays
    // at 0, which is \"<\". The names are all different, so continuing after a match cannot change
    // the result.
    int32_t test = 0;
    for (int32_t i = 0; operation && i < int32_t(std::size(kThresholdOperations)); ++i)
        if (std::strcmp(operation, kThresholdOperations[i]) == 0) test = i;
    Zunder::systemFree(operation);
    const uint32_t thresholdValue = uint32_t(player.atomToInt(call.args[4]));
    uint32_t colour = unsignedArgument(player, call, 5, 0);
    // From version 9 the replacement colour is premultiplied whether or not this bitmap is
    // transparent; for lower versions it reaches the core as the script gave it. The threshold
    // value and the mask are never premultiplied.
    if (player.getEffectiveSwfVersion() >= 9)
        colour = Zunder::scaleColorARGB(colour | 0xFF000000u, colour >> 24);
    const uint32_t mask = unsignedArgument(player, call, 6, 0xFFFFFFFFu);
    const bool copySource = booleanArgument(player, call, 7, false);
    // The core's count of changed pixels is the answer, so 0 is a successful call that changed
    // nothing.
    const uint32_t changed = core.threshold(*triple.source, triple.rect, triple.point, thresholdValue, colour,
                                            mask, BitmapDataCore::ThresholdTest(test), copySource);
    setResult(call, int32_t(changed));
}

// The security context of a clip's content: its movie's.
const coreplayer::SecurityContext* contentContextOf(const coreplayer::SObject& object) {
    // The result is nullptr for an object without a character or whose character has no movie, and
    // mayReadSubtree passes that on to the access check as it is.
    return object.character && object.character->movie ? object.character->movie->securityContext : nullptr;
}

// A draw reads every object of the subtree, so the calling content must be allowed to
// read each one, a clip loaded from elsewhere below the drawn one included.
bool mayReadSubtree(const coreplayer::SecurityContext* caller, const coreplayer::SObject& object) {
    // Only the exact answer 1 grants access; every other value refuses. The walk visits the object
    // first and then its children in list order, and ends at the first refusal, so one unreadable
    // descendant blocks the whole draw. Recursion goes as deep as the display tree below the
    // object.
    if (Quenvar::DisplayObject::contentAccessResult(caller, contentContextOf(object)) != 1) return false;
    for (const coreplayer::SObject* child = object.firstChild; child; child = child->nextSibling)
        if (!mayReadSubtree(caller, *child)) return false;
    return true;
}

void draw(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    // Success is stored first and overwritten by each failure, so the early returns for an empty
    // clip or a missing canvas answer 0 without drawing.
    setResult(call, 0);
    coreplayer::BitmapDrawTransform transform;
    transform.matrix.setIdentity(&player);
    // A matrix that is given but unreadable ends the call. The colour transform, blend mode and
    // clip rectangle below are more lenient: when one of them cannot be read, its default stays in
    // force.
    if (call.argc >= 2 && !readMatrixArgument(player, call.args[1], transform.matrix)) {
        setResult(call, kUnreadableSourceRect);
        return;
    }
    double colours[8];
    if (call.argc >= 3 && readColorTransformObject(call.args[2], colours))
        colorTransformFromDoubles(colours, transform.colorTransform);
    int32_t blendMode = 0;
    // Modes 0 and 1 leave the blend mode at the default of the transform; only larger values are
    // passed on.
    if (call.argc >= 4 && parseBlendMode(player, call.args[3], blendMode) && blendMode > 1)
        transform.blendMode = uint8_t(blendMode);
    SRECT clip = wholeBitmap(core);
    if (call.argc >= 5 && !readRectXYWH(player, call.args[4], clip)) clip = wholeBitmap(core);
    const bool smoothing = booleanArgument(player, call, 5, false);
    // When nothing is left inside, clipToBitmap may have written crossed edges. Marking the clip
    // explicitly as empty gives the isEmpty tests below one dependable form to look for.
    if (!clipToBitmap(core, clip, transform.clip)) transform.clip.setEmpty();

    // The first argument is tried as a bitmap before it is taken as a clip. The last argument is
    // false here, so the source is not asked for pixels of its own, unlike in the copying methods.
    if (CoreReference source = bitmapDataArgument(call, call.args[0], false)) {
        if (!source->hasCanvas()) {
            setResult(call, kInvalidSource);
            return;
        }
        // A bitmap drawn into itself is read from a copy.
        if (source.get() == &core) source = copyOfLegacyBitmapCore(player, core);
        render::Canvas* target = core.writableCanvas();
        if (!source || !target || transform.clip.isEmpty()) return;
        // For a bitmap source the colour transform and blend mode parsed above are reset, leaving
        // the matrix, clip and smoothing to take effect. Smoothing is set only in this branch, so
        // a clip is drawn with the transform's default.
        transform.colorTransform = Zunder::ColorTransform();
        transform.blendMode = 0;
        transform.smoothing = smoothing;
        render::SBitmapCore pixels;
        pixels.attachCanvas(source->canvas(), source->getWidth(), source->getHeight());
        const SRECT changed = player.displayList.bitmapDrawing().drawBitmap(pixels, *target, transform);
        if (!changed.isEmpty()) core.invalidateRect(changed, true);
        return;
    }
    coreplayer::SObject* object = clipArgument(call, call.args[0]);
    if (!object) {
        setResult(call, kNoSource);
        return;
    }
    // The permission check covers the whole subtree and comes before the canvas is requested, so a
    // refused draw leaves the bitmap unmodified.
    if (!mayReadSubtree(callerSecurityContext(&player, call), *object)) {
        setResult(call, kNotAFilter);
        return;
    }
    render::Canvas* target = core.writableCanvas();
    if (!target || transform.clip.isEmpty()) return;
    const SRECT changed = player.displayList.bitmapDrawing().drawObject(*object, *target, transform);
    // Only the area reported as drawn is invalidated, so a draw that reached no pixels causes no
    // update.
    if (!changed.isEmpty()) core.invalidateRect(changed, true);
}

void pixelDissolve(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core,
                   const SourceTriple& triple) {
    const int32_t seed = player.atomToInt(call.args[3]);
    // A negative pixel count becomes 0. Without a fill argument the colour is 0, which
    // storedColour leaves fully clear in a transparent bitmap and turns into opaque black,
    // 0xFF000000, in an opaque one. Whatever number the core returns becomes the result.
    const int32_t count = std::max(player.atomToInt(call.args[4]), 0);
    const uint32_t fill = storedColour(core, unsignedArgument(player, call, 5, 0));
    setResult(call, core.pixelDissolve(*triple.source, triple.rect, triple.point, seed, count, fill));
}

void floodFill(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    setResult(call, 0);
    const uint32_t colour = premultipliedInTransparent(core, uint32_t(player.atomToInt(call.args[2])));
    SRECT changed;
    changed.setEmpty();
    const bool filled =
        BitmapDataCore::floodFill(core.writableCanvas(), nullptr, player.atomToInt(call.args[0]),
                                  player.atomToInt(call.args[1]), colour, changed);
    // The fill can succeed without giving a usable area, so both the empty mark and crossed or
    // touching edges are tested. The answer becomes 1 only when there is an area to invalidate;
    // otherwise the 0 set at the start stays.
    if (!filled || changed.isEmpty() || changed.xmin >= changed.xmax || changed.ymin >= changed.ymax) return;
    core.invalidateRect(changed, true);
    setResult(call, 1);
}

void getColorBoundsRect(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    const uint32_t mask = uint32_t(player.atomToInt(call.args[0]));
    const uint32_t colour = premultipliedInTransparent(core, uint32_t(player.atomToInt(call.args[1])));
    SRECT bounds;
    // When the core finds no bounds the result is left at -1, so a script gets a number and not an
    // empty rectangle. Otherwise edges become sizes: xmin 2 and xmax 5 give x 2 and width 3. The
    // subtraction is done in double, so it cannot overflow an int.
    if (!core.colorBounds(mask, colour, booleanArgument(player, call, 2, true), bounds)) return;
    buildRectangleObject(call, bounds.xmin, bounds.ymin, double(bounds.xmax) - bounds.xmin,
                         double(bounds.ymax) - bounds.ymin);
}

// The octave offsets: one object with own x and y moves every octave; otherwise an
// array gives octave i the x and y of its element i when that is an object.
void readNoiseOffsets(CorePlayer& player, ScriptAtom value, BitmapDataCore::PerlinNoiseOptions& options) {
    ScriptObject* offsets = objectOf(value);
    if (!offsets) return;
    // Only members the object itself holds are looked up, not inherited ones. A missing coordinate
    // leaves the output as it was, so an element with just an x keeps the y offset at 0.
    auto coordinate = [&](ScriptObject* point, const char* name, double& out) {
        if (ScriptMember* member = point->findOwnMemberByName(name))
            out = player.atomToDoubleStrict(member->value.get(), 0);
    };
    if (offsets->findOwnMemberByName("x") && offsets->findOwnMemberByName("y")) {
        double x = 0, y = 0;
        coordinate(offsets, "x", x);
        coordinate(offsets, "y", y);
        std::fill(options.offsetsX.begin(), options.offsetsX.end(), x);
        std::fill(options.offsetsY.begin(), options.offsetsY.end(), y);
        return;
    }
    // Elements beyond the octave count are ignored, which also keeps the index within the vectors.
    // With 3 octaves and an array of 5, elements 0 to 2 are used; with an array of 2, the third
    // octave keeps offset 0.
    const int32_t count = std::min(offsets->getLength(), options.octaves);
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        if (!offsets->getElementAt(i, element)) continue;
        if (ScriptObject* point = objectOf(element)) {
            coordinate(point, "x", options.offsetsX[size_t(i)]);
            coordinate(point, "y", options.offsetsY[size_t(i)]);
        }
    }
}

void perlinNoise(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    BitmapDataCore::PerlinNoiseOptions options;
    options.baseX = player.atomToNumber(call.args[0], 0);
    options.baseY = player.atomToNumber(call.args[1], 0);
    // The limit of 30 also bounds the size of the two offset vectors. They get one entry more than
    // there are octaves, so they are never empty even when the script asks for 0 octaves. This
    // must be set before the vectors are sized and before readNoiseOffsets, which relies on both.
    options.octaves = clampedInt(player, call.args[2], 0, 30);
    options.seed = player.atomToInt(call.args[3]);
    options.stitch = player.atomToBoolean(call.args[4]);
    options.fractalNoise = player.atomToBoolean(call.args[5]);
    options.channelOptions = unsignedArgument(player, call, 6, 7);
    options.grayScale = booleanArgument(player, call, 7, false);
    options.offsetsX.assign(size_t(options.octaves) + 1, 0);
    options.offsetsY.assign(size_t(options.octaves) + 1, 0);
    if (call.argc >= 9) readNoiseOffsets(player, call.args[8], options);
    core.perlinNoise(wholeBitmap(core), options);
    core.invalidateRect(wholeBitmap(core), true);
    setResult(call, 0);
}

void colorTransform(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    SRECT area, inside;
    double values[8];
    // Both arguments are validated before any pixel changes, the rectangle first. Success writes
    // no result, so the handler's -1 remains, and a rectangle outside the bitmap ends the same way
    // without calling the core.
    if (!readRectXYWH(player, call.args[0], area)) {
        setResult(call, kNoSource);
        return;
    }
    if (!readColorTransformObject(call.args[1], values)) {
        setResult(call, kInvalidSource);
        return;
    }
    Zunder::ColorTransform transform;
    colorTransformFromDoubles(values, transform);
    if (clipToBitmap(core, area, inside)) core.colorTransform(inside, transform);
}

// The second object is read as a rectangle, else as a point, else as a bitmap.
void hitTest(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    SPOINT first;
    if (!readPoint(player, call.args[0], first)) {
        setResult(call, kNoSource);
        return;
    }
    // Thresholds are limited to 0..255, so 300 becomes 255 and -5 becomes 0.
    const uint32_t firstThreshold = uint32_t(clampedInt(player, call.args[1], 0, 255));
    const ScriptAtom second = call.args[2];
    SRECT rect;
    SPOINT point;
    // A bitmap object is kept out of both geometry readings. The rectangle is tried before the
    // point because a rectangle has an x and y as well; in the other order it would be reduced to
    // its corner.
    if (!legacyBitmapCoreOf(second) && readRectXYWH(player, second, rect)) {
        call.result.setBoolean(core.hitTestRect(firstThreshold, first, rect));
        return;
    }
    if (!legacyBitmapCoreOf(second) && readPoint(player, second, point)) {
        call.result.setBoolean(core.hitTestPoint(firstThreshold, first, point));
        return;
    }
    CoreReference other = bitmapDataArgument(call, second, true);
    if (!other || !other->hasCanvas()) {
        setResult(call, kInvalidSource);
        return;
    }
    SPOINT secondPoint;
    // This point is needed only when the second object is a bitmap, so the method's minimum is
    // three arguments and the slot is read through arg() here. Without it the call fails with -4,
    // unlike the copying methods, where an unreadable point becomes the origin. A missing second
    // threshold counts as 1.
    if (!readPoint(player, call.arg(3), secondPoint)) {
        setResult(call, kUnreadableSourceRect);
        return;
    }
    const uint32_t secondThreshold = call.argc >= 5 ? uint32_t(clampedInt(player, call.args[4], 0, 255)) : 1;
    call.result.setBoolean(core.hitTestBitmap(firstThreshold, first, *other, secondThreshold, secondPoint));
}

// A table of 256 words from an array argument of at least one element: its first
// elements as unsigned 32-bit integers, the rest 0. False (no table) for anything else.
bool readPaletteTable(CorePlayer& player, const NativeCallInfo& call, uint32_t index, uint32_t* table) {
    ScriptObject* array = index < call.argc ? objectOf(call.args[index]) : nullptr;
    const int32_t length = array ? array->getLength() : 0;
    if (length < 1) return false;
    // The table is cleared first, so a short array or an element that cannot be fetched leaves 0.
    // An array of three elements fills entries 0 to 2 and zeroes 3 to 255; anything past element
    // 255 is ignored. On a false return the table is untouched and must not be read.
    std::fill(table, table + 256, 0u);
    for (int32_t i = 0; i < std::min(length, 256); ++i) {
        ScriptAtom element;
        if (array->getElementAt(i, element)) table[i] = uint32_t(player.atomToInt(element));
    }
    return true;
}

void paletteMap(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core, const SourceTriple& triple) {
    uint32_t tables[4][256];
    // Each entry points into the local tables or is null when arguments 3 to 6 hold no array for
    // it, so the core can tell a missing table from one full of zeros. The pointers are good only
    // for the duration of this call. No result is set, so the script sees -1.
    const uint32_t* used[4];
    for (uint32_t channel = 0; channel < 4; ++channel)
        used[channel] =
            readPaletteTable(player, call, 3 + channel, tables[channel]) ? tables[channel] : nullptr;
    core.paletteMap(*triple.source, triple.rect, triple.point, used[0], used[1], used[2], used[3]);
}

void merge(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core, const SourceTriple& triple) {
    auto multiplier = [&](uint32_t index) {
        // Multipliers are limited to 0..256, one more step than a byte holds, so 300 becomes 256.
        // Because merge demands six arguments, only the one at index 6 can be absent and take the
        // default of 256.
        return index < call.argc ? uint32_t(clampedInt(player, call.args[index], 0, 256)) : 256u;
    };
    core.merge(*triple.source, triple.rect, triple.point, multiplier(3), multiplier(4), multiplier(5),
               multiplier(6));
}

void noise(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    const int32_t seed = player.atomToInt(call.args[0]);
    const int32_t low = call.argc > 1 ? clampedInt(player, call.args[1], 0, 255) : 0;
    // The lower limit of `high` is the already clamped `low`, so the range never inverts: low 200
    // with high 50 becomes 200 to 200. This is why `low` has to be read first.
    const int32_t high = call.argc > 2 ? clampedInt(player, call.args[2], low, 255) : 255;
    core.noise(wholeBitmap(core), seed, uint32_t(low), uint32_t(high), unsignedArgument(player, call, 3, 7),
               booleanArgument(player, call, 4, false));
    core.invalidateRect(wholeBitmap(core), true);
    setResult(call, 0);
}

// A new object with the __proto__ this one finds, holding a copy of the pixels.
void clone(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    CoreReference copy = copyOfLegacyBitmapCore(player, core);
    // Without a copy the -1 from the handler stays as the answer and no object is created.
    if (!copy || !copy->hasCanvas()) return;
    ScriptObject* self = objectOf(call.thisValue);
    ScriptObject* made = player.createObject(0);
    call.result = made->atom();
    // An instance is copied here, so its own `__proto__` is looked up, where fromLibrary takes the
    // `prototype` of a class. The clone therefore keeps the subclass of the original.
    if (self)
        if (ScriptObject* prototype = objectOf(player.findMemberValue(self, player.interned().proto)))
            made->setMember(player.interned().proto, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    makeBitmapDataObject(made, std::move(copy));
}

void dispose(BitmapDataCore& core) {
    // The invalidation comes first because it needs the width and height of the bitmap while the
    // core still has its pixels. After dispose the handler finds no canvas and answers later calls
    // with -1.
    core.invalidateRect(wholeBitmap(core), true);
    core.dispose();
}

// The source rectangle clipped to the bitmap, grown as the filter grows it; a rectangle
// outside the bitmap gives (0, 0, 0, 0).
void generateFilterRect(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    SRECT area, inside;
    if (!readRectXYWH(player, call.args[0], area)) return;
    // The filter is checked before the clipping, so something that is not a filter gives -2 even
    // with a rectangle outside the bitmap. An unreadable rectangle returns earlier and keeps -1.
    const render::BitmapFilter* filter = legacyFilterOf(call.args[1]);
    if (!filter) {
        setResult(call, kNoSource);
        return;
    }
    if (!clipToBitmap(core, area, inside)) {
        buildRectangleObject(call, 0, 0, 0, 0);
        return;
    }
    SRECT out;
    filter->generateFilterRect(wholeBitmap(core), inside, out, 1, {});
    if (out.isEmpty()) {
        buildRectangleObject(call, 0, 0, 0, 0);
        return;
    }
    buildRectangleObject(call, out.xmin, out.ymin, double(out.xmax) - out.xmin, double(out.ymax) - out.ymin);
}

// The difference bitmap belongs to a host of this bitmap's, so its pixels move into a
// core of its own before a script object holds it.
void compare(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    CoreReference other = bitmapDataArgument(call, call.args[0], true);
    // A missing argument and a disposed bitmap share -2 here, while the copying methods tell them
    // apart as -2 and -3. Width is compared before height, so bitmaps that differ in both report
    // -3.
    if (!other || !other->hasCanvas()) {
        setResult(call, kNoSource);
        return;
    }
    if (other->getWidth() != core.getWidth()) {
        setResult(call, kInvalidSource);
        return;
    }
    if (other->getHeight() != core.getHeight()) {
        setResult(call, kUnreadableSourceRect);
        return;
    }
    std::unique_ptr<BitmapDataCore> difference = BitmapDataCore::compare(core, *other);
    // No difference bitmap means there is nothing to show, and the answer is the number 0 instead
    // of an object. If copying the difference fails, the result stays -1.
    if (!difference) {
        setResult(call, 0);
        return;
    }
    CoreReference held = copyOfLegacyBitmapCore(player, *difference);
    if (held) buildBitmapDataObject(call, std::move(held));
}

// The methods that read a source bitmap, rectangle and point first.
bool readsSourceTriple(uint64_t index) {
    // A method listed here is dispatched by runSourceMethod alone, so it needs a case there; one
    // placed only in the switch of runMethod would never be reached.
    switch (index) {
        case kCopyPixels:
        case kApplyFilter:
        case kThreshold:
        case kPixelDissolve:
        case kPaletteMap:
        case kMerge:
        case kCopyChannel:
            return true;
        default:
            return false;
    }
}

void runSourceMethod(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    SourceTriple triple;
    // Any nonzero code ends the call before a method runs, so the seven methods may dereference
    // triple.source without a test.
    if (const int32_t code = readBitmapOperationArguments(call, triple)) {
        setResult(call, code);
        return;
    }
    switch (call.nativeData) {
        case kCopyPixels:
            copyPixels(call, player, core, triple);
            break;
        case kApplyFilter:
            applyFilter(call, player, core, triple);
            break;
        case kThreshold:
            threshold(call, player, core, triple);
            break;
        case kPixelDissolve:
            pixelDissolve(call, player, core, triple);
            break;
        case kPaletteMap:
            paletteMap(call, player, core, triple);
            break;
        case kMerge:
            merge(call, player, core, triple);
            break;
        case kCopyChannel:
            // The minimum of five arguments guarantees slots 3 and 4. Nothing is stored as a
            // result, so copyChannel answers -1 after a successful copy too.
            core.copyChannel(*triple.source, triple.rect, triple.point,
                             uint32_t(player.atomToInt(call.args[3])),
                             uint32_t(player.atomToInt(call.args[4])));
            break;
        default:
            break;
    }
}

void runMethod(NativeCallInfo& call, CorePlayer& player, BitmapDataCore& core) {
    const uint64_t index = call.nativeData;
    if (readsSourceTriple(index)) {
        runSourceMethod(call, player, core);
        return;
    }
    switch (index) {
        case kGetPixel:
            // Masking off the alpha byte keeps this answer between 0 and 0xFFFFFF. The 32-bit
            // variant below keeps alpha and is stored as a signed integer, so opaque red,
            // 0xFFFF0000, reaches the script as -65536.
            setResult(call, int32_t(core.getPixel32(player.atomToInt(call.args[0]),
                                                    player.atomToInt(call.args[1])) &
                                    0xFFFFFF));
            break;
        case kGetPixel32:
            setResult(call, int32_t(core.getPixel32(player.atomToInt(call.args[0]),
                                                    player.atomToInt(call.args[1]))));
            break;
        case kSetPixel:
        case kSetPixel32: {
            const int32_t x = player.atomToInt(call.args[0]), y = player.atomToInt(call.args[1]);
            const uint32_t colour = uint32_t(player.atomToInt(call.args[2]));
            if (index == kSetPixel)
                core.setPixel(x, y, colour);
            else
                core.setPixel32(x, y, colour);
            setResult(call, 0);
            break;
        }
        case kFillRect:
            fillRect(call, player, core);
            break;
        case kScroll:
            core.scroll(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]));
            // Scrolling can move pixels anywhere in the bitmap, so the whole area is invalidated
            // and not just a strip.
            core.invalidateRect(wholeBitmap(core), true);
            setResult(call, 0);
            break;
        case kDraw:
            draw(call, player, core);
            break;
        case kFloodFill:
            floodFill(call, player, core);
            break;
        case kGetColorBoundsRect:
            getColorBoundsRect(call, player, core);
            break;
        case kPerlinNoise:
            perlinNoise(call, player, core);
            break;
        case kColorTransform:
            colorTransform(call, player, core);
            break;
        case kHitTest:
            hitTest(call, player, core);
            break;
        case kNoise:
            noise(call, player, core);
            break;
        case kClone:
            clone(call, player, core);
            break;
        case kDispose:
            dispose(core);
            break;
        case kGenerateFilterRect:
            generateFilterRect(call, player, core);
            break;
        case kCompare:
            compare(call, player, core);
            break;
        case kGetWidth:
            setResult(call, core.getWidth());
            break;
        case kGetHeight:
            setResult(call, core.getHeight());
            break;
        case kGetRectangle:
            buildRectangleObject(call, 0, 0, core.getWidth(), core.getHeight());
            break;
        case kGetTransparent:
            call.result.setBoolean(core.isTransparent());
            break;
        default:
            break;
    }
}

}  // namespace

void bitmapDataNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player) return;
    // The token is taken before any argument is converted, because script run by a conversion can
    // remove the movie. It outlives that removal and shows it by a null timeline, so the check
    // does not have to go through call.movie. A call without a movie is never treated as gone.
    std::shared_ptr<coreplayer::LivenessToken> token = call.movie ? call.movie->getLivenessToken() : nullptr;
    auto movieGone = [&] { return token && !token->timeline; };
    // Conversion comes before everything else, so valueOf of an argument runs even when `this`
    // turns out to be disposed or not a bitmap. The second check catches a movie removed by the
    // last conversions.
    if (!coerceArguments(call, movieGone) || movieGone()) return;
    token.reset();

    const uint64_t index = call.nativeData;
    if (index == kConstruct) {
        construct(call, *player);
        return;
    }
    if (index == kFromLibrary) {
        fromLibrary(call, *player);
        return;
    }
    // This default has to be stored before the checks and the method, since many paths below rely
    // on it by simply returning. The argument count is tested before the bitmap is fetched, so a
    // short call never makes the core take its own pixels.
    setResult(call, kNoBitmap);
    if (call.argc < minimumArguments(index)) return;
    // The reference is held until the method has returned, so the core stays alive even if the
    // script object lets go of it in the meantime.
    const CoreReference core = bitmapDataArgument(call, call.thisValue, takesOwnPixels(index));
    if (!core || !core->hasCanvas()) return;
    runMethod(call, *player, *core);
}

}  // namespace avm1
