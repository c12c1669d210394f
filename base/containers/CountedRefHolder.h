#pragma once
// A collected object holding one counted reference and a plain pointer to its owner.
// The reference is cleared through the counting barrier when the holder is made and
// when it dies, so the referent's count always matches.

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/memory/RCObject.h"

namespace Zunder {

class CountedRefHolder : public GCFinalizedObject {
public:
    explicit CountedRefHolder(void* owner) : owner(owner) { reference = nullptr; }
    ~CountedRefHolder() override { reference = nullptr; }

    RCMember<RCObject> reference;
    void* owner;
};

}  // namespace Zunder
