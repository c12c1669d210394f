#pragma once
// Device text of static text (DefineText whose fonts carry DefineFontInfo device-font
// information): `CGClipScope` is the drawing target the display code hands down, a
// device text context with its state saved and clipped for the scope's life;
// `DeviceTextRenderer` draws runs of character codes with the device face of a font name.
//
// The renderer's initialisation resolves the name (UTF-8 from version 6 content, else the
// code-page bytes, the generic names mapped) in the style of the DefineFontInfo flags
// (0x02 bold, 0x04 italic) to a device face, falling back to the default family; it
// answers 0 when it has a face. A run is drawn at a pixel size and a horizontal scale
// ratio from its pen on the baseline, each code followed by its advance in device pixels.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/geom/SRECT.h"

namespace coreplayer {

class DeviceTextContext;
class TextEngineGlue;
struct SfntFont;

class CGClipScope {
public:
    // Saves the context's state and clips it to `rect` (device pixels, y down), or keeps
    // its clip without one. Destroying the scope restores the state.
    static CGClipScope* create(DeviceTextContext* context, const Zunder::SRECT* rect);
    CGClipScope(DeviceTextContext* context, const Zunder::SRECT* rect);
    virtual ~CGClipScope();
    CGClipScope(const CGClipScope&) = delete;
    CGClipScope& operator=(const CGClipScope&) = delete;

    DeviceTextContext* context() const { return m_context; }
    // The rectangle the scope clips to (the huge rectangle without one).
    const Zunder::SRECT& clip() const { return m_clip; }

private:
    DeviceTextContext* m_context;
    Zunder::SRECT m_clip;
};

class DeviceTextRenderer {
public:
    static constexpr uint8_t kBold = 0x02, kItalic = 0x04;

    explicit DeviceTextRenderer(TextEngineGlue* glue) : m_glue(glue) {}

    // 0 when the name has a device face to draw with. Takes the text engine lock.
    int32_t init(int32_t size, const std::string& name, uint8_t flags, CGClipScope* target, bool probe,
                 int32_t swfVersion);
    // `ratio` is the horizontal scale in 16.16; (x, y) the pen on the baseline in device
    // pixels; `advances` in device pixels. Takes the text engine lock.
    void drawRun(CGClipScope* target, int32_t size, int32_t ratio, int32_t x, int32_t y, uint32_t argb,
                 const uint16_t* codes, const int32_t* advances, size_t count);

    const SfntFont* face() const { return m_face; }
    int32_t size() const { return m_size; }
    bool probing() const { return m_probe; }

private:
    TextEngineGlue* m_glue;
    const SfntFont* m_face = nullptr;
    int32_t m_size = 0;
    bool m_probe = false;
};

}  // namespace coreplayer
