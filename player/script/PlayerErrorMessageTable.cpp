#include "player/script/PlayerErrorMessageTable.h"

#include <iterator>

namespace coreplayer::PlayerErrorMessageTable {

namespace {

constexpr Quenvar::ErrorTextRow kOwnRows[] = {
#define PLAYER_ERROR_MESSAGE(id, name, text) {id, text},
#include "player/script/PlayerErrorMessageTable.inc"
#undef PLAYER_ERROR_MESSAGE
};
// The errors of the Stage3D shader programs keep their rows beside the shader code.
constexpr Quenvar::ErrorTextRow kShaderRows[] = {
#define SHADER_ERROR_MESSAGE(id, name, text) {int32_t(id), text},
#include "stage3d/shaders/ShaderErrorMessages.inc"
#undef SHADER_ERROR_MESSAGE
};

constexpr size_t kRowCount = std::size(kOwnRows) + std::size(kShaderRows);
struct MergedRows {
    Quenvar::ErrorTextRow rows[kRowCount];
};
// Both lists are in id order; the merge keeps that order for the binary search.
constexpr MergedRows mergeRows() {
    MergedRows merged{};
    size_t own = 0, shader = 0;
    for (size_t row = 0; row < kRowCount; ++row) {
        const bool takeOwn = shader == std::size(kShaderRows) ||
                             (own < std::size(kOwnRows) && kOwnRows[own].id < kShaderRows[shader].id);
        merged.rows[row] = takeOwn ? kOwnRows[own++] : kShaderRows[shader++];
    }
    return merged;
}
constexpr MergedRows kMergedRows = mergeRows();
constexpr const Quenvar::ErrorTextRow (&kPlayerRows)[kRowCount] = kMergedRows.rows;
static_assert(Quenvar::idsStrictlyIncrease(kOwnRows) && Quenvar::idsStrictlyIncrease(kShaderRows) &&
                  Quenvar::idsStrictlyIncrease(kPlayerRows),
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
