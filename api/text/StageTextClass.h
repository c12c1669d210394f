#pragma once
// The class object of StageText. Only a player that is its own root makes one: elsewhere
// construction throws IllegalOperationError 3731.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageTextClass : public ClassClosure {
public:
    explicit StageTextClass(VTable* classVTable);

private:
    static ScriptObject* createStageTextInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
