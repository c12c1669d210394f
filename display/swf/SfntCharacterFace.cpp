// The font engine's face of a DefineFont4 character, and the character's operations
// that reach it.

#include "display/swf/SfntCharacterFace.h"

#include <algorithm>
#include <memory>

#include "base/geom/MATRIX.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/SfntFont.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

// Render kind 1 (8-bit coverage), hinting on: outlines asked for at a pixel size come
// hinted for it. Outline format 2 keeps cubics (quadratics become cubics), which the
// glyph engine's outline source turns into quadratics as finely as the size needs;
// flattened lines would cut visibly into the curves of small hinted glyphs.
constexpr uint32_t kFaceRenderKind = 1;
constexpr uint32_t kFaceRenderFlags = 1;
constexpr uint32_t kFaceOutlineFormat = 2;

// A matrix component in 16.16, saturated; NaN gives 0.
int32_t faceFixed(double value) {
    return Quenvar::saturatingInt32(value * kFixedOne);
}

}  // namespace

SfntCharacterFace::~SfntCharacterFace() {
    releaseOutline();
    if (instance) FontInstance::destroy(instance);
    if (font) closeFont(font, nullptr);
    sfntDestroyContainer(container);
}

bool SfntCharacterFace::open(const uint8_t* data, uint64_t length, void* character) {
    FontAllocator* memory = processFontAllocator();
    bytes.assign(data, data + length);
    FontStatus status = 0;
    container = sfntCreateContainer(memory, &status, bytes.data(), bytes.size(), 0, nullptr);
    if (container) font = openFontDefault(memory, &status, &container->source, 0);
    if (!font) return false;
    setFontClientData(font, character, nullptr);
    instance = createOutlineInstance(font);
    return instance && status == 0;
}

FontInstance* createOutlineInstance(SfntFont* font) {
    FontAllocator* memory = processFontAllocator();
    FontStatus status = 0;
    FontInstance* made =
        FontInstance::create(memory, &status, font, memory, kFaceRenderKind, kFaceRenderFlags);
    if (made) made->setOutlineFormat(&status, kFaceOutlineFormat);
    if (made && status != 0) {
        FontInstance::destroy(made);
        made = nullptr;
    }
    return made;
}

// The display transform maps em units to pixels with y downwards; the font engine's
// requests have y upwards, so b and d change sign.
bool loadFaceOutline(FontInstance& instance, uint32_t glyph, const Zunder::MATRIX& transform, Outline& out) {
    GlyphRequest request;
    request.a = faceFixed(transform.getA());
    request.b = faceFixed(-transform.getB());
    request.c = faceFixed(transform.getC());
    request.d = faceFixed(-transform.getD());
    FontStatus status = 0;
    instance.getOutline(&status, glyph, request, out);
    if (status == 0) return true;
    if (out.buffer) processFontAllocator()->free(processFontAllocator(), out.buffer);
    out = Outline();
    return false;
}

void SfntCharacterFace::releaseOutline() {
    if (outline.buffer) processFontAllocator()->free(processFontAllocator(), outline.buffer);
    outline = Outline();
}

SfntFont* SCharacter::sfntFont() const {
    if (sfntFace) return sfntFace->font;
    if (sfntFaceTried || type != CharacterType::Font || tagCode != TagCode::DefineFont4 ||
        !(fontFlags & kFourthFormHasData) || dataPos < 0 || !movie || !movie->parser.buffer)
        return nullptr;
    sfntFaceTried = true;
    const int64_t available = movie->parser.bufferLength() - int64_t(dataPos);
    const int64_t length = std::min<int64_t>(int64_t(dataLength), available);
    if (length <= 0) return nullptr;
    auto face = std::make_unique<SfntCharacterFace>();
    if (!face->open(movie->parser.buffer->data + dataPos, uint64_t(length), const_cast<SCharacter*>(this)))
        return nullptr;
    sfntFace = std::move(face);
    return sfntFace->font;
}

const Outline* SCharacter::loadGlyphOutline(uint32_t glyph, const Zunder::MATRIX& transform) const {
    if (!sfntFont()) return nullptr;
    SfntCharacterFace& face = *sfntFace;
    face.releaseOutline();
    return loadFaceOutline(*face.instance, glyph, transform, face.outline) ? &face.outline : nullptr;
}

}  // namespace coreplayer
