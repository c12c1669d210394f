#pragma once
// The class object of StageWebView. Only a player that is its own root makes one:
// elsewhere construction throws IllegalOperationError 3731.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageWebViewClass : public ClassClosure {
public:
    explicit StageWebViewClass(VTable* classVTable);
    // True only for code of the application's root player.
    bool get_isSupported();

private:
    static ScriptObject* createStageWebViewInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
