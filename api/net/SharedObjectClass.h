#pragma once
// The class object of SharedObject: `getLocal` finds the player's live object for the
// caller's movie and name, else makes one read from its file, and answers the one
// script object that shows it (SharedObjectObject.h).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SharedObjectObject;
class String;

class SharedObjectClass : public ClassClosure {
public:
    explicit SharedObjectClass(VTable* classVTable);

    // ----- natives
    // TypeError 2007 for a null name; Error 2134 when the player has no store or refuses
    // the request (a bad name or local path, a secure object for content not loaded
    // over "https:").
    SharedObjectObject* getLocal(String* name, String* localPath, bool secure);
};

}  // namespace Quenvar
