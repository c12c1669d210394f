#pragma once
// The application object of the principal class: the shared application once the main
// interface made it, which knows the process's platform player from the VM entry on
// (not owned). It sends no actions.

#include "host/uikit/UIApplication.h"

namespace ios {

class CTPlayer;

class CTApplication : public host::UIApplication {
public:
    static constexpr const char* kPrincipalClassName = "CTApplication";

    // The shared application when it is one of this class, else null.
    static CTApplication* sharedCTApplication();

    CTPlayer* platformPlayer() const { return m_player; }
    void setPlatformPlayer(CTPlayer* player) { m_player = player; }
    bool sendAction_to_from(const void* /*action*/, const void* /*target*/, const void* /*sender*/) {
        return false;
    }

private:
    CTPlayer* m_player = nullptr;
};

}  // namespace ios
