/*
 * Moves values between script calls and native code: it converts arguments, unpacks geometry and
 * colours into native structures, resolves clips and bitmaps, and stores a numeric result. The
 * readers look up own members by name and report failure through a false or null return. The copy
 * functions instead replace the caller's slot with a fresh object holding converted own members,
 * which the readers can then take by the same names. Clip lookups share one path: text is resolved
 * from the calling movie's root, while a movie clip value goes through its timeline to the root
 * object. No state is kept here between calls.
 */
#include "avm1/natives/NativeArguments.h"

#include <cmath>
#include <cstring>
#include <string>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

// The order matters: SafeToRect fills its fields array by these indices, so index 2 must stay the
// width and index 3 the height. The copy functions pass the table sizes as literal counts, which
// must change along with the tables.
const char* const kRectangleNames[4] = {"x", "y", "width", "height"};
const char* const kPointNames[2] = {"x", "y"};
const char* const kMatrixNames[6] = {"a", "b", "c", "d", "tx", "ty"};

// Converts the argument in place, so later reads of args[i] see the converted value. An index at
// or past argc does nothing, which lets a caller name an optional argument without checking for it
// first.
void argumentToStringRep(NativeCallInfo& call, uint32_t i) {
    if (i < call.argc) call.player->convertObjectToStringRep(call.args[i]);
}

void argumentToNumber(NativeCallInfo& call, uint32_t i) {
    if (i < call.argc) call.player->convertObjectToNumber(call.args[i]);
}

namespace {

// The own member of that name, or null; null too for a value that is no object.
ScriptMember* ownMember(ScriptAtom value, const char* name) {
    ScriptObject* object = objectOf(value);
    return object ? object->findOwnMemberByName(name) : nullptr;
}

// Returns false, with out untouched, only when the own member is absent. A member that is present
// but not numeric still counts as found and goes through atomToNumber.
bool readNumber(ScriptRuntime& player, ScriptAtom value, const char* name, double& out) {
    ScriptMember* member = ownMember(value, name);
    if (!member) return false;
    out = player.atomToNumber(member->value.get(), 0);
    return true;
}

// Truncated toward zero into 32 bits, saturating; NaN gives 0.
int32_t truncated(double value) {
    return toInt32Saturating(value);
}

// Scaling comes before truncation so that fractions of a pixel survive: at 20 twips to the pixel,
// 1.5 pixels gives 30, whereas truncating first would give 20.
int32_t pixelsToTwipsTruncated(double pixels) {
    return truncated(coreplayer::pixelsToTwips(pixels));
}

// Adds as unsigned because signed overflow is undefined in C++. The sum wraps instead: 2147483647
// + 1 gives -2147483648.
int32_t wrappedSum(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

}  // namespace

// Members are read and stored one at a time, so a false return can leave out partly written: with
// no width, xmin and ymin are already replaced. Callers must not use out after a failure.
bool readRectXYWH(ScriptRuntime& player, ScriptAtom value, Zunder::SRECT& out) {
    double x, y, width, height;
    if (!readNumber(player, value, "x", x)) return false;
    out.xmin = truncated(x);
    if (!readNumber(player, value, "y", y)) return false;
    out.ymin = truncated(y);
    if (!readNumber(player, value, "width", width)) return false;
    // The width is added to the already truncated left edge as a double, and the sum is truncated
    // once, saturating at the 32-bit limits. With x = -1 and width = 0.5 the sum -0.5 gives xmax
    // 0, while SafeToRect truncates the width first and gives -1.
    out.xmax = truncated(out.xmin + width);
    if (!readNumber(player, value, "height", height)) return false;
    out.ymax = truncated(out.ymin + height);
    return true;
}

// The stricter counterpart of readRectXYWH: it writes out only after all four members have been
// accepted, so a failure leaves the caller's rectangle as it was.
bool SafeToRect(ScriptRuntime& player, ScriptAtom value, Zunder::SRECT& out) {
    int32_t fields[4];
    for (int i = 0; i < 4; ++i) {
        ScriptMember* member = ownMember(value, kRectangleNames[i]);
        if (!member) return false;
        const ScriptAtom field = member->value.get();
        // Object values are refused before atomToNumber is reached, so reading a rectangle here
        // does not depend on an object's own conversion to a number.
        if (field.kind() == kObjectKind) {
            player.logWarning("SafeToRect(): '%s' must be numeric. Object.valueOf() is not supported.\n",
                              kRectangleNames[i]);
            return false;
        }
        fields[i] = truncated(player.atomToNumber(field, 0));
    }
    out.xmin = fields[0];
    out.ymin = fields[1];
    // Edges come from two integers that are already truncated, and an overflowing sum wraps around
    // rather than saturating.
    out.xmax = wrappedSum(fields[0], fields[2]);
    out.ymax = wrappedSum(fields[1], fields[3]);
    return true;
}

bool readPoint(ScriptRuntime& player, ScriptAtom value, Zunder::SPOINT& out) {
    double x, y;
    if (!readNumber(player, value, "x", x)) return false;
    out.x = truncated(x);
    if (!readNumber(player, value, "y", y)) return false;
    out.y = truncated(y);
    return true;
}

// Starts from identity and overwrites term by term, stopping at the first missing member. On a
// false return the earlier terms are the script's and the rest are still identity. The translation
// is taken in pixels and stored in twips, while a to d are passed on unscaled.
bool readMatrix(ScriptRuntime& player, ScriptAtom value, Zunder::MATRIX& out) {
    auto* core = dynamic_cast<coreplayer::CorePlayer*>(&player);
    out.setIdentity(core);
    double term;
    if (!readNumber(player, value, "a", term)) return false;
    out.setA(term);
    if (!readNumber(player, value, "b", term)) return false;
    out.setB(term);
    if (!readNumber(player, value, "c", term)) return false;
    out.setC(term);
    if (!readNumber(player, value, "d", term)) return false;
    out.setD(term);
    if (!readNumber(player, value, "tx", term)) return false;
    out.tx = pixelsToTwipsTruncated(term);
    if (!readNumber(player, value, "ty", term)) return false;
    out.ty = pixelsToTwipsTruncated(term);
    return true;
}

// Expects values as multiplier and offset pairs in the order red, green, blue, alpha, so alpha's
// multiplier is values[6] and its offset values[7].
void colorTransformFromDoubles(const double values[8], Zunder::ColorTransform& out) {
    using Channel = Zunder::ColorTransform::Channel;
    constexpr Channel kOrder[4] = {Zunder::ColorTransform::kRed, Zunder::ColorTransform::kGreen,
                                   Zunder::ColorTransform::kBlue, Zunder::ColorTransform::kAlpha};
    for (int i = 0; i < 4; ++i) {
        // Multipliers are stored in units of 1/256: 1.0 becomes 256 and 0.5 becomes 128. Offsets
        // are stored unscaled, and both lose their fraction toward zero.
        out.pairs[kOrder[i]].multiplier = int16_t(truncated(values[2 * i] * 256.0));
        out.pairs[kOrder[i]].offset = int16_t(truncated(values[2 * i + 1]));
    }
    out.updateFlags();
}

// Takes the eight doubles straight from the object's native data, without looking at script
// members or converting anything. The kind check must come first because it is what justifies
// treating that data as doubles. On false, out is untouched.
bool readColorTransformObject(ScriptAtom value, double out[8]) {
    ScriptObject* object = objectOf(value);
    if (!object || object->kind != kColorTransformObjectKind || !object->nativeData()) return false;
    std::memcpy(out, reinterpret_cast<const double*>(object->nativeData()), 8 * sizeof(double));
    return true;
}

// Replaces slot with a new object holding only the named own members, converted to numbers. A
// missing name is skipped rather than defaulted, so a reader such as readPoint still fails on the
// copy. If slot yields no object it stays unchanged.
void copyNamedNumbers(ScriptRuntime& player, ScriptAtom& slot, const char* const* names, int count) {
    ScriptObject* source = player.atomToObject(slot);
    if (!source) return;
    ScriptObject* copy = player.createArray(0);
    // From here slot refers to the copy, so the members must be read through source, which was
    // fetched beforehand.
    slot = copy->atom();
    for (int i = 0; i < count; ++i) {
        ScriptMember* member = source->findOwnMemberByName(names[i]);
        if (!member) continue;
        ScriptAtom number;
        number.setNumber(player.collector(), player.atomToNumber(member->value.get(), 0));
        copy->setMember(player.nameOf(names[i]), number, 0);
    }
}

void copyRectNumbers(ScriptRuntime& player, ScriptAtom& slot) {
    copyNamedNumbers(player, slot, kRectangleNames, 4);
}

void copyPointNumbers(ScriptRuntime& player, ScriptAtom& slot) {
    copyNamedNumbers(player, slot, kPointNames, 2);
}

void copyMatrixNumbers(ScriptRuntime& player, ScriptAtom& slot) {
    copyNamedNumbers(player, slot, kMatrixNames, 6);
}

// A count of -1 means the source's own length, and other negative counts give an empty array.
// Returns the number of elements copied, or -1 with slot unchanged when slot yields no object.
int32_t copyNumberArray(ScriptRuntime& player, ScriptAtom& slot, int32_t count) {
    ScriptObject* source = player.atomToObject(slot);
    if (!source) return -1;
    if (count == -1) count = source->getLength();
    if (count < 0) count = 0;
    ScriptObject* copy = player.createArray(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // Reset on each pass so that an index for which getElementAt stores nothing is converted
        // from undefined, not from the previous element.
        ScriptAtom element = ScriptAtom::undefined();
        source->getElementAt(i, element);
        player.convertObjectToNumber(element);
        copy->appendElement(element, 0);
    }
    slot = copy->atom();
    return count;
}

// Here 0 means the whole source, so this entry point cannot be used to ask for an empty copy of a
// non-empty array.
void copyNumberArrayOfLength(ScriptRuntime& player, ScriptAtom& slot, int32_t count) {
    copyNumberArray(player, slot, count == 0 ? -1 : count);
}

// Rebuilds the list with new records holding just the recognised members, turned into strings. A
// slot that holds no object is left alone.
void copyFileFilterList(ScriptRuntime& player, ScriptAtom& slot) {
    ScriptObject* source = objectOf(slot);
    if (!source) return;
    ScriptObject* list = player.createObject(0);
    const int32_t length = source->getLength();
    auto textOf = [&](ScriptMember* member) {
        ScriptAtom text;
        text.setStringRep(player.atomToStringRep(member->value.get()));
        return text;
    };
    for (int32_t i = 0; i < length; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        source->getElementAt(i, element);
        ScriptObject* filter = objectOf(element);
        if (!filter) {
            // Elements that are not objects pass through unconverted, which keeps the later
            // entries at their original positions.
            list->appendElement(element, 0);
            continue;
        }
        ScriptObject* record = player.createObject(0);
        list->appendElement(record->atom(), 0);
        ScriptMember* description = filter->findOwnMemberByName("description");
        ScriptMember* extension = filter->findOwnMemberByName("extension");
        // These two are copied only as a pair: a filter with a description but no extension yields
        // a record with neither. The macType member is independent of both, so a record can also
        // end up empty.
        if (description && extension) {
            record->setMember(player.nameOf("description"), textOf(description), 0);
            record->setMember(player.nameOf("extension"), textOf(extension), 0);
        }
        if (ScriptMember* macType = filter->findOwnMemberByName("macType"))
            record->setMember(player.nameOf("macType"), textOf(macType), 0);
    }
    slot = list->atom();
}

coreplayer::ScriptThread* timelineOfValue(ScriptRuntime& player, ScriptAtom value) {
    return value.getSObject(player);
}

// Leaves slot holding either a movie clip value or null. A number names a level, so 2 is looked up
// as "_level2", and text is used as a path. Other kinds, and empty text, leave path empty and give
// null without a lookup.
void levelOrPathToClip(coreplayer::CorePlayer& player, coreplayer::ScriptThread* movie, ScriptAtom& slot) {
    const ScriptAtom value = slot.unboxed();
    // The kind is tested on the unboxed value, but slot itself is not rewritten when that value is
    // already a clip.
    if (value.kind() == kMovieClipKind) return;
    std::string path;
    switch (value.kind()) {
        case kIntegerKind:
        case kNumberKind:
            path = "_level" + std::to_string(player.atomToInt(value));
            break;
        case kStringKind:
        case kNameKind:
            if (char* text = value.newCStringCopy()) {
                path = text;
                // newCStringCopy hands over a buffer that must be released here; path has already
                // taken its own copy of the text.
                Zunder::systemFree(text);
            }
            break;
        default:
            break;
    }
    coreplayer::SObject* root = movie && movie->movie ? movie->movie->rootObject.get() : nullptr;
    coreplayer::SObject* found =
        path.empty() ? nullptr : player.findTargetClipChecked(root, path.c_str(), nullptr);
    slot = found ? player.movieClipValueOf(found) : ScriptAtom::null();
    if (slot.isUndefined()) slot = ScriptAtom::null();
}

namespace {

// The clip a string or name value names from the calling movie, checked; null for any
// other value.
coreplayer::SObject* clipOfPath(NativeCallInfo& call, ScriptAtom value) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    const int kind = value.kind();
    if (!player || (kind != kStringKind && kind != kNameKind)) return nullptr;
    char* text = value.newCStringCopy();
    if (!text) return nullptr;
    coreplayer::SObject* base = call.movie ? call.movie->rootObject.get() : nullptr;
    coreplayer::SObject* found = player->findTargetClipChecked(base, text, nullptr);
    // The lookup is the last use of the text, so the buffer is released whether or not a clip was
    // found.
    Zunder::systemFree(text);
    return found;
}

}  // namespace

// Narrower than levelOrPathToClip: only string and name values are resolved, and every other kind,
// numbers included, stays in slot as it is. Text that names no clip becomes null.
void pathToClip(NativeCallInfo& call, ScriptAtom& slot) {
    const int kind = slot.kind();
    if (kind != kStringKind && kind != kNameKind) return;
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    coreplayer::SObject* found = clipOfPath(call, slot);
    slot = found && player ? player->movieClipValueOf(found) : ScriptAtom::null();
    if (slot.isUndefined()) slot = ScriptAtom::null();
}

// Accepts either a path or a movie clip value. Text that resolves to nothing falls through to the
// kind test and gives null there.
coreplayer::SObject* clipArgument(NativeCallInfo& call, ScriptAtom value) {
    if (coreplayer::SObject* found = clipOfPath(call, value)) return found;
    if (value.kind() != kMovieClipKind) return nullptr;
    coreplayer::ScriptThread* timeline = value.getSObject(*call.player);
    return timeline ? timeline->rootObject.get() : nullptr;
}

coreplayer::SCharacter* clipCharacterArgument(NativeCallInfo& call, ScriptAtom value) {
    coreplayer::SObject* clip = clipArgument(call, value);
    return clip ? clip->character : nullptr;
}

// Gives null unless the clip's character is a bitmap. With decode set the result comes from
// decodedBitmap(); otherwise the character's current bitmapCore pointer is returned as it stands.
render::SBitmapCore* bitmapArgument(NativeCallInfo& call, ScriptAtom value, bool decode) {
    if (value.kind() == kObjectKind) return nullptr;
    coreplayer::SCharacter* character = clipCharacterArgument(call, value);
    if (!character || character->type != coreplayer::CharacterType::Bitmap) return nullptr;
    return decode ? character->decodedBitmap() : character->bitmapCore;
}

// Follows the transform object's native handle to the clip's script object, then to its timeline
// and root object. The kind test must precede the static_cast, which does no checking of its own.
// A missing handle, clip object or timeline gives null.
coreplayer::SObject* transformObjectTarget(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    if (!object || object->kind != kTransformObjectKind) return nullptr;
    auto* handle = static_cast<ScriptObjectHandle*>(object->auxiliaryData()->nativeObject.get());
    ScriptObject* clipObject = handle ? handle->getObject(false) : nullptr;
    coreplayer::ScriptThread* timeline = clipObject ? clipObject->getSObject() : nullptr;
    return timeline ? timeline->rootObject : nullptr;
}

void setNumberResult(NativeCallInfo& call, double value) {
    call.result.setNumber(call.player->collector(), value);
}

}  // namespace avm1
