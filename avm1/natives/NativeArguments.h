#pragma once
// What native handlers read out of their arguments: engine records (rectangles, points,
// matrices, colour transforms) from the own members of script objects, plain-number
// copies of such objects and of arrays, and the clips and bitmaps an argument names.
//
// Record readers answer true when the record was filled. Every member is an own member
// of the object (no prototype is asked), converted with the runtime's number rule; a
// value that is no object, or a missing member, answers false, and the fields written
// before it stay written.
//
// The copies replace an argument slot in place, so that what a handler reads later are
// plain numbers that no `valueOf` can change. The source stays on the native stack for
// the whole copy, which the collector scans, so it cannot die midway.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/legacy/ScriptAtom.h"

namespace coreplayer {
class CorePlayer;
struct SCharacter;
struct SObject;
class ScriptThread;
}  // namespace coreplayer

namespace render {
class SBitmapCore;
}

namespace avm1 {

class ScriptRuntime;
struct NativeCallInfo;

// Argument i, when the call has one, converted in place to a string or a number (an
// object's toString or valueOf runs here, once), so that what the handler reads later
// cannot change under it.
void argumentToStringRep(NativeCallInfo& call, uint32_t i);
void argumentToNumber(NativeCallInfo& call, uint32_t i);

// The member names the record readers and copies use.
extern const char* const kRectangleNames[4];  // "x", "y", "width", "height"
extern const char* const kPointNames[2];      // "x", "y"
extern const char* const kMatrixNames[6];     // "a", "b", "c", "d", "tx", "ty"

// xmin = x, ymin = y, xmax = xmin + width, ymax = ymin + height, each truncated; members
// holding objects convert through their valueOf.
bool readRectXYWH(ScriptRuntime& player, ScriptAtom value, Zunder::SRECT& out);
// The same members truncated to 32-bit integers first, the sums in integer arithmetic.
// A member holding an object refuses the rectangle with a warning naming the member.
bool SafeToRect(ScriptRuntime& player, ScriptAtom value, Zunder::SRECT& out);
bool readPoint(ScriptRuntime& player, ScriptAtom value, Zunder::SPOINT& out);
// The matrix starts as the identity of the player's form; a, b, c, d go through its
// setters, tx and ty are pixels made twips.
bool readMatrix(ScriptRuntime& player, ScriptAtom value, Zunder::MATRIX& out);
// Red, green, blue and alpha as (multiplier, offset) pairs in that order: multipliers
// times 256 and offsets, each truncated and kept in 16 bits; the flags are recomputed.
void colorTransformFromDoubles(const double values[8], Zunder::ColorTransform& out);
// The eight doubles of a ColorTransform object (kind 37) in that same order; false for
// any other value.
bool readColorTransformObject(ScriptAtom value, double out[8]);

// The slot becomes a new empty Array holding, as numbers, those of `names` that the
// source has as own members, when the value converts to an object; else it stays.
void copyNamedNumbers(ScriptRuntime& player, ScriptAtom& slot, const char* const* names, int count);
void copyRectNumbers(ScriptRuntime& player, ScriptAtom& slot);
void copyPointNumbers(ScriptRuntime& player, ScriptAtom& slot);
void copyMatrixNumbers(ScriptRuntime& player, ScriptAtom& slot);
// The slot becomes a new Array of elements 0..count-1 of the value (object elements
// made numbers, missing ones undefined); count -1 takes the source's length. Answers
// the count, or -1 with the slot unchanged when the value gives no object.
int32_t copyNumberArray(ScriptRuntime& player, ScriptAtom& slot, int32_t count);
// The same with 0 standing for the source's length.
void copyNumberArrayOfLength(ScriptRuntime& player, ScriptAtom& slot, int32_t count);
// A list of file-type filters: each element of an object value, in order, into a new
// object: a non-object element as it is, an object element as a record with text
// members "description" and "extension" (only both together) and "macType".
void copyFileFilterList(ScriptRuntime& player, ScriptAtom& slot);

// The slot becomes the clip a level number or a path names from the root clip of
// `movie`'s movie (a clip stays), or null; the access check applies.
void levelOrPathToClip(coreplayer::CorePlayer& player, coreplayer::ScriptThread* movie, ScriptAtom& slot);
// A string or name in the slot becomes the clip it names from the calling movie, or
// null; other values stay.
void pathToClip(NativeCallInfo& call, ScriptAtom& slot);

// The call's result becomes the number `value`.
void setNumberResult(NativeCallInfo& call, double value);
// The display object a path (from the calling movie) or a clip value names; null when
// none does.
coreplayer::SObject* clipArgument(NativeCallInfo& call, ScriptAtom value);
// That display object's character, or null.
coreplayer::SCharacter* clipCharacterArgument(NativeCallInfo& call, ScriptAtom value);
// The bitmap of a clip argument whose character is a bitmap, its pixels made first with
// `decode`; null when nothing qualifies, an object argument included (the pixels of a
// BitmapData object come from `bitmapDataArgument`, LegacyBitmapData.h).
render::SBitmapCore* bitmapArgument(NativeCallInfo& call, ScriptAtom value, bool decode);

// The display object a Transform object (kind 38) views, found again through its
// handle; null for any other value and once the clip is gone.
coreplayer::SObject* transformObjectTarget(ScriptAtom value);

// The clip behind a value: a movie-clip value or an object that represents a clip.
coreplayer::ScriptThread* timelineOfValue(ScriptRuntime& player, ScriptAtom value);

}  // namespace avm1
