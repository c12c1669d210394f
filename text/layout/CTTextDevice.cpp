/*
 * Picks device faces for a text field's formats, then measures and draws its text with them. A
 * format's list of font names goes through the generic names, the player's font cache and the
 * engine glue, and selectFormatImpl keeps the resulting face and pixel size, which measuring and
 * drawing then read. A format therefore has to be selected first; without a face the width is zero
 * and no text is drawn. The drawing target is built on first use and dropped by begin and
 * endPlatformDraw, unless a run sink takes the text instead. drawGlyphRun stands apart and draws
 * glyphs already positioned into its caller's context.
 */
#include "text/layout/CTTextDevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "base/text/ByteString.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "host/uikit/UIFont.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"
#include "text/layout/DeviceFonts.h"
#include "text/layout/DeviceTextContext.h"
#include "text/layout/FallbackRegistry.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/SfntFont.h"

namespace textclassic {

namespace {

using coreplayer::DeviceTextContext;
using coreplayer::SfntFont;
using coreplayer::TextEngineGlue;
using coreplayer::TextEngineLockScope;

// Bytes kept of one name in a font list; the rest is cut before the lookup.
constexpr size_t kLongestToken = 255;
// The last resort: the device's system font.
constexpr const char* kSystemFont = ".SFUIText-Regular";
constexpr const char* kDefaultFamily = "Times New Roman";
constexpr const char* kDoubleByteFamily = "Hiragino Kaku Gothic ProN";
constexpr size_t kLongestFamilyName = 256;
// Font languages of a movie's font records.
constexpr int32_t kJapanese = 2, kKorean = 3, kSimplifiedChinese = 4, kTraditionalChinese = 5;
// The Japanese fallback names as the movie format writes them, in Shift-JIS: "Mincho" in
// its own script, and the Mincho and the monospaced Gothic families.
constexpr const char* kMinchoShiftJis = "\x96\xbe\x92\xa9";
constexpr const char* kMinchoFamilyShiftJis = "\x83\x71\x83\x89\x83\x4d\x83\x6d\x96\xbe\x92\xa9 Pro W3";
constexpr const char* kMonospaceFamilyShiftJis = "Osaka\x81\x7c\x93\x99\x95\x9d";

bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
    return Zunder::stringsEqual(a.c_str(), b, false);
}

// Checks the shape of the byte sequences only, not the code points they give. An empty string
// passes.
bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                extra = 1;
            else if ((lead & 0xF0) == 0xE0)
                extra = 2;
            else if ((lead & 0xF8) == 0xF0)
                extra = 3;
            else
                return false;
        }
        // The lead byte and its followers must all be there: a three-byte lead with two bytes left
        // has extra 2, and 2 <= 2 fails. Written as a subtraction, it also keeps the loop below
        // inside the string.
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Generic names and their device families; the Japanese names in Shift-JIS and in UTF-8.
struct GenericName {
    const char* name;
    const char* family;
};
constexpr GenericName kGenericNames[] = {
    {"_sans", "Helvetica"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
    {"_\x83\x53\x83\x56\x83\x62\x83\x4e", "Hiragino Kaku Gothic ProN"},
    {"_\x93\x99\x95\x9d", "Hiragino Kaku Gothic ProN"},
    {"_\x96\xbe\x92\xa9", "Heiti J"},
    {"_\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "Hiragino Kaku Gothic ProN"},
    {"_\xe7\xad\x89\xe5\xb9\x85", "Hiragino Kaku Gothic ProN"},
    {"\xe6\x98\x8e\xe6\x9c\x9d", "Heiti J"},
};

// The no-break spaces 0xA0 and 0x202F count as well, since the answer is used for rounding
// advances and not for finding breaks.
bool isWhiteSpace(uint16_t code) {
    return code == 0x09 || code == 0x20 || code == 0xA0 || code == 0x1680 || code == 0x180E ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F || code == 0x3000;
}

// With `opaque` the alpha byte is ignored: 0x80FF0000 gives red 1 and alpha 128/255, or alpha 1
// when opaque.
DeviceTextContext::Colour colourOf(uint32_t argb, bool opaque) {
    DeviceTextContext::Colour colour;
    colour.red = ((argb >> 16) & 0xFF) / 255.0;
    colour.green = ((argb >> 8) & 0xFF) / 255.0;
    colour.blue = (argb & 0xFF) / 255.0;
    colour.alpha = opaque ? 1.0 : (argb >> 24) / 255.0;
    return colour;
}

// A character the face has no glyph for: the first fallback face of its script that has
// one. Under the lock.
const SfntFont* fallbackFaceFor(TextEngineGlue* glue, uint32_t code, const ECharFormat& format,
                                uint32_t& glyph) {
    // Without a glue or a registry nothing is tried. `glyph` is written only when a face is found,
    // so the caller's value stands on a null answer.
    coreplayer::FallbackRegistry* registry = glue ? glue->fallbackRegistry() : nullptr;
    if (!registry) return nullptr;
    coreplayer::FallbackStyle style{(format.flags & kBold) ? 1u : 0u, (format.flags & kItalic) ? 1u : 0u};
    coreplayer::TextEngineError error = 0;
    coreplayer::FallbackIterator* iterator = coreplayer::createFallbackIterator(
        registry, coreplayer::scriptOf(code), code, nullptr, &style, &error);
    const SfntFont* found = nullptr;
    while (iterator && coreplayer::hasNextFallback(iterator)) {
        const SfntFont* face = coreplayer::nextFallbackFace(iterator);
        if (!face) continue;
        coreplayer::FontStatus status = 0;
        const uint32_t candidate = coreplayer::glyphForChar(&status, face, code);
        // Glyph 0 is the missing glyph, so a successful status alone does not show that the face
        // has the character.
        if (status == 0 && candidate != 0) {
            glyph = candidate;
            found = face;
            break;
        }
    }
    // Both ways out of the loop lead here, so the iterator is released whether or not a face was
    // found.
    coreplayer::destroyFallbackIterator(iterator);
    return found;
}

}  // namespace

// The whole string has to match: "_SANS" becomes "Helvetica", while a list such as "_sans,Arial"
// comes back unchanged.
std::string mapGenericFontName(const std::string& name) {
    for (const GenericName& generic : kGenericNames)
        if (equalsIgnoringAsciiCase(name, generic.name)) return generic.family;
    return name;
}

// An empty name or one that is not UTF-8 gives null. The glue is used untested, so the caller must
// pass one.
SfntFont* deviceFaceNamed(TextEngineGlue* glue, const std::string& name, bool bold, bool italic) {
    if (name.empty() || !isUtf8(name)) return nullptr;
    const char* mapped = coreplayer::mapDeviceFontName(name.c_str(), bold, italic);
    std::u16string units;
    for (const char* c = mapped; *c; ++c) units.push_back(char16_t(uint8_t(*c)));
    coreplayer::DeviceFontKey key;
    // The key only points into `units`, which has to stay alive and unchanged until deviceFace
    // returns.
    key.name = reinterpret_cast<const uint16_t*>(units.data());
    key.length = uint32_t(units.size());
    key.bold = bold;
    key.italic = italic;
    coreplayer::TextEngineError error = 0;
    return glue->deviceFace(&error, key);
}

double devicePixelSize(const RichEdit& field, const ECharFormat& format) {
    // A negative size is in twips already and a positive one in tenths of a twip: -240 and 2400
    // both give 240.
    const double twips = format.size < 0 ? -double(format.size) : double(format.size) / 10;
    const int32_t version = field.contentVersion();
    const coreplayer::CorePlayer* player = field.movie() ? field.movie()->player : nullptr;
    // The rounded form needs both content of version 8 and a player in that mode; a field without
    // a player is judged by its content alone.
    const bool floatForm = version >= 8 && (!player || player->isSwf8OrLater());
    double size;
    if (floatForm) {
        size = std::round(twips * field.textMatrix.getA());
    } else {
        // The older form multiplies in 16.16 fixed point and drops the fraction. At a matrix scale
        // of 0.05, 250 twips give 250 * 3277 >> 16 = 12, where the rounded form gives 13.
        const int64_t scale = int64_t(std::llround(field.textMatrix.getA() * 65536));
        size = double((int64_t(twips) * scale) >> 16);
    }
    // From version 8 on, text scaled down to nothing keeps one pixel; older content can end up
    // with size 0.
    if (version > 7 && size == 0) size = 1;
    return size;
}

// Bold is 2 and italic 1, so bold italic is 3. createDeviceFont takes the code apart with the same
// bits and the font cache compares it, so the places must agree.
uint32_t deviceStyleCode(uint32_t flags) {
    return ((flags & kBold) ? 2u : 0u) | ((flags & kItalic) ? 1u : 0u);
}

// A name the device lacks, or an empty one, gives the plain system font without bold or italic.
// Null is left for a missing glue, a name that is not UTF-8 and a device without that system font.
const SfntFont* createDeviceFont(TextEngineGlue* glue, const std::string& name, uint32_t style) {
    if (!glue || !isUtf8(name)) return nullptr;
    if (SfntFont* face = deviceFaceNamed(glue, name, (style & 2) != 0, (style & 1) != 0)) return face;
    return deviceFaceNamed(glue, kSystemFont, false, false);
}

const SfntFont* findOrCreateDeviceFont(TextEngineGlue* glue, coreplayer::CorePlayer* player,
                                       const std::string& name, uint32_t style, int32_t size) {
    // A whole number of pixels, which a float holds exactly up to 2^24, so the cache's exact
    // comparison of sizes works.
    const float pixels = float(size);
    if (player && !name.empty())
        if (const SfntFont* cached = player->deviceFontCache.find(name, pixels, style)) return cached;
    const SfntFont* font = createDeviceFont(glue, name, style);
    // The face is stored under the requested name even when it is the system font standing in, so
    // the next equal request skips the search. A failure is not stored and is tried again.
    if (font && player) player->deviceFontCache.insert(font, name, pixels, style);
    return font;
}

bool isDeviceFontAvailable(TextEngineGlue* glue, const std::string& name) {
    if (!glue) return false;
    const TextEngineLockScope lock;
    return createDeviceFont(glue, name, 0) != nullptr;
}

std::vector<std::string> enumerateDeviceFonts() {
    std::vector<std::string> families;
    for (std::string& family : host::UIFont::familyNames()) {
        if (family.size() > kLongestFamilyName) family.resize(kLongestFamilyName);
        // Names that begin with a dot, as kSystemFont does, stay out of the list.
        if (!family.empty() && family[0] != '.') families.push_back(std::move(family));
    }
    return families;
}

namespace {

// The owner's player comes first and the movie's is used only when there is none, the same order
// as in CTTextDevice::glue.
coreplayer::CorePlayer* playerOf(const RichEdit& field) {
    coreplayer::CorePlayer* player = field.owner ? field.owner->player : nullptr;
    if (!player && field.movie()) player = field.movie()->player;
    return player;
}

// The family a format falls back to when no name of its list gave a font: by the code
// page's double-byte flag before version 6, by the language of the field's font after.
const char* fallbackFamily(RichEdit& field, const ECharFormat& format, const std::string& lastToken) {
    if (field.contentVersion() < 6)
        return (format.flags & kDoubleByteFont) ? kDoubleByteFamily : kDefaultFamily;
    switch (field.getFontLanguageCode()) {
        case kJapanese:
            // `lastToken` matters only here: a Mincho name in either script selects the Mincho
            // family, another name or none the monospaced one.
            return lastToken.find(kMinchoShiftJis) != std::string::npos ||
                           lastToken.find("Mincho") != std::string::npos
                       ? kMinchoFamilyShiftJis
                       : kMonospaceFamilyShiftJis;
        case kKorean:
            return "AppleGothic";
        case kSimplifiedChinese:
            return "Heiti SC";
        case kTraditionalChinese:
            return "Heiti TC";
        default:
            return kDefaultFamily;
    }
}

}  // namespace

// Turns the format's font list into one face. The size does not affect which face is chosen; cut
// to whole pixels, it serves as part of the cache key. Content before version 6 supplies its names
// in its code page, later content in UTF-8.
const SfntFont* resolveDeviceFace(TextEngineGlue* glue, RichEdit& field, const ECharFormat& format) {
    if (!glue || !format.font) return nullptr;
    const int32_t version = field.contentVersion();
    const uint32_t style = deviceStyleCode(format.flags);
    const int32_t size = int32_t(devicePixelSize(field, format));
    coreplayer::CorePlayer* player = playerOf(field);
    const std::string name =
        mapGenericFontName(version < 6 ? format.font->codePageName() : format.font->utf8Name());
    // Held to the end of the function, over the fallback lookups as well as those of the list.
    const TextEngineLockScope lock;
    // Every name of the list in turn: the first one that is valid UTF-8 gives a font, the
    // system font when the device has none of its name.
    std::string lastToken;
    size_t at = 0;
    while (at <= name.size()) {
        size_t comma = name.find(',', at);
        // The last name has no comma, so its end is the string's end and `at` then becomes size +
        // 1, which stops the loop. For "A, B" of size 4, `at` goes 0, 2, 5.
        if (comma == std::string::npos) comma = name.size();
        size_t begin = at, end = comma;
        while (begin < end && name[begin] == ' ') ++begin;
        while (end > begin && name[end - 1] == ' ') --end;
        at = comma + 1;
        // Blank pieces, as in "A,,B", are skipped and leave `lastToken` at the name before them.
        if (begin == end) continue;
        lastToken = name.substr(begin, std::min(end - begin, kLongestToken));
        if (const SfntFont* face = findOrCreateDeviceFont(glue, player, lastToken, style, size)) return face;
    }
    const char* family = fallbackFamily(field, format, lastToken);
    // The two Shift-JIS families are not valid UTF-8, so createDeviceFont refuses them with null
    // and the call below decides.
    if (const SfntFont* face = findOrCreateDeviceFont(glue, player, family, style, size)) return face;
    // A Japanese family the device cannot name.
    return findOrCreateDeviceFont(glue, player, kDoubleByteFamily, style, size);
}

CTTextDevice::CTTextDevice(RichEdit& field) : EDevice(field) {}

CTTextDevice::~CTTextDevice() = default;

// Asked for anew on each call and null without a player, which resolveDeviceFace and
// fallbackFaceFor both accept.
TextEngineGlue* CTTextDevice::glue() const {
    const RichEdit& edit = field();
    coreplayer::CorePlayer* player = edit.owner ? edit.owner->player : nullptr;
    if (!player && edit.movie()) player = edit.movie()->player;
    return player ? player->getTextEngineGlue() : nullptr;
}

void CTTextDevice::selectFormatImpl(const ECharFormat& format) {
    // The size follows the field's text matrix, which may have changed since the same
    // format was selected last.
    const double size = devicePixelSize(field(), format);
    // A null face is remembered too: the search is repeated only when the format or the size
    // changes.
    if (formatValid_ && format_.equals(format) && size == pixelSize_) return;
    format_ = format;
    formatValid_ = true;
    pixelSize_ = size;
    engineFont_ = resolveDeviceFace(glue(), field(), format_);
}

// Returns the width in pixels, not rounded. Measuring passes a null context and drawing a real one
// through the same loop, so drawn text takes up the width that was measured. Cells are gathered
// into runs of one face, because a context shows glyphs in a single font at a time.
double CTTextDevice::layoutGlyphs(const EChar* cells, int32_t count, DeviceTextContext* context) {
    if (!cells || count <= 0 || !engineFont_) return 0;
    TextEngineGlue* engine = glue();
    const TextEngineLockScope lock;
    const int32_t version = field().contentVersion();
    const SfntFont* current = engineFont_;
    double scale = 0, spacing = 0;
    auto setScale = [&](const SfntFont* face) {
        const uint32_t units = coreplayer::unitsPerEm(face);
        scale = units ? pixelSize_ / units : 0;
        // Letter spacing is turned into font units because it is added to the glyph's advance
        // before scaling. At 12 pixels and 1000 units the scale is 0.012, so a spacing of 2
        // becomes 166.7 units and scales back to 2.
        spacing = version >= 8 && scale > 0 ? field().toDeviceUnits(format_.letterSpacing, false) / scale : 0;
    };
    setScale(current);
    const SfntFont* runFont = current;
    std::vector<uint16_t> glyphs;
    std::vector<double> advances;
    // `pen` is where the current run starts and `runAdvance` its width so far; their sum is the
    // position of the next glyph.
    double pen = 0, runAdvance = 0;
    auto drawRun = [&] {
        if (context && !glyphs.empty()) {
            context->setFont(runFont);
            context->setTextPosition(pen, 0);
            context->showGlyphsWithAdvances(glyphs.data(), advances.data(), glyphs.size());
        }
        // Cleared when only measuring as well, so a new run never starts with the glyphs of the
        // last.
        glyphs.clear();
        advances.clear();
    };
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = cells[i].code;
        coreplayer::FontStatus status = 0;
        // Each cell tries the selected face first, even after a fallback, so the text returns to
        // that face as soon as it has a glyph. If no face has one, glyph 0 of the selected face is
        // used.
        uint32_t glyph = coreplayer::glyphForChar(&status, engineFont_, code);
        const SfntFont* face = engineFont_;
        if (glyph == 0) {
            uint32_t fallbackGlyph = 0;
            if (const SfntFont* fallback = fallbackFaceFor(engine, code, format_, fallbackGlyph)) {
                face = fallback;
                glyph = fallbackGlyph;
            }
        }
        if (face != runFont) {
            // The order matters: the finished run is drawn at its own start before `pen` moves
            // past it, and the new face's scale is set before this cell's advance is computed.
            drawRun();
            pen += runAdvance;
            runAdvance = 0;
            runFont = face;
            setScale(face);
        }
        status = 0;
        double advance = scale * (spacing + coreplayer::horizontalAdvance(&status, face, glyph));
        // Spaces end the run's advance on a whole pixel.
        if (isWhiteSpace(code)) advance = std::trunc(runAdvance + std::trunc(advance)) - runAdvance;
        glyphs.push_back(uint16_t(glyph));
        advances.push_back(advance);
        runAdvance += advance;
    }
    // The last run has no change of face after it to draw it.
    drawRun();
    if (context) context->releaseFaceState();
    return pen + runAdvance;
}

float CTTextDevice::measureDeviceText(const EChar* cells, int32_t count, int32_t& outHeight) {
    // Set before the test, so the caller reads height 0 when there is no face.
    outHeight = 0;
    if (!engineFont_) return 0;
    const FontMetrics metrics = deviceMetrics();
    outHeight = metrics.ascent + metrics.descent;
    return float(std::trunc(layoutGlyphs(cells, count, nullptr)));
}

FontMetrics CTTextDevice::deviceMetrics() {
    FontMetrics metrics;
    if (!engineFont_) return metrics;
    const uint32_t units = coreplayer::unitsPerEm(engineFont_);
    if (!units) return metrics;
    const double scale = pixelSize_ / units;
    // Fractions are dropped: an ascender of 1900 in 2048 units at 12 pixels is 11.13, so 11. The
    // descent takes the absolute value and comes out positive for either sign in the font.
    metrics.ascent = int32_t(engineFont_->ascender * scale);
    metrics.descent = int32_t(std::abs(engineFont_->descender) * scale);
    metrics.mid = int32_t(pixelSize_);
    return metrics;
}

void CTTextDevice::begin(void* /*drawContext*/) {
    // A target left from an earlier pass is dropped, so ensureTarget builds one from the owner's
    // present state.
    target_.reset();
}

void CTTextDevice::endPlatformDraw() {
    target_.reset();
}

DeviceTextContext* CTTextDevice::ensureTarget() {
    if (target_) return target_.get();
    coreplayer::SObject* owner = field().owner;
    // No target is made without an owner and its player, or while depth() is 0. Glyphs go to the
    // raster target's own display list when the owner has one, otherwise to the player's.
    if (!owner || !owner->player || depth() == 0) return nullptr;
    coreplayer::DisplayList* list = owner->rasterTarget && owner->rasterTarget->owner
                                        ? owner->rasterTarget->owner
                                        : &owner->player->displayList;
    target_ =
        std::make_unique<DeviceTextContext>(owner->player, list, owner->getRasterContext(), &owner->edgeCache,
                                            &owner->colorList, 0, owner->getAntialiasScale());
    return target_.get();
}

DeviceRunFont CTTextDevice::runFont() {
    DeviceRunFont font;
    font.face = engineFont_;
    font.style = deviceStyleCode(format_.flags);
    font.pixelSize = pixelSize_;
    // In device units here, while layoutGlyphs converts the same spacing to font units.
    font.letterSpacing =
        field().contentVersion() >= 8 ? field().toDeviceUnits(format_.letterSpacing, false) : 0;
    const FontMetrics metrics = deviceMetrics();
    font.ascent = metrics.ascent;
    font.descent = metrics.descent;
    return font;
}

// Starts unlimited and narrows each axis by itself. An empty raster clip is returned as it is, so
// nothing turns it into a clip that lets drawing through.
Zunder::SRECT CTTextDevice::clipInPixels() const {
    Zunder::SRECT clip;
    clip.setHuge();
    if (!target_) return clip;
    const Zunder::SRECT& raster = target_->clip();
    const int32_t u = target_->aaScale();
    if (raster.isEmpty()) return raster;
    // Whole pixels the raster clip touches.
    auto floorDiv = [u](int64_t value) { return int32_t(value >= 0 ? value / u : -((-value + u - 1) / u)); };
    // Bounds near the ends of the integer range mean no limit on this axis, which then stays huge
    // instead of being divided.
    if (raster.xmin > INT32_MIN / 2 && raster.xmax < INT32_MAX / 2)
        clip.xmin = floorDiv(raster.xmin), clip.xmax = -floorDiv(-int64_t(raster.xmax));
    if (raster.ymin > INT32_MIN / 2 && raster.ymax < INT32_MAX / 2)
        clip.ymin = floorDiv(raster.ymin), clip.ymax = -floorDiv(-int64_t(raster.ymax));
    return clip;
}

void CTTextDevice::drawRunInto(DeviceTextContext& context, const ECharFormat& format, const EChar* cells,
                               int32_t count, int32_t x, int32_t y) {
    // A copy, because selecting the other format replaces the current one; it is selected again at
    // the end, so the field's own drawing goes on with its face and size.
    const ECharFormat kept = selectedFormat();
    selectFormat(format);
    if (engineFont_) {
        context.saveState();
        // The context's y runs up from its bottom: at a height of 100, y = 30 becomes 70.
        context.translate(x, context.height() - y);
        context.setTextMatrixIdentity();
        context.setFontSize(pixelSize_);
        // Opaque white, without the field's colour transform that drawDeviceText applies.
        context.setFillColor(colourOf(0xFFFFFFFF, false));
        layoutGlyphs(cells, count, &context);
        context.restoreState();
    }
    selectFormat(kept);
}

void CTTextDevice::drawDeviceText(const EChar* cells, int32_t count, uint32_t colour, int32_t x, int32_t y) {
    if (runSink_) {
        if (engineFont_)
            runSink_->deviceRun(*this, cells, count, field().colorTransform.applyToColor(colour), x, y);
        return;
    }
    DeviceTextContext* context = ensureTarget();
    if (!context || !engineFont_) return;
    coreplayer::SObject* owner = field().owner;
    // Set on each call, since the rectangles and lines drawn on the same target can leave it on
    // the decoration lists. The owner needs no test: a target is only made for a field that has
    // one.
    context->setLists(&owner->edgeCache, &owner->colorList);
    context->saveState();
    context->translate(x, context->height() - y);
    context->setTextMatrixIdentity();
    context->setFontSize(pixelSize_);
    context->setFillColor(colourOf(field().colorTransform.applyToColor(colour), false));
    layoutGlyphs(cells, count, context);
    context->restoreState();
}

bool CTTextDevice::fillDeviceRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    DeviceTextContext* context = ensureTarget();
    if (!context) return true;
    context->setLists(&field().decorations.edges, &field().decorations.colours);
    const int32_t height = context->height();
    const int32_t top = height - y1, bottom = height - y2;
    context->saveState();
    // The colour is used without the field's transform and its alpha byte is ignored.
    context->setFillColor(colourOf(colour, true));
    // The height passed is negative: at a context height of 100, y from 10 to 30 gives top 90 and
    // bottom 70, so the rectangle runs 20 down from 90.
    context->fillRect(x1, top, x2 - x1, bottom - top);
    context->restoreState();
    return true;
}

bool CTTextDevice::drawDeviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                  bool toFieldList) {
    DeviceTextContext* context = ensureTarget();
    if (!context) return true;
    coreplayer::SObject* owner = field().owner;
    if (toFieldList)
        context->setLists(&field().decorations.edges, &field().decorations.colours);
    else
        context->setLists(&owner->edgeCache, &owner->colorList);
    const double height = context->height();
    context->saveState();
    context->setStrokeColor(colourOf(field().colorTransform.applyToColor(colour), false));
    // The half pixel puts both ends on pixel centres: at a height of 100, row 10 lies between 90
    // and 89, so the line runs at 89.5.
    context->strokeLineSegment({x1 + 0.5, height - y1 - 0.5}, {x2 + 0.5, height - y2 - 0.5});
    context->restoreState();
    return true;
}

void CTTextDevice::setDeviceClipRect(const Zunder::SRECT& rect) {
    DeviceTextContext* context = ensureTarget();
    // An empty rectangle leaves the clip as it was; it does not hide everything.
    if (!context || rect.isEmpty()) return;
    const int32_t height = context->height();
    // Not enclosed in a saved state, so the clip stays on the target for later drawing, whose own
    // save and restore pairs return to it. The origin is the lower edge: rows 10 to 30 at a height
    // of 100 start at 70.
    context->clipToRect(rect.xmin, height - rect.ymax, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
}

void CTTextDevice::drawGlyphRun(DeviceTextContext& target, int32_t aaScale, const Zunder::MATRIX& matrix,
                                const Zunder::ColorTransform& colorTransform, const DeviceGlyphRun& run,
                                uint32_t rotation, size_t count, const DeviceGlyphRecord* glyphs) {
    if (!run.font || count == 0 || !glyphs) return;
    std::vector<uint16_t> ids(count);
    std::vector<DeviceTextContext::Point> points(count);
    target.saveState();
    // The render matrix from the line's pixels (y up in the context, whose y runs up from
    // its bottom) to the context: s = 20 / the anti-aliasing scale, divided exactly (a
    // whole quotient would shrink the glyphs at 8 and 16 sub-pixels).
    const int32_t u = aaScale;
    // An anti-aliasing scale of 8 gives 2.5, and 0 gives 0 instead of a division by zero.
    const double s = u ? double(coreplayer::kTwipsPerPixel) / u : 0.0;
    const double height = target.height();
    // The matrix has y running down while both the line's pixels and the context have it running
    // up. Flipping y on both sides changes the sign of b and c, keeps a and d, and measures ty
    // from the top of the context.
    target.concat({matrix.getA() * s, -matrix.getB() * s, -matrix.getC() * s, matrix.getD() * s,
                   u ? double(matrix.tx) / u : 0.0, u ? height - double(matrix.ty) / u : height});
    target.setTextMatrixIdentity();
    // The pens below already hold the final positions, so spacing must not be added to them.
    target.setCharacterSpacing(0);
    target.setFont(run.font);
    // Sizes and pens are counted in 1/2048: 24576 is 12.
    target.setFontSize(run.size / 2048.0);
    const uint32_t argb = colorTransform.applyToColor(run.colour);
    target.setFillColor({((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                         (argb >> 24) / 255.0});
    // The glyphs turn with the context; their pens are turned back, so they stay where
    // the line put them.
    const uint32_t turn = coreplayer::composeRotation(rotation, run.rotation) & 3;
    static constexpr DeviceTextContext::Transform kTurns[4] = {
        {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
    if (turn) target.concat(kTurns[turn]);
    for (size_t i = 0; i < count; ++i) {
        ids[i] = uint16_t(glyphs[i].glyph & 0xFFFF);
        // The pen with y up.
        const double x = glyphs[i].x / 2048.0, y = -glyphs[i].y / 2048.0;
        switch (turn) {
            case 1:
                // Undoes the turn for the position only: a pen at (3, 5) is stored as (5, -3), and
                // the quarter turn takes that back to (3, 5). The other cases do the same with
                // their own inverses, so kTurns and this switch must change together.
                points[i] = {y, -x};
                break;
            case 2:
                points[i] = {-x, -y};
                break;
            case 3:
                points[i] = {-y, x};
                break;
            default:
                points[i] = {x, y};
                break;
        }
    }
    target.showGlyphsAtPositions(ids.data(), points.data(), count);
    target.restoreState();
}

}  // namespace textclassic
