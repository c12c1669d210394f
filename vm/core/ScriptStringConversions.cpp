/*
 * Turns script strings into the engine's 8-bit, UTF-16 and path strings. The 8-bit forms go
 * through UTF-8 text, kept in a holder or, for paths, in a temporary copy from copyStringUtf8. The
 * make functions default-construct a target and pass it to the matching assignString.
 */
#include "vm/core/ScriptStringConversions.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

char* copyStringUtf8(String* string) {
    Utf8StringHolder text(string);
    const size_t length = size_t(text.length);
    // The one byte beyond the text is zeroed by the allocation and never written, which makes it
    // the terminator.
    auto* copy = static_cast<char*>(Zunder::systemAlloc(length + 1, Zunder::kSystemAllocZero));
    if (length) std::memcpy(copy, text.data, length);
    return copy;
}

void assignString(Zunder::VantorString& target, String* string) {
    if (!string || string->isEmpty()) {
        target.assign("", -1);
        return;
    }
    Utf8StringHolder text(string);
    target.assign(text.data, -1);
}

Zunder::VantorString makeVantorString(String* string) {
    Zunder::VantorString result;
    assignString(result, string);
    return result;
}

Zunder::VantorString16 fromScriptString(const Zunder::String16Context& context, String* string) {
    if (!string || string->isEmpty()) return Zunder::VantorString16::makeEmpty(context);
    Utf16StringHolder units(string);
    auto* rep = new (context.gc(), Zunder::StringRep16::kAllocFlags)
        Zunder::StringRep16(units.data, units.length, false);
    return Zunder::VantorString16(rep);
}

void assignString(Zunder::VantorFileString& target, String* string) {
    if (string && string->isEmpty()) {
        target.setEmpty();
        return;
    }
    // A null string arrives here too, since the test above wants a non-null one; its copy is "".
    char* text = copyStringUtf8(string);
    target.assign(text);
    Zunder::systemFree(text);
}

Zunder::VantorFileString makeVantorFileString(String* string) {
    Zunder::VantorFileString result;
    assignString(result, string);
    return result;
}

}  // namespace Quenvar
