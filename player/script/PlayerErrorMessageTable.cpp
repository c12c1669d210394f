#include "player/script/PlayerErrorMessageTable.h"

#include <iterator>

namespace coreplayer::PlayerErrorMessageTable {

namespace {

constexpr Quenvar::ErrorTextRow kPlayerRows[] = {
#define PLAYER_ERROR_MESSAGE(id, name, text) {id, text},
#include "player/script/PlayerErrorMessageTable.inc"
#undef PLAYER_ERROR_MESSAGE
};
static_assert(Quenvar::idsStrictlyIncrease(kPlayerRows),
              "the binary search needs the ids sorted and distinct");

constexpr auto kPlayerEnglish = Quenvar::makeErrorTextTable(kPlayerRows);
constexpr Quenvar::ErrorLanguage kEnglishLanguage = {"en", 0};

}  // namespace

int32_t messageCount() {
    return int32_t(std::size(kPlayerRows));
}
const Quenvar::ErrorTextEntry* entries() {
    return kPlayerEnglish.entries.data();
}
const char* const* englishTexts() {
    return kPlayerEnglish.texts.data();
}
const Quenvar::ErrorLanguage& firstLanguage() {
    return kEnglishLanguage;
}

}  // namespace coreplayer::PlayerErrorMessageTable
