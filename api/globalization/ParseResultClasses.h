#pragma once
// The class objects of NumberParseResult and CurrencyParseResult.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NumberParseResultClass : public ClassClosure {
public:
    explicit NumberParseResultClass(VTable* classVTable);
};

class CurrencyParseResultClass : public ClassClosure {
public:
    explicit CurrencyParseResultClass(VTable* classVTable);
};

}  // namespace Quenvar
