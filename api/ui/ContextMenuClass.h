#pragma once
// The class object of ContextMenu: a plain class object whose prototype is a new empty
// Object. Context menus belong to the root player (elsewhere IllegalOperationError
// 3731); one made by content of version 10 or later, or by engine code, gets its own
// clipboard option set.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ContextMenuClass : public ClassClosure {
public:
    static constexpr int32_t kFirstVersionWithClipboardItems = 10;

    explicit ContextMenuClass(VTable* classVTable);

private:
    static ScriptObject* createContextMenuInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
