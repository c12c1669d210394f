/*
 * Builds the lookup arrays at compile time from the rows of ErrorMessageTable.inc; the accessors
 * only hand out pointers to that constant data.
 */
#include "vm/core/ErrorMessageTable.h"

#include <cstddef>
#include <iterator>

namespace Quenvar {

namespace {

constexpr ErrorTextRow kRows[] = {
#define VM_ERROR_MESSAGE(id, name, text) {id, text},
#include "vm/core/ErrorMessageTable.inc"
#undef VM_ERROR_MESSAGE
};

static_assert(std::size(kRows) == ErrorMessageTable::kMessageCount);
static_assert(idsStrictlyIncrease(kRows), "the binary search needs the ids sorted and distinct");

constexpr auto kEnglish = makeErrorTextTable(kRows);

constexpr ErrorLanguage kLanguages[ErrorMessageTable::kLanguageCount] = {{"en", 0}};

// Indexed by language index, so its order has to follow the indexes in kLanguages; a further
// language needs a row in both.
constexpr const char* const* kTextsByLanguage[ErrorMessageTable::kLanguageCount] = {kEnglish.texts.data()};

}  // namespace

const ErrorTextEntry* ErrorMessageTable::entries() {
    return kEnglish.entries.data();
}
const ErrorLanguage* ErrorMessageTable::languages() {
    return kLanguages;
}
const char* const* ErrorMessageTable::textsOf(int32_t languageIndex) {
    return kTextsByLanguage[languageIndex];
}

}  // namespace Quenvar
