#pragma once
// Helpers the clip and drawing natives share: script objects of the geometry classes
// (and Dates) built from engine records through their constructors, the matrix argument of the
// drawing natives, the scale-9 grid setter, and the routine that attaches a library
// symbol or an empty clip to a clip.
//
// A builder finds its class by its dotted path from the global object; a movie that
// removed the class gets undefined from every native that builds one.

#include <cstdint>
#include <memory>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/legacy/ScriptAtom.h"

namespace coreplayer {
struct SObject;
class ScriptThread;
}  // namespace coreplayer

namespace render {
class BitmapDataCore;
}

namespace avm1 {

class ScriptObject;
class ScriptRuntime;
struct NativeCallInfo;

// The object a dotted class path names from the global object, or null; each step is
// a member along the prototype chain and must hold an object.
ScriptObject* classAtPath(ScriptRuntime& player, const char* const* steps, int count);

// The call's result becomes a new `vantor.geom.Rectangle` of those pixel values.
void buildRectangleObject(NativeCallInfo& call, double x, double y, double width, double height);
// The call's result becomes a new Date of that time (milliseconds since 1970, taken as
// it is: no clipping, fractions kept).
void buildDateObject(NativeCallInfo& call, double milliseconds);
// The call's result becomes a new `vantor.geom.Point` of those pixel values.
void buildPointObject(NativeCallInfo& call, double x, double y);
// A new `vantor.geom.Matrix` of the terms, tx and ty in pixels.
void buildMatrixObject(NativeCallInfo& call, const Zunder::MATRIX& matrix);
// A new `vantor.geom.ColorTransform`: the multipliers of red, green, blue and alpha as
// fractions of 256, then their offsets.
void buildColorTransformObject(NativeCallInfo& call, const Zunder::ColorTransform& transform);
// The call's result becomes a new object of the class `vantor.display.BitmapData` holding
// `core`, with that class as its "constructor" and its prototype as "__proto__"; it stays
// undefined when the class is missing.
void buildBitmapDataObject(NativeCallInfo& call, std::shared_ptr<render::BitmapDataCore> core);

// When `value` reads as a matrix object, `out` takes its terms in the player's matrix
// form (float for SWF 8 and later, else 16.16 fixed) and the answer is true; `out` is
// untouched otherwise.
bool readMatrixArgument(ScriptRuntime& player, ScriptAtom value, Zunder::MATRIX& out);

// A script change of a display object's transform or surface: the object is redrawn
// and, from SWF 9, kept under script control.
void markDisplayScriptChange(coreplayer::SObject* object);

// The result becomes a Rectangle of the object's scale-9 grid in whole pixels (truncated
// toward zero); it stays undefined without a grid.
void storeScale9Grid(NativeCallInfo& call, coreplayer::SObject* object);
// Sets the object's scale-9 grid from the call's one rectangle-like argument (pixels),
// or clears it; the call's result is the display list's answer for the grid.
void setScale9GridFromArguments(coreplayer::SObject* object, NativeCallInfo& call);

// Places a new clip on `target`: mode kAttachSymbol a library symbol (name, instance
// name, depth, init object), mode kCreateEmptyClip an empty clip (instance name,
// depth). The call's result becomes a movie-clip value of the new clip.
enum AttachMode { kCreateEmptyClip = 0, kAttachSymbol = 1 };
void attachLibraryClip(NativeCallInfo& call, AttachMode mode, coreplayer::ScriptThread* target);

// The members of a new clip's init object go to the clip: a name of a clip property
// ("_x", "_alpha" ...) sets that property, any other becomes a member of its script
// object. Nothing for a missing or inaccessible init object.
void applyInitProperties(coreplayer::SObject* clip, ScriptObject* initObject);

// The internal depth (script depth plus this) of children placed by the natives, and
// the first internal depth the natives never touch.
constexpr int32_t kScriptDepthOffset = 16384;
constexpr int32_t kFirstReservedDepth = 2130706429;

}  // namespace avm1
