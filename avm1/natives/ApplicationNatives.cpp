// The natives only application content may use: the size and trimming of the signed
// library cache (class id 2401), the host URL query (class id 2198) and the text the
// platform is handed (class id 1066). Calls of any other content leave the result
// undefined.

#include <cstdint>

#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/platform/LibraryCacheScan.h"
#include "net/security/SignedLibraryCache.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

enum LibraryCacheIndex : uint64_t { kTrimToLimit = 206, kTotalSize = 207 };
constexpr uint64_t kHostUrlQuery = 101;
constexpr uint64_t kSendText = 0;

// The security warning (category 3) a refused text sends.
constexpr int32_t kUntrustedTextWarning = 101;

bool isApplicationContent(coreplayer::CorePlayer& player, const NativeCallInfo& call) {
    const coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    return context && context->sandboxType == coreplayer::SecurityContext::kApplication;
}

}  // namespace

void libraryCacheNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != kTotalSize && call.nativeData != kTrimToLimit) return;
    if (!isApplicationContent(player, call)) return;
    net::SignedLibraryCache& cache = player.assetCache();
    if (call.nativeData == kTotalSize)
        call.result.setNumber(player.collector(),
                              cache.isInert() ? 0 : double(Zunder::computeCacheSize(cache)));
    else
        cache.enforceLimit();
}

// No platform host reports a status here, so the answer stays true.
void hostUrlNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != kHostUrlQuery || !isApplicationContent(player, call)) return;
    call.result.setBoolean(1);
}

// The platform takes no text on this device: trusted content's text goes nowhere.
void sendTextNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != kSendText) return;
    if (call.argc >= 1) player.convertObjectToStringRep(call.args[0]);
    if (!isApplicationContent(player, call) || call.argc != 1 || !call.movie) return;
    const coreplayer::SecurityContext* content = player.securityContextOf(call.movie);
    if (!player.isSecurityContextTrusted(content)) player.reportWarning(kUntrustedTextWarning, {});
}

}  // namespace avm1
