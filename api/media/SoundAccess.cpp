#include "api/media/SoundAccess.h"

#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/SoundMix.h"
#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/builtins/bytes/ByteArray.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

coreplayer::CorePlayer* soundPlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

const coreplayer::SecurityContext* soundCallerContext(AvmCore* core) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
    if (code && code->securityContext()) return code->securityContext();
    coreplayer::CorePlayer* player = soundPlayerOf(core);
    return player ? player->getRootSecurityContext() : nullptr;
}

bool soundContextMayAccess(const void* caller, const void* other) {
    if (!caller || !other || caller == other) return true;
    const auto* owner = static_cast<const coreplayer::SecurityContext*>(other);
    if (owner->forcedAccessResult) return owner->forcedAccessResult == net::kAccessAllowed;
    return static_cast<const coreplayer::SecurityContext*>(caller)->domain == owner->domain;
}

int32_t soundCallerVersion(AvmCore* core) {
    if (const coreplayer::SecurityContext* caller = soundCallerContext(core); caller && caller->swfVersion)
        return caller->swfVersion;
    coreplayer::CorePlayer* player = soundPlayerOf(core);
    return player && player->rootMovie ? player->rootMovie->swfVersion : 10;
}

Zunder::PlatformCriticalSection* soundLockOf(AvmCore* core) {
    coreplayer::CorePlayer* player = soundPlayerOf(core);
    coreplayer::SoundMix* mix = player ? player->soundMix() : nullptr;
    return mix ? &mix->soundLock() : nullptr;
}

ByteArrayUseGuard::ByteArrayUseGuard(Toplevel* toplevel, ByteArray& bytes) : m_bytes(bytes) {
    if (bytes.isShareable()) toplevel->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
    m_wasInUse = bytes.inUse;
    bytes.inUse = true;
}

ByteArrayUseGuard::~ByteArrayUseGuard() {
    m_bytes.inUse = m_wasInUse;
}

}  // namespace Quenvar
