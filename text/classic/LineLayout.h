#pragma once
// Hooks that keep a classic text field laid out: a replacement or deletion relayouts the
// lines it touched through `RichEdit::relayoutFrom` (the line layout in
// `LineLayout.cpp`), with font selection and glyph checks on the field's text device.

#include <cstdint>
#include <optional>
#include <vector>

#include "text/classic/RichEdit.h"

namespace textclassic {

// What measuring a line, building its runs and placing its columns share.
namespace linegeometry {

constexpr uint16_t kTab = 9;
constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kNoBreakSpace = 0xA0;
constexpr uint16_t kPasswordMask = 0x2A;
constexpr int32_t kBulletIndent = 720;

// The paragraph format of a line's first cell; the field's own for an empty line.
const EParaFormat& paragraphOf(const RichEdit& field, int32_t line);
// Line 0, or the line after an empty line or a hard break.
bool startsParagraph(const RichEdit& field, int32_t line);
// First-line indent (on a paragraph's first line), block indent and bullet, device units.
int32_t lineIndent(const RichEdit& field, int32_t line, const EParaFormat& paragraph);
// The first tab stop right of `x` on a line; stops count from the left edge plus the
// line's effective left margin (an image inset beside it included).
std::optional<int64_t> tabStopAfter(const RichEdit& field, int32_t line, const EParaFormat& paragraph,
                                    double x);
// Without stops a tab goes to the next multiple of four times the format's third metric;
// none when that metric is 0.
std::optional<int64_t> defaultTabAfter(RichEdit& field, uint16_t charFormat, int64_t x);
// The blanks (spaces and no-break spaces) at the end of a line, each measured alone, and
// whether the line ends its paragraph (the field's last line, or a LF among its final
// breaks and blanks).
struct TrailingBlanks {
    int32_t width = 0;
    int32_t count = 0;
    bool paragraphEnd = false;
};
TrailingBlanks trailingBlanks(RichEdit& field, int32_t line);
// The cells with every code masked as "*".
std::vector<EChar> maskedCopy(const EChar* cells, int32_t count);

}  // namespace linegeometry

class LineLayoutHooks : public TextDeviceHooks {
public:
    void rewrap(RichEdit& field, int32_t first, int32_t last) override;
    void rewrapLineLegacy(RichEdit& field, int32_t line) override;
};

}  // namespace textclassic
