#include "api/net/file/FileFilterObject.h"

#include "vm/core/AvmCore.h"

namespace Quenvar {

bool FileFilterObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_description);
    gc->traceObjectPointer(m_extension);
    gc->traceObjectPointer(m_macType);
    return ScriptObject::gcTrace(gc, cursor);
}

String* FileFilterObject::orEmpty(String* text) {
    return text ? text : core()->emptyString;
}

String* FileFilterObject::get_description() {
    return orEmpty(m_description.get());
}

String* FileFilterObject::get_extension() {
    return orEmpty(m_extension.get());
}

String* FileFilterObject::get_macType() {
    return orEmpty(m_macType.get());
}

}  // namespace Quenvar
