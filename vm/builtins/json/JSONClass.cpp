#include "vm/builtins/json/JSONClass.h"

#include "vm/builtins/json/JSONParser.h"
#include "vm/builtins/json/JSONSerializer.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

JSONClass::JSONClass(VTable* classVTable) : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool JSONClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    m_slots.gcTrace(gc);
    return false;
}

Atom JSONClass::parseCore(String* text) {
    JSONParser parser(toplevel(), text);
    return parser.parse();
}

String* JSONClass::stringifySpecializedToString(Atom value, ScriptObject* props, ScriptObject* replacer,
                                                String* gap) {
    JSONSerializer serializer(toplevel(), m_slots.private_as3ns, props ? props->asArray() : nullptr, replacer,
                              gap);
    return serializer.serialize(value);
}

}  // namespace Quenvar
