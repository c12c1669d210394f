// Three small natives the platform answers: the redraw-region switch (class id 1021),
// the movie display query (1999) and the text input method (13), whose questions go to
// the player's view. This platform's view client answers every text input question
// negatively, and the player is no debugger player, so the redraw regions stay off.

#include <memory>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"

namespace avm1 {

namespace {
namespace platformqueries {

enum : uint64_t {
    kConversionEnabled = 0,
    kSetConversionEnabled = 1,
    kConversionMode = 2,
    kSetConversionMode = 3,
    kSetCompositionText = 4,
    kConvertComposition = 5,
};

constexpr uint32_t kOpaqueRed = 0xFFFF0000;

bool isText(ScriptAtom value) {
    value = value.unboxed();
    return value.kind() == kStringKind || value.kind() == kNameKind;
}

coreplayer::View* playerView(coreplayer::CorePlayer& player) {
    return player.displayList.view.get();
}

void storeText(NativeCallInfo& call, const char* text) {
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}

void textInputMethod(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    coreplayer::View* view = playerView(player);
    switch (call.nativeData) {
        case kConversionEnabled:
            call.result.setBoolean(view && view->isImeEnabled() != 0);
            return;
        case kSetConversionEnabled: {
            const ScriptAtom flag = call.arg(0).unboxed();
            const bool answer =
                view && flag.kind() == kBooleanKind && view->setImeEnabled(player.atomToBoolean(flag)) != 0;
            call.result.setBoolean(answer);
            return;
        }
        case kConversionMode:
            storeText(call, view ? view->getImeConversionMode() : "UNKNOWN");
            return;
        case kSetConversionMode:
            call.result.setBoolean(view && call.argc >= 1 && isText(call.args[0]) &&
                                   view->setImeConversionMode(textOfAtom(&player, call.args[0]).c_str()) !=
                                       0);
            return;
        case kSetCompositionText:
            // No platform of this player composes text for the input method.
            call.result.setBoolean(0);
            return;
        case kConvertComposition:
            call.result.setBoolean(view && view->getClient()->completeImeRequest() != 0);
            return;
        default:
            return;
    }
}

}  // namespace platformqueries
}  // namespace

void redrawRegionNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != 1 || call.argc < 1 || !player.canDebug()) return;
    player.setShowRedrawRegions(player.atomToBoolean(call.args[0]));
    const uint32_t color =
        call.argc >= 2 ? uint32_t(player.atomToInt(call.args[1])) | 0xFF000000u : platformqueries::kOpaqueRed;
    player.setRedrawRegionColor(color);
}

void movieDisplayQueryNativeHandler(NativeCallInfo& call) {
    if (call.nativeData != 0 || !call.movie) return;
    std::shared_ptr<coreplayer::LivenessToken> token = call.movie->getLivenessToken();
    coreplayer::SObject* root = token->timeline ? call.movie->rootObject.get() : nullptr;
    coreplayer::DisplayList* list = root ? root->getDisplayList() : nullptr;
    if (list && list->view && list->view->getClient()) call.result.setBoolean(0);
}

void textInputMethodNativeHandler(NativeCallInfo& call) {
    platformqueries::textInputMethod(call);
}

}  // namespace avm1
