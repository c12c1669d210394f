// The texts of values that error messages name: multinames, types and methods.

#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

namespace {

String* bufferText(AvmCore* core, const StringBuffer& buffer) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

}  // namespace

String* AvmCore::multinameToErrorString(const Multiname* name) {
    if (!name) return this->emptyString;
    StringBuffer buffer(this);
    name->print(buffer, Multiname::kPrintNameOnly);
    return bufferText(this, buffer);
}

// "*" for no type; a class type is "class " and its instances' name; a name in a
// namespace with a URI is qualified by it with a dot.
String* AvmCore::traitsToErrorString(const Traits* type) {
    StringBuffer buffer(this);
    if (!type) {
        buffer.writeChar('*');
        return bufferText(this, buffer);
    }
    if (type->role() == Traits::kClassRole) {
        buffer.writeCString("class ");
        type = type->instanceTraits();
        if (!type) {
            buffer.writeCString("(null)");
            return bufferText(this, buffer);
        }
    }
    if (const Namespace* ns = type->ns(); ns && !ns->getURI()->isEmpty())
        buffer.writeString(ns->getURI()).writeChar('.');
    buffer.writeString(type->name());
    return bufferText(this, buffer);
}

String* AvmCore::methodToErrorString(MethodInfo* method) {
    if (!method) return emptyString;
    StringBuffer buffer(this);
    buffer.writeMethod(method);
    return bufferText(this, buffer);
}

}  // namespace Quenvar
