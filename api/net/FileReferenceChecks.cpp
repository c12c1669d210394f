/*
 * Gates that file reference calls pass before they do their work, and the conversion of script
 * file filters into dialog filters. The gates find the player through the toplevel's core and
 * judge the calling content by its security context; a refusal is raised as a script error, so a
 * plain return means the call may go on. Without a player the gates let the call through.
 */
#include "api/net/FileReferenceChecks.h"

#include <algorithm>

#include "api/net/FileFilterObject.h"
#include "avm1/actions/ActionList.h"
#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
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

// The running code's own context comes first; with no player code context, or one that holds no
// security context, the player's root context stands in. The result can still be null, so users of
// it must check.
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

// The disable setting refuses at once. Otherwise an empty domain list allows the transfer, while a
// non-empty one refuses when `anyList` is set, even if the caller's domain is listed, and else
// asks whether the caller's URL is enabled. Application and runtime sandboxes skip both settings.
void requireTransferAllowed(Toplevel* toplevel, bool upload, bool anyList) {
    coreplayer::CorePlayer* player = playerOf(toplevel);
    coreplayer::CoreGlobals* settings = player ? player->globals() : nullptr;
    if (!settings) return;
    coreplayer::SecurityContext* caller = callerContext(toplevel);
    const bool exempt = caller && (caller->sandboxType == coreplayer::SecurityContext::kApplication ||
                                   caller->sandboxType == coreplayer::SecurityContext::kRuntime);
    if (exempt) return;
    const bool disabled = upload ? settings->fileUploadDisable : settings->fileDownloadDisable;
    const coreplayer::SettingList& list =
        upload ? settings->fileUploadEnabledDomains : settings->fileDownloadEnabledDomains;
    bool refused = disabled;
    if (!refused && !list.empty()) {
        const char* url = caller ? caller->url.c_str() : nullptr;
        refused = anyList || !(upload ? settings->isFileUploadDomainEnabled(url)
                                      : settings->isFileDownloadDomainEnabled(url));
    }
    if (refused) toplevel->throwIllegalOperationError(PlayerErrorId::FileTransferProhibited);
}

void requireUserAction(Toplevel* toplevel) {
    coreplayer::CorePlayer* player = playerOf(toplevel);
    if (!player) return;
    if (!net::VantorSecurity::isSecurityContextTrusted(callerContext(toplevel),
                                                       coreplayer::urlAccessEnvironmentOf(*player)))
        toplevel->throwIllegalOperationError(PlayerErrorId::UserInteractionRequired);
}

// A null or empty array gives no filters and no error.
std::vector<host::FileDialogFilter> dialogFiltersOf(ArrayObject* array, Toplevel* toplevel) {
    std::vector<host::FileDialogFilter> filters;
    if (!array) return filters;
    // At most 1,048,576 entries are read, whatever length the array reports.
    const uint32_t count = std::min<uint32_t>(array->getLengthProperty(), 1u << 20);
    bool usesMacType = false;
    for (uint32_t index = 0; index < count; ++index) {
        const Atom entry = array->getUintProperty(index);
        auto* filter = isObjectAtom(entry) ? dynamic_cast<FileFilterObject*>(atomObject(entry)) : nullptr;
        const bool wellFormed =
            filter && !filter->get_description()->isEmpty() && !filter->get_extension()->isEmpty();
        if (!wellFormed) {
            // Only a malformed first entry is an error; a later one ends the list quietly. So
            // [good, null, good] gives one filter, and the third entry is never looked at.
            if (index == 0) toplevel->throwArgumentError(PlayerErrorId::FileFilterArrayFormat);
            break;
        }
        const bool macType = !filter->get_macType()->isEmpty();
        // The first entry settles whether Mac types are used, and every later well-formed entry
        // must agree, or the whole array is refused.
        if (index == 0) usesMacType = macType;
        if (macType != usesMacType) toplevel->throwArgumentError(PlayerErrorId::FileFilterArrayFormat);
        // The Mac type serves only the consistency check above; the dialog filter's last field
        // stays empty.
        filters.push_back({utf8Copy(filter->get_description()), utf8Copy(filter->get_extension()), ""});
    }
    return filters;
}

}  // namespace Quenvar::filecheck
