#pragma once
// The class object of CameraUI: it keeps the class's companion, made on first use by the
// player's component factory and deleted with the class. Outside the root player
// nothing is supported and the permission reads "denied"; a CameraUI made there is
// IllegalOperationError 3731, and one made by content outside the application and
// runtime sandboxes SecurityError 3205.

#include <memory>

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CameraUICompanion;
}

namespace Quenvar {

class String;

class CameraUIClass : public ClassClosure {
public:
    explicit CameraUIClass(VTable* classVTable);
    ~CameraUIClass() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Null without a player or when its factory gives none.
    coreplayer::CameraUICompanion* companion();

    // ----- natives
    bool get_isSupported();
    String* get_permissionStatus();

    abcblock::Api::vantor_media_CameraUI::statics::Slots m_slots{};

private:
    std::unique_ptr<coreplayer::CameraUICompanion> m_companion;
    bool m_companionAsked = false;
};

}  // namespace Quenvar
