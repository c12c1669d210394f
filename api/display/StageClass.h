#pragma once
// The class object of Stage: a plain class object whose prototype is a new empty Object.
// Scripts cannot construct a Stage (ArgumentError 2012); the player core makes each
// stage through `createStage`. The class keeps the platform stage that answers whether
// orientation can change, made at the first question.

#include "ApiSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class PlatformStage;
class StageObject;

class StageClass : public ClassClosure {
public:
    explicit StageClass(VTable* classVTable);
    ~StageClass() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A new stage, without its constructor run.
    StageObject* createStage();

    // ----- natives
    bool get_supportsOrientationChange();

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_display_Stage::statics::Slots m_slots;

private:
    Zunder::RCMember<PlatformStage> m_classPlatformStage;
    // gcTrace names m_slots and m_classPlatformStage.
};

}  // namespace Quenvar
