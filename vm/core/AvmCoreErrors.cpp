// Error messages of the core: the numbered text, the language of the table and the
// filling of a template with the arguments of an error.

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

String* AvmCore::numberedErrorMessage(int32_t errorId, String* text) {
    String* message = concatStrings(newConstantStringLatin1("Error #"), internInt(errorId));
    if (!text) return message;
    return concatStrings(concatStrings(message, newConstantStringLatin1(": ")), text);
}

String* AvmCore::getErrorMessage(int32_t errorId) {
    if (!debugger) return numberedErrorMessage(errorId, nullptr);
    int32_t language = determineLanguage();
    // A host may decide on a language the VM's own table does not carry.
    if (language < 0 || language >= ErrorMessageTable::kLanguageCount) language = 0;
    String* text = findErrorText(errorId, ErrorMessageTable::entries(), ErrorMessageTable::kMessageCount,
                                 ErrorMessageTable::textsOf(language));
    return numberedErrorMessage(errorId, text);
}

int32_t AvmCore::determineLanguage() {
    if (languageIndex < 0) languageIndex = 0;
    return languageIndex;
}

String* AvmCore::findErrorText(int32_t errorId, const ErrorTextEntry* entries, int32_t count,
                               const char* const* texts) {
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int32_t id = entries[middle].id;
        if (id == errorId) return newStringUTF8FromCString(texts[entries[middle].textIndex]);
        if (id < errorId)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

String* AvmCore::formatErrorMessageV(int32_t errorId, String* a1, String* a2, String* a3) {
    String* pattern = getErrorMessage(errorId);
    if (!pattern) return emptyString;
    Utf8StringHolder patternText(pattern);
    StringBuffer buffer(this);
    buffer.format(patternText.data, a1, a2, a3);
    return newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

String* AvmCore::atomToErrorString(Atom atom) {
    StringBuffer buffer(this);
    buffer.writeAtom(atom);
    return newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

}  // namespace Quenvar
