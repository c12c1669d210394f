#pragma once
// The filter objects of legacy scripts and their Arrays: a legacy filter object has the
// kind byte of its filter class (28 to 36) and holds a native filter of its own as its
// native data, deleted with the object. `FilterList::fromScriptArray` and
// `FilterList::toScriptArray` (render/soft/filters/FilterList.h) are defined here.
//
// An object made for a native filter (a clip's `filters`) is of the script class
// `vantor.filters.<name>` when the global object holds it: its "constructor" is the class
// and its "__proto__" the class's prototype; without the class it is a plain object
// that still holds the filter.

#include "avm1/core/ScriptObject.h"

namespace coreplayer {
class SObject;
}

namespace render {
class BitmapFilter;
}

namespace avm1 {

class ScriptRuntime;

// A new legacy filter object of `filter`'s class holding a clone of it; null when the
// clone cannot be made.
ScriptObject* newLegacyFilterObject(ScriptRuntime& runtime, const render::BitmapFilter& filter);
// `object` takes `filter`'s kind byte and owns the filter.
void adoptLegacyFilter(ScriptObject* object, render::BitmapFilter* filter);
// The native filter a legacy filter object holds; null for every other value.
render::BitmapFilter* legacyFilterOf(ScriptAtom value);

// The `filters` property of a display object's script face: a new Array of filter
// objects (empty without filters), and the object's filters from an Array, whose
// elements that are no filter objects are passed over.
ScriptAtom displayObjectFilters(ScriptRuntime& runtime, const coreplayer::SObject* object);
void setDisplayObjectFilters(ScriptRuntime& runtime, coreplayer::SObject* object, ScriptAtom array);

}  // namespace avm1
