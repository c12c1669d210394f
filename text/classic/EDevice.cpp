/*
 * Measures text for a classic text field, either from the glyph tables of fonts embedded in the
 * movies or through virtual device-text operations. The outermost bracket fixes the mode from the
 * field's flag, and measuring is dispatched on that mode until the bracket closes. On the embedded
 * path the selected format leads to a font by name and style, the font's layout tables give a run
 * of advances in twips, and the run's sum is the width. A format therefore has to be selected
 * before metrics or runs are asked for. The hooks at the end give a RichEdit field these services
 * through its own device.
 */
#include "text/classic/EDevice.h"

#include <cassert>
#include <cstdlib>
#include <string>

#include "base/geom/CoordinateUnits.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

using coreplayer::SCharacter;

// Fonts are registered under their style bits with the small-text bit beside them; a
// format names bold and italic only, so both forms of the name are looked up.
constexpr int kSmallTextStyle = 64;
// A bit of the font's own flags, which turns on pixel snapping in layoutEmbeddedRun. It is not
// interchangeable with the style bit above, which only takes part in the lookup by name.
constexpr uint8_t kFontSmallText = 0x20;

// The plain style is tried first, so it wins when a movie holds both forms.
const SCharacter* findFontIn(const coreplayer::ScriptPlayer& movie, const std::string& name, int style) {
    for (const int each : {style, style | kSmallTextStyle})
        if (const SCharacter* font = movie.findFont(name.c_str(), each, false, false)) return font;
    return nullptr;
}

int32_t roundUpToPixel(int64_t twips) {
    // Division truncates toward zero, which already rounds a negative length up, so only the other
    // branch adds the bias. With 20 twips to a pixel, 101 becomes 120 and -30 becomes -20.
    const int64_t pixels = twips >= 0 ? (twips + coreplayer::kTwipsPerPixel - 1) / coreplayer::kTwipsPerPixel
                                      : twips / coreplayer::kTwipsPerPixel;
    return int32_t(pixels * coreplayer::kTwipsPerPixel);
}

// A length in font units at the font's size: value / emSquare toward zero, divided by a
// constant for each of the two em squares a font has, so no glyph waits on a division.
int64_t inEm(int64_t value, int32_t emSquare) {
    return emSquare == EDevice::kThirdFormEmSquare ? value / EDevice::kThirdFormEmSquare
                                                   : value / EDevice::kEmSquare;
}

// Pairs are keyed by character codes, not glyph indices, with the left code in the high half: 0x41
// before 0x56 is looked up as 0x00410056. The layout is dereferenced unchecked, so the font must
// have passed usableEmbeddedFont.
int16_t pairAdjustment(const SCharacter& font, uint16_t left, uint16_t right) {
    const auto found = font.layout->kerning.find(uint32_t(left) << 16 | right);
    return found == font.layout->kerning.end() ? 0 : found->second;
}

}  // namespace

int64_t EmbeddedRun::width() const {
    int64_t sum = 0;
    for (const Glyph& glyph : glyphs) sum += glyph.advance;
    return sum;
}

EDevice::EDevice(RichEdit& field) : field_(field) {}

EDevice::~EDevice() = default;

int32_t EDevice::divide(int32_t a, int32_t b) {
    if (b == 0) return 0;
    // INT32_MIN / -1 does not fit in 32 bits; the unsigned negation wraps back to INT32_MIN
    // instead of overflowing.
    if (b == -1) return int32_t(0u - uint32_t(a));
    return a / b;
}

void EDevice::beginDraw(void* drawContext) {
    if (drawContext) context_ = drawContext;
    // Only the outermost bracket reads the field's flag and calls the platform's begin, so a flag
    // changed inside an open bracket has no effect until the next outermost one.
    if (depth_++ == 0) {
        mode_ = field_.has(kEmbeddedFonts) ? DeviceMode::EmbeddedOutlines : DeviceMode::DeviceText;
        if (mode_ == DeviceMode::DeviceText) begin(context_);
    }
    assert(modeFixedByOutermostBracket());
}

// False means either that brackets remain open or that none was open. Closing the last one here
// leaves the mode set; a caller that does not go through end() must call resetDrawState itself to
// restore the invariant.
bool EDevice::endDraw() {
    if (depth_ == 0) return false;
    return --depth_ == 0;
}

void EDevice::end() {
    if (!endDraw()) return;
    // The platform finishes before the reset, while drawContext() still returns the bracket's
    // context.
    if (mode_ == DeviceMode::DeviceText) endPlatformDraw();
    resetDrawState();
    assert(modeFixedByOutermostBracket());
}

void EDevice::resetDrawState() {
    context_ = nullptr;
    mode_ = DeviceMode::None;
}

void EDevice::selectFormat(const ECharFormat& format) {
    selected_ = format;
    selectFormatImpl(format);
}

FontMetrics EDevice::metrics() {
    switch (mode_) {
        case DeviceMode::EmbeddedOutlines:
            return embeddedFontMetrics();
        case DeviceMode::DeviceText:
            return deviceMetrics();
        case DeviceMode::None:
            break;
    }
    return {};
}

// Needs an open bracket: in mode None the metrics are all zero and would still be marked cached. A
// format already cached returns early without being selected.
void EDevice::computeFormatMetrics(ECharFormat& format) {
    if (format.metricsCached()) return;
    selectFormat(format);
    const FontMetrics measured = metrics();
    format.ascent = measured.ascent;
    format.descent = measured.descent;
    format.fontLeading = measured.mid;
    format.flags |= kMetricsCached;
}

bool EDevice::usableEmbeddedFont(const SCharacter& font) {
    const bool secondOrThirdForm =
        font.tagCode == coreplayer::TagCode::DefineFont2 || font.tagCode == coreplayer::TagCode::DefineFont3;
    return font.type == coreplayer::CharacterType::Font && secondOrThirdForm &&
           (font.fontFlags & SCharacter::kFontHasLayout) != 0 && font.layout &&
           font.glyphCodes.size() == font.glyphCount && font.layout->advances.size() == font.glyphCount;
}

int32_t EDevice::emSquareOf(const SCharacter& font) {
    return font.tagCode == coreplayer::TagCode::DefineFont3 ? kThirdFormEmSquare : kEmSquare;
}

const SCharacter* EDevice::findEmbeddedFont(const ECharFormat& format) const {
    const coreplayer::ScriptPlayer* movie = field_.movie();
    if (!field_.hasOwner() || !movie) return nullptr;
    const std::string& name =
        field_.contentVersion() >= 6 ? format.font->utf8Name() : format.font->codePageName();
    // Other flags, such as kerning or cached metrics, are masked off because they would spoil the
    // match on style.
    const int style = int(format.flags & (kBold | kItalic));
    const SCharacter* font = findFontIn(*movie, name, style);
    coreplayer::CorePlayer* player = movie->player;
    if (!font && player) {
        std::vector<const coreplayer::ScriptPlayer*> others(player->layerMovies.begin(),
                                                            player->layerMovies.end());
        // The root movie goes ahead of the layers. It may be null or appear twice; the loop skips
        // nulls and the movie already searched.
        others.insert(others.begin(), player->rootMovie);
        for (const coreplayer::ScriptPlayer* other : others) {
            if (!other || other == movie) continue;
            if ((font = findFontIn(*other, name, style))) break;
        }
    }
    // The first font matching by name and style settles the search: if it is unsuitable, no later
    // movie is tried.
    if (!font || font->type != coreplayer::CharacterType::Font ||
        font->tagCode == coreplayer::TagCode::DefineFont4 || !(font->fontFlags & SCharacter::kFontHasLayout))
        return nullptr;
    if (!usableEmbeddedFont(*font)) {
        // The layout flag promised tables the font's tag did not hold whole.
        if (player) player->signalResourceLimitHit();
        return nullptr;
    }
    return font;
}

uint16_t EDevice::findGlyphIndex(const SCharacter* font, uint16_t code) {
    if (!font || !usableEmbeddedFont(*font)) return kMissingGlyph;
    const int32_t index = font->glyphIndexOf(code);
    return index < 0 ? kMissingGlyph : uint16_t(index);
}

std::vector<uint16_t> EDevice::glyphIndicesFor(const ECharFormat& format, const EChar* cells,
                                               int32_t count) const {
    const SCharacter* font = count > 0 ? findEmbeddedFont(format) : nullptr;
    if (!font) return {};
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t found = font->glyphIndexOf(cells[i].code);
        indices[size_t(i)] = found < 0 ? kMissingGlyph : uint16_t(found);
    }
    return indices;
}

FontMetrics EDevice::embeddedFontMetrics() const {
    const SCharacter* font = findEmbeddedFont(selected_);
    if (!font) return {};
    // Size may be negative, and widening before abs keeps even INT32_MIN representable.
    const int64_t height = std::abs(int64_t(selected_.size));
    const int64_t em = emSquareOf(*font);
    FontMetrics scaled;
    // Ascent and descent are unsigned in the font's layout.
    scaled.ascent = int32_t(uint16_t(font->layout->ascent) * height / em);
    scaled.descent = int32_t(uint16_t(font->layout->descent) * height / em);
    scaled.leading = int32_t(font->layout->leading * height / em);
    // With ascent 950, descent 250, height 240 and em 1024, the scaled values are 222 and 58,
    // giving 140.
    scaled.mid = (scaled.ascent + scaled.descent) / 2;
    return scaled;
}

EmbeddedRun EDevice::layoutEmbeddedRun(const EChar* cells, uint16_t nextCell, int32_t count) const {
    EmbeddedRun run;
    run.font = count > 0 ? findEmbeddedFont(selected_) : nullptr;
    if (!run.font) return run;
    const SCharacter& font = *run.font;
    const int32_t version = field_.contentVersion();
    const bool kerning = version >= 8 && (selected_.flags & kKerning) != 0 && !font.layout->kerning.empty();
    const int64_t letterSpacing = version >= 8 ? selected_.letterSpacing : 0;
    run.snapToPixels = version >= 7 && (font.fontFlags & kFontSmallText) != 0;
    run.emSquare = emSquareOf(font);
    // The magnitude of INT32_MIN is one more than an int32_t holds, hence the clamp.
    run.height = int32_t(std::min<int64_t>(std::abs(int64_t(selected_.size)), INT32_MAX));
    run.glyphs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = cells[i].code;
        const uint16_t next = i + 1 < count ? cells[i + 1].code : nextCell;
        // The last pair's kerning with its sign reversed, so a caller can take it back out of the
        // width. A pair of -50 at height 240 and em 1024 gives 11. It is set even when the last
        // cell has no glyph.
        if (kerning && i + 1 == count)
            run.trailingKern =
                int16_t(inEm(-int64_t(pairAdjustment(font, code, next)) * run.height, run.emSquare));
        // findEmbeddedFont checked the font's tables whole; the code table is searched directly.
        const int32_t found = font.glyphIndexOf(code);
        // Skipped cells make the glyph list shorter than the cell count, so a glyph's position in
        // it is not a cell index.
        if (found < 0) continue;
        const uint16_t index = uint16_t(found);
        int64_t units = font.layout->advances[index];
        if (kerning) units += pairAdjustment(font, code, next);
        // Kerning joins in font units before scaling, while letter spacing is already in twips.
        // For 600 units, kerning -50, height 240, em 1024 and spacing 20, this is 128 + 20 = 148,
        // which snapping raises to 160.
        int64_t advance = inEm(units * run.height, run.emSquare) + letterSpacing;
        if (run.snapToPixels) advance = roundUpToPixel(advance);
        run.glyphs.push_back({index, code, int32_t(advance)});
    }
    return run;
}

// Device text ignores the following cell and reports a trailing kern of 0.
double EDevice::measureText(const EChar* cells, uint16_t nextCell, int32_t count, int16_t* outTrailingKern) {
    assert(mode_ != DeviceMode::None && "measuring opens a bracket");
    if (outTrailingKern) *outTrailingKern = 0;
    if (mode_ == DeviceMode::DeviceText) {
        int32_t height = 0;
        return measureDeviceText(cells, count, height);
    }
    const EmbeddedRun run = layoutEmbeddedRun(cells, nextCell, count);
    if (outTrailingKern) *outTrailingKern = run.trailingKern;
    return double(run.width());
}

// The hooks below return the device's marker, so the two constants must stay equal.
static_assert(EDevice::kMissingGlyph == RichEditHooks::kMissingGlyph);

void TextDeviceHooks::selectFont(RichEdit& field, ECharFormat& format) {
    EDevice& device = field.device();
    // The bracket sets the mode that the metrics depend on; if the caller already has one open,
    // this nests and keeps its mode.
    const DeviceBracket bracket(device);
    device.selectFormat(format);
    device.computeFormatMetrics(format);
}

uint16_t TextDeviceHooks::glyphFor(RichEdit& field, const ECharFormat& format, char16_t code) {
    return EDevice::findGlyphIndex(field.device().findEmbeddedFont(format), code);
}

void TextDeviceHooks::glyphsFor(RichEdit& field, const ECharFormat& format, const char16_t* codes,
                                size_t count, uint16_t* glyphs) {
    // One lookup serves the whole batch. Without a font every entry is still written, as the
    // missing marker.
    const SCharacter* font = count > 0 ? field.device().findEmbeddedFont(format) : nullptr;
    for (size_t i = 0; i < count; ++i) {
        // A font findEmbeddedFont gives has its tables whole.
        const int32_t found = font ? font->glyphIndexOf(codes[i]) : -1;
        glyphs[i] = found < 0 ? EDevice::kMissingGlyph : uint16_t(found);
    }
}

}  // namespace textclassic
