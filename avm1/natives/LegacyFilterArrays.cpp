/*
 * Converts between native filter lists and script arrays, cloning each filter on the way so that
 * neither side holds the other's. Reading runs from displayObjectFilters through
 * FilterList::toScriptArray to newLegacyFilterObject, which wraps a clone and links it to its
 * script class. Writing runs from setDisplayObjectFilters through FilterList::fromScriptArray,
 * which finds the native filters with legacyFilterOf. A script that changes a filter object it has
 * read therefore has to assign an array again before the display object sees the change.
 */
#include "avm1/natives/LegacyFilterArrays.h"

#include <strings.h>
#include <cstdint>
#include <string>

#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptRuntime.h"
#include "display/node/SObject.h"
#include "render/soft/filters/FilterList.h"

namespace avm1 {

namespace {

void deleteLegacyFilter(ScriptObject*, uint64_t nativeData) {
    delete reinterpret_cast<render::BitmapFilter*>(static_cast<uintptr_t>(nativeData));
}

// Elements are ordinary members named by their decimal index, so index 3 is the member "3".
ScriptAtom legacyFilterIndexName(ScriptRuntime& runtime, int32_t index) {
    return runtime.nameOf(std::to_string(index).c_str());
}

// The own member of that name holding an object, or null.
ScriptObject* ownObjectMember(ScriptObject* object, const char* name) {
    ScriptMember* member = object ? object->findOwnMemberByName(name) : nullptr;
    return member ? objectOf(member->value.get()) : nullptr;
}

// The class `vantor.filters.<name>` of the filter's class name (without its package,
// compared without case), from the own members of the global object on.
ScriptObject* filterClassOf(ScriptRuntime& runtime, const render::BitmapFilter& filter) {
    static constexpr char kPackage[] = "vantor.filters.";
    const char* name = filter.getClassName();
    // sizeof counts the terminating zero, hence the 1 taken off: 15 characters are skipped, and
    // "vantor.filters.BlurFilter" is looked up as "BlurFilter". A name without the prefix is used
    // whole.
    if (strncasecmp(name, kPackage, sizeof kPackage - 1) == 0) name += sizeof kPackage - 1;
    ScriptObject* filters = ownObjectMember(ownObjectMember(runtime.getGlobalObject(), "vantor"), "filters");
    ScriptMember* member = filters ? filters->findOwnMemberByName(name) : nullptr;
    return member ? objectOf(member->value.get()) : nullptr;
}

}  // namespace

void adoptLegacyFilter(ScriptObject* object, render::BitmapFilter* filter) {
    object->kind = uint8_t(filter->getLegacyObjectKind());
    object->setNativeData(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(filter)));
    object->setNativeFinalizer(deleteLegacyFilter);
}

ScriptObject* newLegacyFilterObject(ScriptRuntime& runtime, const render::BitmapFilter& filter) {
    const int32_t kind = filter.getLegacyObjectKind();
    // Tested before cloning, so this exit has nothing to free. legacyFilterOf would not recognise
    // an object with a kind outside this range.
    if (kind < kFirstFilterObjectKind || kind > kLastFilterObjectKind) return nullptr;
    render::BitmapFilter* own = filter.clone();
    if (!own) return nullptr;
    ScriptObject* object = runtime.createObject(0);
    adoptLegacyFilter(object, own);
    ScriptObject* filterClass = filterClassOf(runtime, filter);
    ScriptMember* prototype = filterClass ? filterClass->findOwnMemberByName("prototype") : nullptr;
    // Both links are set or neither: a class whose prototype is no object leaves the new object
    // plain.
    if (prototype && objectOf(prototype->value.get())) {
        object->setMember(runtime.interned().constructor, filterClass->atom(),
                          kMemberDontEnum | kMemberDontDelete);
        object->setMember(runtime.interned().proto, prototype->value.get(),
                          kMemberDontEnum | kMemberDontDelete);
    }
    return object;
}

render::BitmapFilter* legacyFilterOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    if (!object || object->kind < kFirstFilterObjectKind || object->kind > kLastFilterObjectKind)
        return nullptr;
    const AuxiliaryData* own = object->auxiliaryData();
    if (!own || own->nativeFinalizer != deleteLegacyFilter || !own->nativeData) return nullptr;
    auto* filter = reinterpret_cast<render::BitmapFilter*>(static_cast<uintptr_t>(own->nativeData));
    // The finalizer shows that the word is a filter; the kind must also agree with that filter's
    // own, so callers can rely on the object's kind byte to tell the filter's class.
    return filter->getLegacyObjectKind() == object->kind ? filter : nullptr;
}

ScriptAtom displayObjectFilters(ScriptRuntime& runtime, const coreplayer::SObject* object) {
    const render::FilterList* filters = object->filterList();
    ScriptObject* array = filters ? filters->toScriptArray(runtime) : runtime.createArray(0);
    return array ? array->atom() : ScriptAtom::undefined();
}

void setDisplayObjectFilters(ScriptRuntime& runtime, coreplayer::SObject* object, ScriptAtom array) {
    render::FilterList list;
    // A value that is no object gives an empty list, so assigning undefined leaves the display
    // object without filters.
    list.fromScriptArray(runtime, array);
    object->setFilters(list);
}

}  // namespace avm1

namespace render {

// Elements that are no legacy filter objects are passed over.
void FilterList::fromScriptArray(avm1::ScriptRuntime& runtime, avm1::ScriptAtom array) {
    clear();
    avm1::ScriptObject* elements = avm1::objectOf(array);
    if (!elements) return;
    // Read once, before the loop. Whatever object has a `length` will do, and zero or a negative
    // length adds nothing.
    const int32_t length = runtime.atomToInt(runtime.findMemberValue(elements, runtime.interned().length));
    for (int32_t i = 0; i < length; ++i) {
        const avm1::ScriptAtom element =
            runtime.findMemberValue(elements, avm1::legacyFilterIndexName(runtime, i));
        // The script object keeps and later deletes its own filter, so the list needs a clone. An
        // object listed twice gives two separate entries.
        if (const BitmapFilter* filter = avm1::legacyFilterOf(element))
            if (BitmapFilter* copy = filter->clone()) append(copy);
    }
}

avm1::ScriptObject* FilterList::toScriptArray(avm1::ScriptRuntime& runtime) const {
    avm1::ScriptObject* array = runtime.createArray(uint32_t(count > 0 ? count : 0));
    int32_t length = 0;
    for (const BitmapFilter* filter = head; filter; filter = filter->nextFilter) {
        avm1::ScriptObject* object = avm1::newLegacyFilterObject(runtime, *filter);
        // A skipped filter leaves no gap, because `length` moves only after a store: if the second
        // of three fails, the third gets index 1 and the length becomes 2.
        if (!object) continue;
        array->setMember(avm1::legacyFilterIndexName(runtime, length), object->atom(), 0);
        ++length;
    }
    // The array was created for `count` elements, which is too many when filters were skipped, so
    // the length is set to the number stored.
    array->setMember(runtime.interned().length, avm1::ScriptAtom::fromInt(Zunder::GC::gcOf(array), length),
                     avm1::kWriteIgnoresReadOnly);
    return array;
}

}  // namespace render
