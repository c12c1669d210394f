#pragma once
// The class object of XMLTag, the reusable token record of XMLParser.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class XMLTagClass : public ClassClosure {
public:
    explicit XMLTagClass(VTable* classVTable);
};

}  // namespace Quenvar
