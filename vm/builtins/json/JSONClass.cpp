#include "builtins/json/JSONClass.h"

#include "builtins/json/JSONParser.h"
#include "builtins/json/JSONSerializer.h"
#include "builtins/objects/ArrayObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

JSONClass::JSONClass(VTable* classVTable) : ClassClosure(classVTable) { createVanillaPrototype(); }

bool JSONClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    m_slots.gcTrace(gc);
    return false;
}

Atom JSONClass::parseCore(String* text) {
    JSONParser parser(toplevel(), text);
    return parser.parse();
}

String* JSONClass::stringifySpecializedToString(Atom value, ScriptObject* props, ScriptObject* replacer, String* gap) {
    JSONSerializer serializer(toplevel(), m_slots.private_as3ns, props ? props->asArray() : nullptr, replacer, gap);
    return serializer.serialize(value);
}

}  // namespace Quenvar
