/*
 * Turns calls on the script class Camera into requests to the player's camera list. Every method
 * finds its way from the class object to the PlayerAvmCore and from there to the player, and has a
 * fallback when either is absent. List queries run inside a CallerScope, which switches the
 * player's running security context for just that query. The results are then wrapped as script
 * objects after the context has been restored.
 */
#include "api/media/CameraCompanion.h"

#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraInstanceManager.h"
#include "api/media/CameraObject.h"
#include "api/sensors/PermissionManager.h"
#include "media/microphone/MicrophoneInstance.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerConstantStrings.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {

namespace {

// The list is asked in the security context of the calling code (the player's own
// when no script code runs), restored on every exit.
class CallerScope {
public:
    // The current context is saved before anything is switched. With no code context, or one
    // without a security context, the player's context stays as it is and the destructor writes
    // back the same value.
    CallerScope(CorePlayer& player, Quenvar::ClassClosure* cameraClass)
        : m_player(player), m_saved(player.runningSecurityContext) {
        auto* code = dynamic_cast<PlayerCodeContext*>(cameraClass->core()->codeContext());
        if (SecurityContext* caller = code ? code->securityContext() : nullptr)
            player.runningSecurityContext = caller;
    }
    ~CallerScope() { m_player.runningSecurityContext = m_saved; }
    // Not copyable, because a second copy would restore the saved context a second time, possibly
    // over a newer one.
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

private:
    CorePlayer& m_player;
    SecurityContext* m_saved;
};

}  // namespace

// The cast is checked: a core that is not a PlayerAvmCore gives null, which player() passes on as
// "no player".
PlayerAvmCore* CameraCompanion::core(Quenvar::ClassClosure* cameraClass) {
    return dynamic_cast<PlayerAvmCore*>(cameraClass->core());
}

CorePlayer* CameraCompanion::player(Quenvar::ClassClosure* cameraClass) {
    PlayerAvmCore* playerCore = core(cameraClass);
    return playerCore ? playerCore->player() : nullptr;
}

Quenvar::String* CameraCompanion::permissionStatus(Quenvar::ClassClosure* cameraClass) {
    // Goes through the virtual call, so a platform that overrides only platformPermissionStatus
    // changes this answer as well.
    return platformPermissionStatus(cameraClass);
}

bool CameraCompanion::isSupported(Quenvar::ClassClosure* /*cameraClass*/) {
    return true;
}

Quenvar::String* CameraCompanion::platformPermissionStatus(Quenvar::ClassClosure* cameraClass) {
    PlayerAvmCore* playerCore = core(cameraClass);
    CorePlayer* owner = player(cameraClass);
    // Without a player the status is the unknown one; the string itself still needs the core, so
    // without a PlayerAvmCore the result is null.
    const uint32_t status =
        owner ? owner->permissionStatus(PermissionManager::kCamera) : kUnknownPermissionString;
    return playerCore ? playerCore->constantString(status) : nullptr;
}

Quenvar::ScriptObject* CameraCompanion::getCamera(Quenvar::ClassClosure* cameraClass, Quenvar::String* name) {
    CorePlayer* owner = player(cameraClass);
    if (!owner) return nullptr;
    // The text is copied out because the UTF-8 holder ends with the inner block, while the list is
    // asked later.
    std::string index;
    if (name) {
        Quenvar::Utf8StringHolder text(name);
        index.assign(text.data, size_t(text.length));
    }
    // Declared outside the block so that the scope can end, and the caller's context with it,
    // before the script object is constructed below.
    CameraInstance* instance;
    {
        CallerScope scope(*owner, cameraClass);
        instance = owner->cameras().getCamera(name ? &index : nullptr);
    }
    if (!instance) return nullptr;
    // The script object is built through the class's regular construction with no arguments, then
    // bound to the instance's legacy object, which connects it to the device.
    auto* face = static_cast<Quenvar::CameraObject*>(
        Quenvar::constructBlockClass(cameraClass->toplevel(), Quenvar::ClassBlock::Api,
                                     abcblock::Api::vantor_media_Camera::classIndex, {}));
    face->bindLegacyObject(instance->avm1Object());
    // The link is made only if the list still finds an instance for this legacy object. A later
    // getCamera for the same instance replaces the link, so events go to the newest script object.
    if (CameraInstance* entry = owner->cameras().findCamera(instance->avm1Object()))
        entry->setScriptObject(face);
    return face;
}

Quenvar::ScriptObject* CameraCompanion::names(Quenvar::ClassClosure* cameraClass) {
    CorePlayer* owner = player(cameraClass);
    PlayerAvmCore* playerCore = core(cameraClass);
    if (!owner || !playerCore) return nullptr;
    std::vector<std::pair<uint32_t, std::string>> names;
    {
        CallerScope scope(*owner, cameraClass);
        names = owner->cameras().getNames();
    }
    Quenvar::ArrayObject* array = Quenvar::ArrayClass::of(cameraClass->toplevel())->newArray(0);
    // Stops as soon as an entry's index differs from its position: entries with indexes 0, 1 and 3
    // give an array of two names, because the third entry has 3 where 2 is expected.
    for (uint32_t i = 0; i < names.size() && names[i].first == i; ++i) {
        const Quenvar::Atom text = playerCore->newStringUTF8FromCString(names[i].second.c_str())->toAtom();
        array->push(&text, 1);
    }
    return array;
}

void CameraCompanion::scanHardware(Quenvar::ClassClosure* cameraClass) {
    CorePlayer* owner = player(cameraClass);
    if (!owner) return;
    owner->cameras().scanHardware();
    owner->microphones().refresh();
}

}  // namespace coreplayer
