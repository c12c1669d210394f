// The anti-aliasing switches of a movie and the CSM entries of its fonts.

#include "text/classic/maravex/MaravexMovieSettings.h"

#include <string>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/MaravexEngine.h"

namespace textclassic::Maravex {

namespace {

// The style bit the device-font information of a font adds to its registered style.
constexpr uint32_t kDeviceFontStyle = 64;
// Every font character the definition tags make has fallback class 1 ("Arial").
constexpr uint32_t kFontFallbackClass = 1;

bool isKeptMaxLevel(int32_t level) {
    return level == 3 || level == 4 || level == 7;
}

}  // namespace

// A null movie answers the same value as a movie on which no override was set, so callers need no
// separate null test.
int32_t getAntiAliasOverride(const coreplayer::ScriptPlayer* movie) {
    return movie ? movie->antiAliasOverride : coreplayer::ScriptPlayer::kNoAntiAliasOverride;
}

void setAntiAliasOverride(coreplayer::ScriptPlayer* movie, int32_t value) {
    if (movie) movie->antiAliasOverride = value;
}

int32_t getMaxLevel(const coreplayer::ScriptPlayer* movie) {
    return movie ? movie->antiAliasMaxLevel : 4;
}

// False covers a null movie, an unchanged level and a refused one alike. With 4 stored, passing 4
// or 5 changes nothing and marks nothing for redraw.
bool setMaxLevel(coreplayer::ScriptPlayer* movie, int32_t value) {
    if (!movie || movie->antiAliasMaxLevel == value || !isKeptMaxLevel(value)) return false;
    movie->antiAliasMaxLevel = value;
    // The level is already stored here, so a movie without a player or a root object still answers
    // true and just has nothing to redraw.
    if (movie->player)
        if (coreplayer::SObject* root = movie->player->displayList.getRoot())
            root->setDirty(coreplayer::SObject::kDirty);
    return true;
}

const CSMFontEntry* resolveFontCSMEntry(const MaravexEngine& engine, const coreplayer::ScriptPlayer* movie,
                                        const coreplayer::SCharacter& font) {
    // A kept entry is returned without looking at `movie` or its table, so a table changed later
    // has no effect until forgetFontCSMEntry clears the pointer.
    if (font.csmEntry) return font.csmEntry;
    const bool fontEngineFont = font.tagCode == coreplayer::TagCode::DefineFont4;
    std::string name;
    if (!fontEngineFont) {
        const std::optional<std::string> defined = embeddedFontName(font);
        if (!defined) {
            // Nothing is stored in the font on this path, so each later call looks for the name
            // again and signals again.
            if (font.movie && font.movie->player) font.movie->player->signalResourceLimitHit();
            return nullptr;
        }
        name = *defined;
    }
    const CSMTable* movieTable = movie ? movie->csmTable : nullptr;
    font.csmEntry =
        resolveCSMEntry(movieTable, engine.builtinTable, name.c_str(),
                        csmStyleForFontFlags(font.fontFlags & 3u), fontEngineFont, kFontFallbackClass);
    return font.csmEntry;
}

void forgetFontCSMEntry(coreplayer::ScriptPlayer* movie, const char* fontName, uint32_t style) {
    if (!movie || !fontName) return;
    // The plain style is tried before the device-font one: style 1 looks for 1, then for 65.
    coreplayer::SCharacter* font = movie->findFont(fontName, int(style), false, true);
    if (!font) font = movie->findFont(fontName, int(style | kDeviceFontStyle), false, true);
    if (font && font->type == coreplayer::CharacterType::Font) font->csmEntry = nullptr;
}

}  // namespace textclassic::Maravex
