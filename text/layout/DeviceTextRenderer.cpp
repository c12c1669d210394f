/*
 * Draws runs of character codes in a device font onto a `DeviceTextContext`. `init` chooses the
 * face, and `drawRun` draws nothing until that has succeeded; it then maps codes to glyphs, sets
 * up the context and shows the run. A `CGClipScope` saves the context's state when made and
 * restores it when destroyed, so nested scopes must end in reverse order.
 */
#include "text/layout/DeviceTextRenderer.h"

#include <vector>

#include "text/layout/CTTextDevice.h"
#include "text/layout/DeviceTextContext.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

namespace {

constexpr const char* kRendererDefaultFamily = "Times New Roman";

}  // namespace

CGClipScope* CGClipScope::create(DeviceTextContext* context, const Zunder::SRECT* rect) {
    return new CGClipScope(context, rect);
}

CGClipScope::CGClipScope(DeviceTextContext* context, const Zunder::SRECT* rect) : m_context(context) {
    m_clip.setHuge();
    if (rect) m_clip = *rect;
    if (!m_context) return;
    m_context->saveState();
    if (rect && !rect->isEmpty()) {
        const int32_t height = m_context->height();
        // The rectangle's y runs down and the context's runs up, so its lower edge `ymax` becomes
        // the origin: at height 100, y from 10 to 30 becomes 70 with a height of 20.
        m_context->clipToRect(rect->xmin, height - rect->ymax, double(rect->xmax) - rect->xmin,
                              double(rect->ymax) - rect->ymin);
    }
}

CGClipScope::~CGClipScope() {
    if (m_context) m_context->restoreState();
}

int32_t DeviceTextRenderer::init(int32_t size, const std::string& name, uint8_t flags,
                                 CGClipScope* /*target*/, bool probe, int32_t /*swfVersion*/) {
    m_size = size;
    m_probe = probe;
    // Cleared first, so a failed `init` leaves no earlier face for `drawRun` to use.
    m_face = nullptr;
    if (!m_glue) return -1;
    const bool bold = (flags & kBold) != 0, italic = (flags & kItalic) != 0;
    const std::string family = textclassic::mapGenericFontName(name);
    const TextEngineLockScope lock;
    m_face = textclassic::deviceFaceNamed(m_glue, family, bold, italic);
    // The fallback family keeps the requested style; the result is -1 when it has no face either.
    if (!m_face) m_face = textclassic::deviceFaceNamed(m_glue, kRendererDefaultFamily, bold, italic);
    return m_face ? 0 : -1;
}

void DeviceTextRenderer::drawRun(CGClipScope* target, int32_t size, int32_t ratio, int32_t x, int32_t y,
                                 uint32_t argb, const uint16_t* codes, const int32_t* advances,
                                 size_t count) {
    DeviceTextContext* context = target ? target->context() : nullptr;
    if (!context || !m_face || !codes || count == 0 || size <= 0 || ratio <= 0) return;
    const TextEngineLockScope lock;
    const double horizontal = ratio / 65536.0;
    std::vector<uint16_t> glyphs(count);
    std::vector<double> steps(count);
    for (size_t i = 0; i < count; ++i) {
        FontStatus status = 0;
        glyphs[i] = uint16_t(glyphForChar(&status, m_face, codes[i]));
        // The advances are device pixels; the run's x is scaled by the ratio.
        steps[i] = advances ? advances[i] / horizontal : 0;
    }
    DeviceTextContext::Transform stretch;
    stretch.a = horizontal;
    context->saveState();
    // The move is set before the stretch, so `x` itself is not scaled.
    context->translate(x, context->height() - y);
    context->concat(stretch);
    context->setTextMatrixIdentity();
    context->setTextPosition(0, 0);
    context->setFont(m_face);
    context->setFontSize(size);
    DeviceTextContext::Colour colour;
    colour.red = ((argb >> 16) & 0xFF) / 255.0;
    colour.green = ((argb >> 8) & 0xFF) / 255.0;
    colour.blue = (argb & 0xFF) / 255.0;
    colour.alpha = (argb >> 24) / 255.0;
    context->setFillColor(colour);
    context->showGlyphsWithAdvances(glyphs.data(), steps.data(), count);
    // The instance was made over `m_face`, so it has to go before `lock` ends with this scope.
    context->releaseFaceState();
    context->restoreState();
}

}  // namespace coreplayer
