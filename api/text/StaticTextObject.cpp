#include "api/text/StaticTextObject.h"

#include <cstdint>
#include <string>

#include "display/node/SObject.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

String* StaticTextObject::get_text() {
    static const std::u16string kLineEnd = u"\r";
    std::u16string text;
    bool hadSeparator = false;
    coreplayer::SObject* node = sobject();
    if (node) node->getStaticText(0, UINT32_MAX, &kLineEnd, text, hadSeparator);
    return core()->newStringUTF16(text.data(), int32_t(text.size()));
}

}  // namespace Quenvar
