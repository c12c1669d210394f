#pragma once
// The platform's text device: the `EDevice` of every classic text field, which measures
// and draws the fields without embedded fonts with the device's fonts. A selected format
// resolves to a device face of the text engine (`resolveDeviceFace`: the generic names
// mapped, the first usable name of a comma-separated list, else the family of the
// format's language), at the pixel size of the format under the
// field's text matrix. Runs are laid out glyph by glyph from the face's character map and
// advances; a character the face has no glyph for takes the first fallback face of its
// script that has one (glyph 0 of the face when none has).
//
// Drawing goes through a `DeviceTextContext` over the field's owner: glyphs and lines
// into the owner's render cache, the box into the field's decorations, so the text is
// painted with the owner's other content and clipped by the field's clip shapes. Device
// coordinates are device pixels; the context's y runs up, so every y is flipped on the
// way in and the text stands upright on its baseline.
//
// Faces are used under the process's text engine lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/classic/EDevice.h"

namespace Zunder {
struct ColorTransform;
struct MATRIX;
}  // namespace Zunder

namespace coreplayer {
class CorePlayer;
class DeviceTextContext;
class TextEngineGlue;
struct SfntFont;
}  // namespace coreplayer

namespace textclassic {

// The device family of a movie's generic font name ("_sans", "_serif", "_typewriter" and
// the Japanese ones, ASCII letters compared ignoring case); other names unchanged.
std::string mapGenericFontName(const std::string& name);

// The device face of a family or face name (UTF-8) in a style, or null when the device has
// none of that name. Under the text engine lock.
coreplayer::SfntFont* deviceFaceNamed(coreplayer::TextEngineGlue* glue, const std::string& name, bool bold,
                                      bool italic);

// The pixel size a format is shown at in the field: its size in twips (a positive size
// is taken as tenths) through the x scale of the field's text matrix, rounded from
// version 8 content on, truncated before; at least 1 from version 8.
double devicePixelSize(const RichEdit& field, const ECharFormat& format);

// The style code of a format's flags for the device: bold 2, italic 1.
uint32_t deviceStyleCode(uint32_t flags);

// The device font of a name (UTF-8) in a style code: the face of the name, or the system
// font when the device has none of that name; null for a name that is not UTF-8 or
// without the text engine. Under the text engine lock.
const coreplayer::SfntFont* createDeviceFont(coreplayer::TextEngineGlue* glue, const std::string& name,
                                             uint32_t style);
// `createDeviceFont` through the player's cache of recent fonts (`CTFontCache`): a hit is
// the answer, a font made is put in the cache. Under the text engine lock.
const coreplayer::SfntFont* findOrCreateDeviceFont(coreplayer::TextEngineGlue* glue,
                                                   coreplayer::CorePlayer* player, const std::string& name,
                                                   uint32_t style, int32_t size);
// Whether the device gives a font for the name: every name that is valid UTF-8 has one,
// the system font at worst. Takes the text engine lock.
bool isDeviceFontAvailable(coreplayer::TextEngineGlue* glue, const std::string& name);
// The device's font families, each at most 256 bytes, without the hidden ones (names
// beginning with ".").
std::vector<std::string> enumerateDeviceFonts();

// The device face of the format's font name and style in the field's content version,
// through the field's player's font cache: the generic names mapped, then the first name
// of the comma-separated list that is valid UTF-8. When none is, the family of the
// field's font language (Japanese, Korean, simplified or traditional Chinese, else Times
// New Roman; before version 6 by the format's double-byte flag). Null without the text
// engine. Takes the text engine lock.
const coreplayer::SfntFont* resolveDeviceFace(coreplayer::TextEngineGlue* glue, RichEdit& field,
                                              const ECharFormat& format);

// A run of text-engine glyphs the device draws: its face, its size (1/2048 pixel), its
// ARGB colour and its glyphs' rotation code.
struct DeviceGlyphRun {
    const coreplayer::SfntFont* font = nullptr;
    int32_t size = 0;
    uint32_t colour = 0;
    uint32_t rotation = 0;
};

// A glyph of a run: its pen on the line (1/2048 pixel, y down) and its id.
struct DeviceGlyphRecord {
    int32_t x = 0, y = 0;
    uint32_t glyph = 0;
};

class CTTextDevice;

// Takes a field's device text runs instead of its render cache while it is set on the
// field's device (`CTTextDevice::setRunSink`): a GPU drawing that shows each run from a
// texture of its own.
class DeviceRunSink {
public:
    virtual ~DeviceRunSink() = default;
    // A run of the selected format with its pen at (x, y) device pixels on the baseline,
    // in `argb`, the run's colour through the field's colour transform.
    virtual void deviceRun(CTTextDevice& device, const EChar* cells, int32_t count, uint32_t argb, int32_t x,
                           int32_t y) = 0;
};

// What a device run's pixels depend on besides its text: the selected format's face,
// style code, pixel size and letter spacing (device units, 0 before version 8), and the
// face's ascent and descent at that size.
struct DeviceRunFont {
    const coreplayer::SfntFont* face = nullptr;
    uint32_t style = 0;
    double pixelSize = 0;
    double letterSpacing = 0;
    int32_t ascent = 0, descent = 0;
};

class CTTextDevice final : public EDevice {
public:
    // Draws a run of text-engine glyphs into `target` in one call: `matrix` takes the
    // line's twips to raster units (`aaScale` of them to the pixel), the run's colour goes
    // through `colorTransform`, and the run turns by its rotation code composed with
    // `rotation`, the line's turn where the run starts. Nothing without a face. Under the
    // text engine lock.
    static void drawGlyphRun(coreplayer::DeviceTextContext& target, int32_t aaScale,
                             const Zunder::MATRIX& matrix, const Zunder::ColorTransform& colorTransform,
                             const DeviceGlyphRun& run, uint32_t rotation, size_t count,
                             const DeviceGlyphRecord* glyphs);

    explicit CTTextDevice(RichEdit& field);
    ~CTTextDevice() override;

    // The run's total advance in pixels; with a context, its glyphs are drawn from the
    // context's text position on.
    double layoutGlyphs(const EChar* cells, int32_t count, coreplayer::DeviceTextContext* context);

    // Device runs go to `sink` instead of the render cache while it is set.
    void setRunSink(DeviceRunSink* sink) { runSink_ = sink; }
    DeviceRunSink* runSink() const { return runSink_; }
    DeviceRunFont runFont();
    // The clip of the open bracket in device pixels, the huge rectangle without one.
    Zunder::SRECT clipInPixels() const;
    // The run in `format`, opaque white, with its pen at (x, y) in `context`'s device
    // pixels (y down); the selected format is selected again afterwards.
    void drawRunInto(coreplayer::DeviceTextContext& context, const ECharFormat& format, const EChar* cells,
                     int32_t count, int32_t x, int32_t y);

    const coreplayer::SfntFont* engineFont() const { return engineFont_; }
    double pixelSize() const { return pixelSize_; }
    // The context of the open drawing bracket, made on the first draw; null otherwise.
    coreplayer::DeviceTextContext* target() const { return target_.get(); }

protected:
    float measureDeviceText(const EChar* cells, int32_t count, int32_t& outHeight) override;
    FontMetrics deviceMetrics() override;
    void selectFormatImpl(const ECharFormat& format) override;
    void begin(void* drawContext) override;
    void endPlatformDraw() override;
    void drawDeviceText(const EChar* cells, int32_t count, uint32_t colour, int32_t x, int32_t y) override;
    bool fillDeviceRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
    bool drawDeviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                        bool toFieldList) override;
    void setDeviceClipRect(const Zunder::SRECT& rect) override;

private:
    coreplayer::TextEngineGlue* glue() const;
    // The context over the owner's lists, made on first use in a bracket.
    coreplayer::DeviceTextContext* ensureTarget();

    ECharFormat format_;
    bool formatValid_ = false;
    const coreplayer::SfntFont* engineFont_ = nullptr;
    double pixelSize_ = 0;
    std::unique_ptr<coreplayer::DeviceTextContext> target_;
    DeviceRunSink* runSink_ = nullptr;
};

}  // namespace textclassic
