#pragma once
// The elements of a script Vector.<String> as texts, for the globalization tests.

#include <string>
#include <vector>

#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {

template <class World>
std::vector<std::string> vectorTexts(World& world, Atom vector) {
    auto* list = dynamic_cast<VectorBaseObject*>(atomObject(vector));
    std::vector<std::string> texts;
    for (uint32_t i = 0; list && i < list->getLength(); ++i)
        texts.push_back(world.textOf(list->getUintProperty(i)));
    return texts;
}

}  // namespace Quenvar
