#pragma once
// The VM's table of error messages.
//
// `entries()` is sorted by id with no id twice, so a lookup is a binary search. Entry i
// pairs an id with the index of its text, and every language's text array holds a text
// at every such index. Texts are UTF-8 templates in which "%1", "%2" and "%3" stand for
// the arguments of the error. A language index is valid from 0 to kLanguageCount - 1.

#include <cstdint>

#include "vm/core/ErrorTextTable.h"

namespace Quenvar {

struct ErrorLanguage {
    const char* name;
    int32_t index;
};

class ErrorMessageTable {
public:
    // One per row of ErrorMessageTable.inc.
    static constexpr int32_t kMessageCount = 0
#define VM_ERROR_MESSAGE(id, name, text) +1
#include "vm/core/ErrorMessageTable.inc"
#undef VM_ERROR_MESSAGE
        ;
    static constexpr int32_t kLanguageCount = 1;

    // kMessageCount entries.
    static const ErrorTextEntry* entries();
    // kLanguageCount languages.
    static const ErrorLanguage* languages();
    // The kMessageCount texts of a valid language index.
    static const char* const* textsOf(int32_t languageIndex);
};

}  // namespace Quenvar
