#include "vm/core/ErrorMessageTable.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace Quenvar {

namespace {

struct MessageRow {
    int32_t id;
    const char* text;
};

constexpr MessageRow kRows[] = {
#define VM_ERROR_MESSAGE(id, name, text) {id, text},
#include "vm/core/ErrorMessageTable.inc"
#undef VM_ERROR_MESSAGE
};

static_assert(std::size(kRows) == ErrorMessageTable::kMessageCount);

constexpr bool idsStrictlyIncrease() {
    for (size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].id >= kRows[i].id) return false;
    return true;
}
static_assert(idsStrictlyIncrease(), "the binary search needs the ids sorted and distinct");

constexpr auto kEnglishTexts = [] {
    std::array<const char*, std::size(kRows)> texts{};
    for (size_t i = 0; i < std::size(kRows); ++i) texts[i] = kRows[i].text;
    return texts;
}();

constexpr auto kEntries = [] {
    std::array<ErrorTextEntry, std::size(kRows)> entries{};
    for (size_t i = 0; i < std::size(kRows); ++i) entries[i] = {kRows[i].id, int32_t(i)};
    return entries;
}();

constexpr ErrorLanguage kLanguages[ErrorMessageTable::kLanguageCount] = {{"en", 0}};

constexpr const char* const* kTextsByLanguage[ErrorMessageTable::kLanguageCount] = {kEnglishTexts.data()};

}  // namespace

const ErrorTextEntry* ErrorMessageTable::entries() {
    return kEntries.data();
}
const ErrorLanguage* ErrorMessageTable::languages() {
    return kLanguages;
}
const char* const* ErrorMessageTable::textsOf(int32_t languageIndex) {
    return kTextsByLanguage[languageIndex];
}

}  // namespace Quenvar
