#include "base/text/XMLToken16.h"

#include "base/memory/SystemAlloc.h"

namespace Zunder {

void XMLToken16::clear() {
    while (attributes) {
        Attribute* node = attributes;
        attributes = node->next;
        systemFree(node->name);
        systemFree(node->value);
        systemFree(node);
    }
    kind = 0;
    emptyElement = 0;
    hasEntities = 0;
    isEndTag = 0;
    start = 0;
    length = 0;
}

bool XMLToken16::addAttribute(char16_t* name, char16_t* value) {
    auto* node = static_cast<Attribute*>(systemAlloc(sizeof(Attribute), kSystemAllocMayFail));
    if (!node) {
        systemFree(name);
        systemFree(value);
        return false;
    }
    node->next = attributes;
    node->name = name;
    node->value = value;
    attributes = node;
    return true;
}

}  // namespace Zunder
