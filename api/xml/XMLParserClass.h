#pragma once
// The class object of XMLParser, the tokenizer driver of the XML document classes.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class XMLParserClass : public ClassClosure {
public:
    explicit XMLParserClass(VTable* classVTable);
};

}  // namespace Quenvar
