// Drawing a classic text field: its box, then its visible lines from `scrollV` down, each
// cut into runs of one character format (tabs apart; from version 8 a justified
// paragraph's runs also end after every space) placed at their columns less `scrollH`,
// with underlines and paragraph bullets. The first visible line is drawn even when it is
// taller than the text area; a later line whose descent passes the area's bottom ends the
// drawing. The text area clips the glyphs on the software path.

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/SMaravexRenderer.h"

namespace textclassic {

using namespace linegeometry;

namespace {

constexpr uint16_t kBulletFromVersion6 = 0x2022;
constexpr uint16_t kBulletBelowVersion6 = 0x95;
constexpr uint32_t kBlack = 0xFF000000;
// The bullet hangs this far left of its paragraph's text.
constexpr int32_t kBulletOffset = 360;

// Device text is drawn only through a matrix without rotation or skew and with positive
// scales.
bool isUprightScale(const Zunder::MATRIX& m) {
    if (m.isFloat())
        return std::abs(m._fp.b) < 1.0f / 4096 && std::abs(m._fp.c) < 1.0f / 4096 && m._fp.a > 0 &&
               m._fp.d > 0;
    return std::abs(m._fixed.b) < 16 && std::abs(m._fixed.c) < 16 && m._fixed.a > 0 && m._fixed.d > 0;
}

int32_t truncatedX(double x) {
    return int32_t(std::clamp(x, double(INT32_MIN), double(INT32_MAX)));
}

// One line's runs, glyphs, underlines and bullet.
class LineDrawing {
public:
    LineDrawing(RichEdit& field, int32_t line, int64_t top, const RichEdit::LineMetrics& metrics)
        : field_(field),
          device_(field.device()),
          line_(field.line(line)),
          index_(line),
          top_(top),
          metrics_(metrics),
          paragraph_(paragraphOf(field, line)),
          password_(field.has(kPassword)),
          drawnLength_(line_.textLengthWithoutBreak()) {}

    void draw() {
        const bool justify = field_.contentVersion() >= 8 && paragraph_.align == storage::TextAlign::Justify;
        for (int32_t column = 0; column < drawnLength_;) {
            const int32_t start = column;
            const bool tabs = isTab(start);
            if (tabs) {
                while (column < drawnLength_ && isTab(column)) ++column;
            } else {
                const uint16_t format = cell(start).charFormat;
                while (column < drawnLength_ && cell(column).charFormat == format && !isTab(column)) {
                    ++column;
                    if (justify && cell(column - 1).code == kSpace) break;
                }
            }
            drawRun(start, column, tabs);
        }
    }

private:
    const EChar& cell(int32_t column) const { return line_.chars[size_t(column)]; }
    bool isTab(int32_t column) const { return !password_ && cell(column).code == kTab; }
    int32_t runX(int32_t column) const {
        return truncatedX(field_.columnX(index_, column) - double(field_.scrollH));
    }

    void drawRun(int32_t start, int32_t end, bool tabs) {
        const ECharFormat* format = field_.charFormatAt(cell(start).charFormat);
        if (!format) return;
        const int32_t x = runX(start);
        const int32_t baseline = clamped(top_ + metrics_.ascent);
        device_.selectFormat(*format);
        if (!tabs) drawGlyphs(start, end, x, baseline, format->color);
        if (format->flags & kUnderline) {
            const int32_t underlineY = clamped(top_ + metrics_.ascent + metrics_.descent / 2);
            const int32_t endX = std::min(runX(end), field_.bounds.xmax);
            device_.drawLine(x, underlineY, endX, underlineY, format->color, false);
        }
        if (start == 0 && paragraph_.bullet && startsParagraph(field_, index_))
            drawBullet(end, x, baseline, *format);
    }

    // A password field shows one "*" per cell; a mask that cannot be made leaves the run
    // undrawn rather than showing the real characters.
    void drawGlyphs(int32_t start, int32_t end, int32_t x, int32_t baseline, uint32_t colour) {
        const int32_t count = end - start;
        const uint16_t next = end < drawnLength_ ? cell(end).code : 0;
        if (!password_) {
            device_.drawText(x, baseline, &cell(start), next, count, colour);
            return;
        }
        std::vector<EChar> masked;
        try {
            masked = maskedCopy(&cell(start), count);
        } catch (const std::bad_alloc&) {
            return;
        }
        device_.drawText(x, baseline, masked.data(), end < drawnLength_ ? kPasswordMask : 0, count, colour);
    }

    // Below version 8 the bullet is black; from 8 it takes the colour of the run after
    // this one, else this run's.
    void drawBullet(int32_t end, int32_t x, int32_t baseline, const ECharFormat& format) {
        const int32_t version = field_.contentVersion();
        uint32_t colour = format.color;
        if (version < 8) {
            colour = kBlack;
        } else if (end < drawnLength_) {
            if (const ECharFormat* next = field_.charFormatAt(cell(end).charFormat)) colour = next->color;
        }
        const EChar first = cell(0);
        const EChar bullet{version >= 6 ? kBulletFromVersion6 : kBulletBelowVersion6, first.charFormat,
                           first.paraFormat};
        if (const ECharFormat* firstFormat = field_.charFormatAt(first.charFormat))
            device_.selectFormat(*firstFormat);
        device_.drawText(clamped(int64_t(x) - field_.toDeviceUnits(kBulletOffset, false)), baseline, &bullet,
                         0, 1, colour);
    }

    static int32_t clamped(int64_t value) {
        return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }

    RichEdit& field_;
    EDevice& device_;
    const ELine& line_;
    const int32_t index_;
    const int64_t top_;
    const RichEdit::LineMetrics metrics_;
    const EParaFormat& paragraph_;
    const bool password_;
    const int32_t drawnLength_;
};

}  // namespace

void RichEdit::draw(void* drawContext, const uint8_t* /*renderFlags*/, const Zunder::SRECT* clipRect,
                    const Zunder::SRECT* boxRect) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device, drawContext);
    updateTextMatrix();
    const bool embedded = has(kEmbeddedFonts);
    if (!embedded && !isUprightScale(textMatrix)) return;
    if (clipRect && !embedded) device.setClipRect(*clipRect);
    if (has(kBorder) || has(kBackground)) {
        Zunder::SRECT box = recordBounds;
        if (!embedded) {
            if (boxRect)
                box = *boxRect;
            else
                textMatrix.transformRect(recordBounds, box);
        }
        device.drawBackgroundAndBorder(box, borderColor, backgroundColor, has(kBorder), has(kBackground));
    }
    if (has(kDrawSuppress) || bounds.isEmpty()) return;
    if (owner) device.setClipRect(bounds);
    scrollV = std::clamp(scrollV, 0, std::max(getMaxScrollV(), 0));
    // Advanced fields draw their glyphs through the anti-aliased glyph renderer.
    std::optional<SMaravexRenderer> maravex;
    if (embedded && owner && owner->player && Maravex::usesAdvancedAntiAliasing(*owner)) {
        if (MaravexEngine* engine = owner->player->getMaravex()) {
            maravex.emplace(engine, owner, this, textMatrix);
            if (maravex->beginText(false, false, nullptr)) device.maravex = &*maravex;
        }
    }
    struct RendererRelease {
        EDevice& device;
        ~RendererRelease() { device.maravex = nullptr; }
    } release{device};
    drawLines();
    if (maravex) maravex->endText();
}

void RichEdit::drawLines() {
    int64_t top = bounds.ymin;
    for (int32_t i = scrollV; i < lineCount(); ++i) {
        const LineMetrics metrics = lineMetrics(i);
        if (i > scrollV && top + metrics.ascent + metrics.descent > bounds.ymax) break;
        LineDrawing(*this, i, top, metrics).draw();
        top += metrics.height;
        if (top > bounds.ymax) break;
    }
}

void RichEdit::freeDrawCaches() {
    cacheBox.forget();
    for (render::EEdgeList* list : {&decorations, &clipShapes}) {
        if (owner) owner->player->edgeAllocator.freeChain(list->edges);
        list->edges = nullptr;
        while (render::RColor* colour = list->colours) {
            list->colours = colour->nextInShape;
            delete colour;
        }
    }
}

}  // namespace textclassic
