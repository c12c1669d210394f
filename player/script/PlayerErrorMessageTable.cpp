/*
 * Merges three sets of error rows into one table sorted by id, entirely at compile time. The
 * sorted rows are then turned into the entries and texts that the accessors hand out, so nothing
 * has to be set up at run time.
 */
#include "player/script/PlayerErrorMessageTable.h"

#include <algorithm>
#include <iterator>

namespace coreplayer::PlayerErrorMessageTable {

namespace {

// The player's own rows, the Stage3D rows and the shader programs' rows (kept beside
// the shader code), which interleave by id.
constexpr Quenvar::ErrorTextRow kUnmergedRows[] = {
#define PLAYER_ERROR_MESSAGE(id, name, text) {id, text},
#define STAGE3D_ERROR_MESSAGE(id, name, text) {id, text},
#define SHADER_ERROR_MESSAGE(id, name, text) {int32_t(id), text},
#include "player/script/PlayerErrorMessageTable.inc"
#include "stage3d/core/Stage3DErrorMessageTable.inc"
#include "stage3d/shaders/ShaderErrorMessages.inc"
#undef SHADER_ERROR_MESSAGE
#undef STAGE3D_ERROR_MESSAGE
#undef PLAYER_ERROR_MESSAGE
};

// The array is wrapped because a function cannot return a bare array.
struct MergedRows {
    Quenvar::ErrorTextRow rows[std::size(kUnmergedRows)];
};

constexpr MergedRows mergeRows() {
    MergedRows merged{};
    // Sorting happens in a copy, as the unmerged rows are constant.
    std::copy(std::begin(kUnmergedRows), std::end(kUnmergedRows), merged.rows);
    std::sort(std::begin(merged.rows), std::end(merged.rows),
              [](const Quenvar::ErrorTextRow& a, const Quenvar::ErrorTextRow& b) { return a.id < b.id; });
    return merged;
}

constexpr MergedRows kMerged = mergeRows();
// A reference to the array keeps its length in the type, which std::size in messageCount needs.
constexpr const auto& kPlayerRows = kMerged.rows;
// An id used twice, even in two different sources, stops the build here.
static_assert(Quenvar::idsStrictlyIncrease(kPlayerRows), "the binary search needs the ids distinct");

constexpr auto kPlayerEnglish = Quenvar::makeErrorTextTable(kPlayerRows);
constexpr Quenvar::ErrorLanguage kEnglishLanguage = {"en", 0};

}  // namespace

int32_t messageCount() {
    return int32_t(std::size(kPlayerRows));
}
// Has messageCount() entries, in rising order of id.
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
