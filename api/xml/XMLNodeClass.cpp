/*
 * Makes XML nodes and escapes text for markup. escapeXML searches for the first character that
 * needs a reference and hands the same string back when there is none. Otherwise appendEscaped
 * writes the whole text into a buffer that becomes a new string.
 */
#include "api/xml/XMLNodeClass.h"

#include <string>

#include "api/xml/XMLNodeObject.h"
#include "base/text/XMLCharacters.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

XMLNodeClass::XMLNodeClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<XMLNodeObject>) {
    createVanillaPrototype();
}

String* XMLNodeClass::escapeXML(String* value) {
    if (!value) return core()->emptyString;
    const int32_t length = value->length();
    int32_t first = 0;
    while (first < length && !Zunder::xmltext::markupReference(value->charAt(first))) ++first;
    if (first == length) return value;
    std::u16string out;
    // A text of 3 units reserves 19. A reference is longer than the character it replaces, so many
    // of them still make the buffer grow.
    out.reserve(size_t(length) + 16);
    appendEscaped(out, value);
    return core()->newStringUTF16(out.data(), int32_t(out.size()));
}

void XMLNodeClass::appendEscaped(std::u16string& out, const String* text) {
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = text->charAt(i);
        if (const char* entity = Zunder::xmltext::markupReference(unit))
            for (; *entity; ++entity) out.push_back(char16_t(*entity));
        else
            out.push_back(unit);
    }
}

}  // namespace Quenvar
