#pragma once
// The class object of StaticText: a plain class object whose prototype is a new empty
// Object. A StaticText is made only while the player makes the script object of a static
// text a timeline placed; any other construction is ArgumentError 2012 naming the class.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StaticTextClass : public ClassClosure {
public:
    explicit StaticTextClass(VTable* classVTable);

private:
    static ScriptObject* createForPlacedNode(ScriptObject* classObject);
};

}  // namespace Quenvar
