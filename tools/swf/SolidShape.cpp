/*
 * Each style is appended before the path selects it by its 1-based index; a lineWidth of 0 leaves
 * the line array empty and lineColour unused.
 */
#include "tools/swf/SolidShape.h"

namespace swfwriter {

Shape solidShape(uint16_t id, Rgba colour, uint16_t lineWidth, Rgba lineColour) {
    Shape shape;
    shape.id = id;
    shape.version = 3;
    FillStyle fill;
    fill.color = colour;
    shape.styles.fills.push_back(fill);
    shape.path.fill0(1);
    if (lineWidth) {
        LineStyle line;
        line.width = lineWidth;
        line.color = lineColour;
        shape.styles.lines.push_back(line);
        shape.path.line(1);
    }
    return shape;
}

}  // namespace swfwriter
