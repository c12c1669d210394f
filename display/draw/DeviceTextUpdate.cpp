/*
 * Decides whether a text object can be drawn with the device's faces and, if so, sends it to a
 * text target; false means it was not, or not fully, drawn this way. A text field is handed whole
 * to its RichEdit, while static text is read record by record and sent to a DeviceTextRenderer in
 * runs. Static text is read twice: a probing walk must accept its fonts before the drawing walk
 * starts. Probe results stay on the font and text characters, so later draws skip that work.
 * Pointer tracking for fields also lives here and marks the object dirty when a redraw is needed.
 */
#include "display/draw/DeviceTextUpdate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/geom/FixedArithmetic.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/StaticTextRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"
#include "text/layout/DeviceTextRenderer.h"

namespace coreplayer {

namespace {

// Fields of content up to this version are redrawn at every pointer event they handle.
constexpr int32_t kLastVersionRedrawingAtEveryPointerEvent = 12;

// Values of both a font's deviceProbe and a text's deviceTextScan; 0 in either means not decided
// yet.
constexpr uint8_t kDeviceUsable = 1, kDeviceNotUsable = 2;
constexpr int32_t kProbeSize = 24;
constexpr int32_t kDrawingSize = 1024;
constexpr size_t kLongestDeviceRun = 126;
constexpr uint8_t kDeviceFlagsNibble = 0x10;

// A font's device-font information: its name and flags byte. `complete` is false when the
// name runs past the information.
struct DeviceFontInfoRead {
    bool complete = false;
    std::string name;
    uint8_t flags = 0;
};

// The information is one length byte, the name, then one flags byte, so a 5-byte name needs 7
// bytes. Both the declared length and the end of the movie's buffer bound the read, and anything
// shorter leaves `complete` false.
DeviceFontInfoRead readDeviceFontInfo(const SCharacter& font) {
    DeviceFontInfoRead read;
    if (!font.movie || !font.deviceFontInfo.isSet()) return read;
    const SParser& source = font.movie->parser;
    const int64_t begin = font.deviceFontInfo.pos;
    const int64_t end = std::min<int64_t>(begin + font.deviceFontInfo.length, source.bufferLength());
    if (begin >= end) return read;
    const uint8_t* bytes = source.buffer->data;
    const int64_t nameLength = bytes[begin];
    if (begin + 1 + nameLength + 1 > end) return read;
    read.name.assign(reinterpret_cast<const char*>(bytes + begin + 1), size_t(nameLength));
    read.flags = bytes[begin + 1 + nameLength];
    read.complete = true;
    return read;
}

// The fixed quotient a / d of the run's horizontal to vertical scale, its largest value of
// a's sign for d = 0.
int32_t horizontalRatio(const Zunder::MATRIX& run) {
    if (run.isFloat()) {
        const double d = run._fp.d;
        if (d == 0) return run._fp.a < 0 ? INT32_MIN : INT32_MAX;
        // Clamped while still a double, because converting an out-of-range double to int32_t is
        // undefined. An a of 1.5 over a d of 1 gives 98304.
        return int32_t(std::clamp(double(run._fp.a) / d * 65536, double(INT32_MIN), double(INT32_MAX)));
    }
    // Tested before d, so zero over zero is 0 in the fixed form.
    if (run._fixed.a == 0) return 0;
    if (run._fixed.d == 0) return run._fixed.a < 0 ? INT32_MIN : INT32_MAX;
    return Zunder::fixedQuotient(run._fixed.a, run._fixed.d);
}

// The device distance of `sum` twips along the run's x scale.
int64_t deviceAdvance(const Zunder::MATRIX& run, int64_t sum) {
    if (run.isFloat()) return int64_t(float(sum) * run._fp.a);
    // Adding 0x8000 rounds to the nearest unit: a scale of 0.5 (0x8000) over 3 twips gives 2. The
    // float form above truncates instead.
    return (int64_t(run._fixed.a) * sum + 0x8000) >> 16;
}
}  // namespace

int32_t replaceDeviceTextRenderer(std::unique_ptr<DeviceTextRenderer>& slot, TextEngineGlue* glue,
                                  int32_t size, const std::string& name, uint8_t flags,
                                  CGClipScope* textTarget, bool probe, int32_t swfVersion) {
    // The old renderer must go first; assigning alone would build the new one while the old still
    // lived.
    slot.reset();
    slot = std::make_unique<DeviceTextRenderer>(glue);
    return slot->init(size, name, flags, textTarget, probe, swfVersion);
}

bool SObject::drawTextFieldDevice(const RenderClipState& state, CGClipScope* textTarget,
                                  uintptr_t clipColour) {
    textclassic::RichEdit* field = richEdit();
    if (!field || field->has(textclassic::kEmbeddedFonts)) return false;
    // A layer is needed from version 10 on when the colour transform changes alpha, or
    // when the clip is not a rectangle.
    bool layerNeeded = false;
    if (getSwfVersion() >= 10) {
        const Zunder::ColorTransform::Pair& alpha =
            state.colorTransform.pairs[Zunder::ColorTransform::kAlpha];
        // A multiplier of 256 with offset 0 leaves alpha unchanged, so a transform that only tints
        // needs no layer.
        if (state.colorTransform.flags != 0 && !(alpha.multiplier == 256 && alpha.offset == 0))
            layerNeeded = true;
        else if (clipColour)
            layerNeeded = true;
    }
    if (!layerNeeded && state.layers.count == 0 && !textTarget) return false;
    // Caches from an earlier draw are still there, so the field counts as drawn without drawing
    // again.
    if (field->hasDrawCaches()) return true;
    field->colorTransform = state.colorTransform;
    field->draw(textTarget, nullptr, nullptr, nullptr);
    return true;
}

// Answers from the text's scan word once it is set. Malformed records or incomplete font
// information return false without setting it, so those texts are scanned again at the next call.
bool SObject::staticTextHasDeviceFonts(CGClipScope* textTarget) {
    SCharacter* text = character;
    if (!text || text->deviceTextScan == kDeviceNotUsable || text->tagCode != TagCode::DefineText || !player)
        return false;
    if (text->deviceTextScan == kDeviceUsable) return true;
    StaticTextReader scan(*text);
    if (scan.malformed()) return false;
    const int32_t version = player->getEffectiveSwfVersion();
    TextEngineGlue* glue = player->getTextEngineGlue();
    std::unique_ptr<DeviceTextRenderer> renderer;
    while (scan.nextRecord()) {
        if (scan.recordFlags & StaticTextReader::kHasFont) {
            SCharacter* font = scan.font;
            if (!font || font->type != CharacterType::Font || !font->deviceFontInfo.isSet() ||
                font->deviceProbe == kDeviceNotUsable)
                return false;
            // A font shared by several texts is probed once; later records and texts find its word
            // set.
            if (font->deviceProbe == 0) {
                const DeviceFontInfoRead info = readDeviceFontInfo(*font);
                if (!info.complete) {
                    player->setResourceLimitHit(true);
                    return false;
                }
                const int32_t answer = replaceDeviceTextRenderer(renderer, glue, kProbeSize, info.name,
                                                                 info.flags, textTarget, true, version);
                // Compares the whole high nibble, so flags of 0x12 pass and 0x30 fail.
                if (answer == 0 && (info.flags & 0xF0) == kDeviceFlagsNibble) {
                    font->deviceProbe = kDeviceUsable;
                } else {
                    font->deviceProbe = kDeviceNotUsable;
                    text->deviceTextScan = kDeviceNotUsable;
                    return false;
                }
            }
        }
        uint32_t index = 0;
        int32_t advance = 0;
        // The glyphs are read just to move through the record, which lets the malformed test after
        // the loop cover them too.
        while (scan.nextGlyph(index, advance)) {
        }
    }
    if (scan.malformed()) return false;
    text->deviceTextScan = kDeviceUsable;
    return true;
}

// The matrix and font tests come before any drawing, but a false from inside the record loop or at
// the end can follow runs already sent to the target.
bool SObject::drawStaticTextDevice(const RenderClipState& state, CGClipScope* textTarget) {
    SCharacter* text = character;
    if (!text || text->deviceTextScan == kDeviceNotUsable || text->tagCode != TagCode::DefineText || !player)
        return false;
    StaticTextReader reader(*text);
    if (reader.malformed()) return false;
    Zunder::MATRIX run, drawing = state.matrix;
    Zunder::MATRIX::concat(reader.textMatrix, drawing, run);
    if (render::RasterContext* rasterizer = getRasterContext()) rasterizer->unscaleMatrixInPlace(run);
    if (!run.isPositiveScaleOnly() || !staticTextHasDeviceFonts(textTarget)) return false;
    const int32_t version = player->getEffectiveSwfVersion();
    TextEngineGlue* glue = player->getTextEngineGlue();
    std::unique_ptr<DeviceTextRenderer> renderer;

    const bool floatForm = player->isSwf8OrLater();
    SCharacter* font = nullptr;
    uint32_t argb = 0xFF000000;
    std::vector<uint16_t> codes;
    std::vector<int32_t> advances;
    while (reader.nextRecord()) {
        // Font, renderer and colour outlive a record, so one that sets none of them goes on with
        // those of the record before.
        if (reader.recordFlags & StaticTextReader::kHasFont) {
            font = reader.font;
            const DeviceFontInfoRead info = font ? readDeviceFontInfo(*font) : DeviceFontInfoRead{};
            if (!info.complete) return false;
            replaceDeviceTextRenderer(renderer, glue, kDrawingSize, info.name, info.flags, textTarget, false,
                                      version);
        }
        // The record's colour is made opaque first, so any translucency comes from the colour
        // transform alone.
        if (reader.recordFlags & StaticTextReader::kHasColour)
            argb = state.colorTransform.applyToColor(reader.argb() | 0xFF000000);
        // For a d of 1.5 and a height of 241, the fixed form rounds 361.5 to 362 and the float
        // form truncates to 361.
        const int32_t size = floatForm ? int32_t(run.getD() * reader.height)
                                       : int32_t((int64_t(run._fixed.d) * reader.height + 0x8000) >> 16);
        const int32_t ratio = horizontalRatio(run);
        Zunder::SPOINT pen;
        run.transformPoint(Zunder::SPOINT{reader.x, reader.y}, pen);
        int64_t sum = 0, placed = 0;
        codes.clear();
        advances.clear();
        // Draws the gathered glyphs and moves the pen past them, so the next run of the record
        // starts where this one ended. With nothing gathered it changes nothing. `sum` and
        // `placed` are left alone, which carries the rounding across runs.
        auto flush = [&] {
            if (!codes.empty() && renderer)
                renderer->drawRun(textTarget, size, ratio, pen.x, pen.y, argb, codes.data(), advances.data(),
                                  codes.size());
            int64_t total = 0;
            for (int32_t each : advances) total += each;
            pen.x = int32_t(std::clamp<int64_t>(pen.x + total, INT32_MIN, INT32_MAX));
            codes.clear();
            advances.clear();
        };
        uint32_t index = 0;
        int32_t advance = 0;
        while (reader.nextGlyph(index, advance)) {
            if (player->resourceLimitHit) return false;
            char16_t code = 0;
            // A glyph without a code is kept as code 0 with its advance, so those after it stay in
            // place.
            if (!font || !fontGlyphCode(*font, index, code)) code = 0;
            sum += advance;
            // Each device advance is the difference of two rounded running totals, so errors don't
            // pile up. At a fixed scale of 0.5, advances of 3 and 3 twips become 2 and 1, three in
            // all, where rounding each alone would give 4.
            const int64_t device = deviceAdvance(run, sum);
            codes.push_back(code);
            advances.push_back(int32_t(std::clamp<int64_t>(device - placed, INT32_MIN, INT32_MAX)));
            placed = device;
            // Each record takes its pen from the reader's position, which therefore has to follow
            // the glyphs.
            reader.x += advance;
            // A record of 300 glyphs goes out as runs of 126, 126 and 48, the last from the flush
            // after the loop.
            if (codes.size() == kLongestDeviceRun) flush();
        }
        flush();
    }
    return !reader.malformed();
}

bool SObject::trackTextFieldPointer(Zunder::SPOINT viewPixel, int32_t kind, int32_t clickCount) {
    textclassic::RichEdit* field = richEdit();
    if (!field) return false;
    auto shown = [field] {
        return std::array<int64_t, 4>{field->selectionStart, field->selectionEnd, field->scrollV,
                                      field->scrollH};
    };
    // Must be taken before the field tracks the pointer, which may change the selection or
    // scrolling. Comparing the two states shows whether newer content needs a redraw, whatever
    // `used` says.
    const std::array<int64_t, 4> before = shown();
    const bool used = field->trackPointer(viewPixel, textclassic::RichEdit::PointerKind(kind), clickCount);
    if (field->contentVersion() <= kLastVersionRedrawingAtEveryPointerEvent || shown() != before)
        setDirty(kDirty);
    return used;
}

}  // namespace coreplayer
