#pragma once
// The filter objects of legacy scripts and their Arrays: a legacy filter object has the
// kind byte of its filter class (28 to 36) and holds a native filter of its own as its
// native data, deleted with the object. `FilterList::fromScriptArray` and
// `FilterList::toScriptArray` (render/soft/filters/FilterList.h) are defined here.
//
// The script classes of these objects are not built: an object made here has no
// prototype, and script code cannot construct one yet.

#include "avm1/core/ScriptObject.h"

namespace render {
class BitmapFilter;
}

namespace avm1 {

class ScriptRuntime;

// A new legacy filter object of `filter`'s class holding a clone of it; null when the
// clone cannot be made.
ScriptObject* newLegacyFilterObject(ScriptRuntime& runtime, const render::BitmapFilter& filter);
// The native filter a legacy filter object holds; null for every other value.
render::BitmapFilter* legacyFilterOf(ScriptAtom value);

}  // namespace avm1
