#pragma once
// The native half of a StaticText, the script face of a static text a timeline placed:
// its text is read from the glyphs of its node.

#include "api/display/DisplayObject.h"

namespace Quenvar {

class StaticTextObject : public DisplayObject {
public:
    using DisplayObject::DisplayObject;

    // The characters of every glyph, lines separated by a carriage return; the empty
    // string for a node without text.
    String* get_text();
};

}  // namespace Quenvar
