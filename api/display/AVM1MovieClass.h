#pragma once
// The class object of AVM1Movie: a plain class object whose prototype is a new empty
// Object. An AVM1Movie stands for a node of the older script generation and is made only
// for one (`createForNode`); any other construction is ArgumentError 2012 naming the
// class.

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
struct SObject;
}

namespace Quenvar {

class AVM1MovieObject;

class AVM1MovieClass : public ClassClosure {
public:
    explicit AVM1MovieClass(VTable* classVTable);

    // A new AVM1Movie for `node`, constructed with no arguments while the core hands the
    // node over (`PlayerAvmCore::nodeBeingWrapped`), which names it weakly; the
    // constructor's errors propagate, and the hand-over is cleared either way.
    AVM1MovieObject* createForNode(coreplayer::SObject* node);

private:
    static ScriptObject* createForHandedOverNode(ScriptObject* classObject);
};

}  // namespace Quenvar
