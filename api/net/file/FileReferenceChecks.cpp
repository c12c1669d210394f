#include "api/net/file/FileReferenceChecks.h"

#include <algorithm>

#include "api/net/file/FileFilterObject.h"
#include "avm1/actions/ActionList.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::filecheck {

namespace PlayerErrorId = coreplayer::PlayerErrorId;

namespace {

coreplayer::CorePlayer* playerOf(Toplevel* toplevel) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(toplevel->core());
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

coreplayer::SecurityContext* callerContext(Toplevel* toplevel) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(toplevel->core()->codeContext());
    if (code && code->securityContext()) return code->securityContext();
    coreplayer::CorePlayer* player = playerOf(toplevel);
    return player ? player->getRootSecurityContext() : nullptr;
}

void requireNetworking(Toplevel* toplevel, const char* apiName) {
    coreplayer::CorePlayer* player = playerOf(toplevel);
    if (!player || player->getNetworkingMode() != coreplayer::CorePlayer::kNetworkingNone) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    if (!playerToplevel) return;
    AvmCore* core = toplevel->core();
    coreplayer::SecurityContext* caller = callerContext(toplevel);
    playerToplevel->throwSecurityError(
        PlayerErrorId::NetworkingNotAllowed,
        core->newStringUTF8FromCString(caller ? caller->url.c_str() : ""), core->internStringLatin1(apiName),
        core->internStringLatin1(
            coreplayer::CorePlayer::networkingModeName(coreplayer::CorePlayer::kNetworkingNone)));
}

bool transferAllowed(coreplayer::CorePlayer& player, const coreplayer::SecurityContext* caller, bool upload,
                     bool anyList) {
    coreplayer::CoreGlobals* settings = player.globals();
    if (!settings) return true;
    const bool exempt = caller && (caller->sandboxType == coreplayer::SecurityContext::kApplication ||
                                   caller->sandboxType == coreplayer::SecurityContext::kRuntime);
    if (exempt) return true;
    if (upload ? settings->fileUploadDisable : settings->fileDownloadDisable) return false;
    const coreplayer::SettingList& list =
        upload ? settings->fileUploadEnabledDomains : settings->fileDownloadEnabledDomains;
    if (list.empty()) return true;
    const char* url = caller ? caller->url.c_str() : nullptr;
    return !anyList &&
           (upload ? settings->isFileUploadDomainEnabled(url) : settings->isFileDownloadDomainEnabled(url));
}

void requireTransferAllowed(Toplevel* toplevel, bool upload, bool anyList) {
    coreplayer::CorePlayer* player = playerOf(toplevel);
    if (player && !transferAllowed(*player, callerContext(toplevel), upload, anyList))
        toplevel->throwIllegalOperationError(PlayerErrorId::FileTransferProhibited);
}

bool userActionAllowed(coreplayer::CorePlayer& player, const coreplayer::SecurityContext* caller) {
    return net::VantorSecurity::isSecurityContextTrusted(caller, coreplayer::urlAccessEnvironmentOf(player));
}

void requireUserAction(Toplevel* toplevel) {
    coreplayer::CorePlayer* player = playerOf(toplevel);
    if (player && !userActionAllowed(*player, callerContext(toplevel)))
        toplevel->throwIllegalOperationError(PlayerErrorId::UserInteractionRequired);
}

void startUploadPolicyCheck(coreplayer::CorePlayer& player, net::FileReference& fileReference,
                            coreplayer::SecurityContext* caller) {
    const uint32_t transferId = fileReference.takeTransferId();
    net::StreamPolicyRequest check;
    check.url = fileReference.url();
    check.context = caller;
    player.streamAccess().startPolicyCheck(check, [owner = &player, transferId](bool allowed) {
        net::FileReferenceManager* manager = owner->closing ? nullptr : owner->fileReferenceManager();
        if (net::FileReference* found = manager ? manager->findByTransferId(transferId) : nullptr)
            found->policyCheckCompleted(allowed);
    });
}

std::vector<host::FileDialogFilter> dialogFiltersOf(ArrayObject* array, Toplevel* toplevel) {
    std::vector<host::FileDialogFilter> filters;
    if (!array) return filters;
    const uint32_t count = std::min<uint32_t>(array->getLengthProperty(), 1u << 20);
    bool usesMacType = false;
    for (uint32_t index = 0; index < count; ++index) {
        const Atom entry = array->getUintProperty(index);
        auto* filter = isObjectAtom(entry) ? dynamic_cast<FileFilterObject*>(atomObject(entry)) : nullptr;
        const bool wellFormed =
            filter && !filter->get_description()->isEmpty() && !filter->get_extension()->isEmpty();
        if (!wellFormed) {
            if (index == 0) toplevel->throwArgumentError(PlayerErrorId::FileFilterArrayFormat);
            break;
        }
        const bool macType = !filter->get_macType()->isEmpty();
        if (index == 0) usesMacType = macType;
        if (macType != usesMacType) toplevel->throwArgumentError(PlayerErrorId::FileFilterArrayFormat);
        filters.push_back({utf8Copy(filter->get_description()), utf8Copy(filter->get_extension()), ""});
    }
    return filters;
}

}  // namespace Quenvar::filecheck
