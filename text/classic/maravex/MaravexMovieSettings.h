#pragma once
// What a movie keeps for its anti-aliased text: the anti-alias override scripts set
// (999 none, 1 advanced for every text, 0 normal for every text), maxLevel (3, 4 or 7;
// stored, reported and redrawn for, read by no rendering decision), and the CSM entry
// each of its fonts resolved once and keeps until a script table replaces it.

#include <cstdint>

namespace coreplayer {
class ScriptPlayer;
struct SCharacter;
}  // namespace coreplayer

namespace textclassic {

class CSMFontEntry;
class MaravexEngine;

namespace Maravex {

int32_t getAntiAliasOverride(const coreplayer::ScriptPlayer* movie);
void setAntiAliasOverride(coreplayer::ScriptPlayer* movie, int32_t value);
int32_t getMaxLevel(const coreplayer::ScriptPlayer* movie);
// Kept only when it differs and is 3, 4 or 7; then the movie's root object is marked
// changed so that all text is drawn again. Whether it was kept.
bool setMaxLevel(coreplayer::ScriptPlayer* movie, int32_t value);

// The font's CSM entry, resolved on first use and kept in the font: DefineFont4 fonts
// take the built-in "Arial"; other fonts are looked up by the name in their definition
// and their bold and italic flags. Null (and the resource limit signalled) when the
// definition does not hold the name. `movie` is the font's own movie, so that the
// entry kept outlives no table it points into.
const CSMFontEntry* resolveFontCSMEntry(const MaravexEngine& engine, const coreplayer::ScriptPlayer* movie,
                                        const coreplayer::SCharacter& font);
// The movie's font of that name and style (else that style with the device-font flag)
// forgets its resolved entry, so that its next glyph resolves it again.
void forgetFontCSMEntry(coreplayer::ScriptPlayer* movie, const char* fontName, uint32_t style);

}  // namespace Maravex

}  // namespace textclassic
