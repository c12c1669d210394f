#pragma once
// The measuring (and later drawing) device of a classic text field. It works in one of two
// modes, chosen by the outermost bracket: embedded-font outlines, whose glyphs, advances,
// kerning and metrics come from the DefineFont2/DefineFont3 characters of the movies, and
// device text, which the platform's device fonts measure and draw. This base class holds the
// embedded-font half; the device-text operations are virtual, and without device fonts they
// measure 0 and report no metrics.
//
// Invariants:
// - `modeFixedByOutermostBracket`: `mode` is None exactly while no bracket is open, and
//   nested brackets keep the mode the outermost one chose.
// - `usableEmbeddedFont`: a font the lookup hands out is a font character of the second
//   or third form with the layout flag whose code table, advances and glyph count agree,
//   so glyph indices from its code table index its advances.
//
// Lengths are in twips: an embedded-font field lays out in twips, so its device units
// are twips and letter spacing needs no conversion.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "text/classic/TextFormats.h"

namespace coreplayer {
struct SCharacter;
}

namespace render {
class RColor;
struct REdge;
}  // namespace render

namespace textclassic {

class RichEdit;
class SMaravexRenderer;

// A second- or third-form font's name: the body after its id holds the flags, language
// and name-length bytes, then the name. Empty when the body does not hold it whole.
std::optional<std::string> embeddedFontName(const coreplayer::SCharacter& font);

enum class DeviceMode : uint32_t { None = 0, DeviceText = 1, EmbeddedOutlines = 2 };

struct FontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    // The font's own leading (the line leading comes from the paragraph format).
    int32_t leading = 0;
    // The third metric of a character format: tabs without stops advance by four of it.
    int32_t mid = 0;
};

// A run of embedded-font glyphs as measuring places it and drawing will: a glyph per cell
// that has one (missing codes take no room), with its advance in twips.
struct EmbeddedRun {
    struct Glyph {
        uint16_t index = 0;
        uint16_t code = 0;
        int32_t advance = 0;
    };
    const coreplayer::SCharacter* font = nullptr;
    int32_t height = 0;  // twips, the absolute font size
    int32_t emSquare = 0;
    bool snapToPixels = false;
    int16_t trailingKern = 0;
    std::vector<Glyph> glyphs;

    int64_t width() const;
};

class EDevice {
public:
    static constexpr uint16_t kMissingGlyph = 0xFFFF;
    static constexpr int32_t kEmSquare = 1024;
    static constexpr int32_t kThirdFormEmSquare = 20480;

    explicit EDevice(RichEdit& field);
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;
    virtual ~EDevice();

    // a / b, 0 for b == 0 (and -a for b == -1, which cannot overflow the quotient).
    static int32_t divide(int32_t a, int32_t b);

    // Brackets: every measuring caller opens one (`drawContext` null when it only
    // measures) and closes it with `end`.
    void beginDraw(void* drawContext);
    // True when the last bracket closed.
    bool endDraw();
    void end();
    void resetDrawState();
    DeviceMode mode() const { return mode_; }
    int32_t depth() const { return depth_; }
    bool modeFixedByOutermostBracket() const { return (depth_ == 0) == (mode_ == DeviceMode::None); }

    // The format the next measurements use.
    void selectFormat(const ECharFormat& format);
    const ECharFormat& selectedFormat() const { return selected_; }
    // Fills `format`'s ascent, descent and third metric as selected in the current mode
    // and marks them cached.
    void computeFormatMetrics(ECharFormat& format);
    FontMetrics metrics();

    // Embedded fonts, by the format's font name and style: the owner's movie first, then
    // the player's other movies; null when none is usable.
    const coreplayer::SCharacter* findEmbeddedFont(const ECharFormat& format) const;
    static bool usableEmbeddedFont(const coreplayer::SCharacter& font);
    static int32_t emSquareOf(const coreplayer::SCharacter& font);
    // The glyph of `code` in the font's code table, kMissingGlyph when it has none.
    static uint16_t findGlyphIndex(const coreplayer::SCharacter* font, uint16_t code);
    // One index per cell; empty for no cells or no font.
    std::vector<uint16_t> glyphIndicesFor(const ECharFormat& format, const EChar* cells, int32_t count) const;
    FontMetrics embeddedFontMetrics() const;

    // The run of `count` cells in the selected format; `nextCell` is the code after the run
    // (0 at the end of a line), which the last cell's kerning pair uses.
    EmbeddedRun layoutEmbeddedRun(const EChar* cells, uint16_t nextCell, int32_t count) const;
    // The width of the run in twips (device units in device-text mode).
    double measureText(const EChar* cells, uint16_t nextCell, int32_t count, int16_t* outTrailingKern);

    // Drawing (`EDeviceDraw.cpp`), on the software path, in device units. Every colour
    // (0xAARRGGBB) passes through the field's colour transform. Glyphs and underlines go
    // to the owner's render cache; the box and filled rectangles of an embedded-font
    // field to its decorations; the text area's clip to its clip shapes. Device text has
    // no platform here: its glyphs draw nothing.
    //
    // The colour of `argb` in the list: an equal one when it holds one, else a new one at
    // its head ordered above every other (null when none could be made).
    render::RColor* getSolidColor(uint32_t argb, render::RColor** listHead);
    void fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void drawBackgroundAndBorder(const Zunder::SRECT& box, uint32_t borderColour, uint32_t backgroundColour,
                                 bool border, bool background);
    // A line one pixel wide, horizontal or vertical, joining the owner's cache unless
    // `toFieldList`.
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool toFieldList);
    // Clips the text drawn after it to the rectangle.
    void setClipRect(const Zunder::SRECT& rect);
    // The run with its pen at (x, y), the baseline; `nextCell` kerns the last cell.
    void drawText(int32_t x, int32_t y, const EChar* cells, uint16_t nextCell, int32_t count,
                  uint32_t colour);
    // While set, embedded-font glyphs are drawn through the anti-aliased glyph renderer
    // instead of as outlines.
    SMaravexRenderer* maravex = nullptr;

protected:
    RichEdit& field() const { return field_; }
    // The platform's device fonts; none here.
    virtual float measureDeviceText(const EChar* /*cells*/, int32_t /*count*/, int32_t& outHeight) {
        outHeight = 0;
        return 0;
    }
    virtual FontMetrics deviceMetrics() { return {}; }
    virtual void selectFormatImpl(const ECharFormat& /*format*/) {}
    // Opens and ends the platform's part of a device-text bracket.
    virtual void begin(void* /*drawContext*/) {}
    virtual void endPlatformDraw() {}
    virtual void drawDeviceText(const EChar* /*cells*/, int32_t /*count*/, uint32_t /*colour*/, int32_t /*x*/,
                                int32_t /*y*/) {}
    // Device-text mode's rectangles, lines and clip when the platform draws them itself
    // (true: drawn); otherwise they become edges of the field's lists as in the other mode.
    virtual bool fillDeviceRect(int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/, int32_t /*y2*/,
                                uint32_t /*colour*/) {
        return false;
    }
    virtual bool drawDeviceLine(int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/, int32_t /*y2*/,
                                uint32_t /*colour*/, bool /*toFieldList*/) {
        return false;
    }
    // The platform's part of clipping to the rectangle; the clip shapes are made as well.
    virtual void setDeviceClipRect(const Zunder::SRECT& /*rect*/) {}
    // The draw context of the open bracket, or null.
    void* drawContext() const { return context_; }

private:
    // Device units to the owner's raster units: the text matrix for embedded fonts, the
    // antialias scale for device text.
    Zunder::MATRIX toRaster() const;
    render::RColor* newSolidColor(uint32_t argb, render::RColor** listHead);
    // One device pixel in device units along x or y, never below 1.
    int32_t pixelInUnits(bool vertical) const;
    void drawAdvancedGlyphs(const EmbeddedRun& run, int64_t x, int64_t y, uint32_t colour);
    // A rectangle filled in `fill` into the list.
    void addRect(const Zunder::SRECT& rect, render::RColor* fill, render::REdge** listHead);

    RichEdit& field_;
    void* context_ = nullptr;
    DeviceMode mode_ = DeviceMode::None;
    int32_t depth_ = 0;
    ECharFormat selected_;
};

// Opens a bracket for its scope: a measuring one without a draw context.
class DeviceBracket {
public:
    explicit DeviceBracket(EDevice& device, void* drawContext = nullptr) : device_(device) {
        device_.beginDraw(drawContext);
    }
    DeviceBracket(const DeviceBracket&) = delete;
    DeviceBracket& operator=(const DeviceBracket&) = delete;
    ~DeviceBracket() { device_.end(); }

private:
    EDevice& device_;
};

}  // namespace textclassic
