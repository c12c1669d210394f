/*
 * Answers a native video plane's questions about its script stage video and carries the plane's
 * calls back to it. Three kinds of target are reached: the script object through a handle resolved
 * anew on each use, the platform stage view through the player, and the attached stream through
 * one reusable report object. Once the script object is collected, calls on it do nothing and the
 * stream is null, while the player's own answers go on working, so the player must outlive this
 * object.
 */
#include "ios/video/ScriptStageVideo.h"

#include "api/media/StageVideoObject.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "player/core/PlayerEntry.h"
#include "player/view/View.h"
#include "vm/core/AvmCore.h"

namespace ios {

ScriptStageVideo::ScriptStageVideo(Quenvar::StageVideoObject& stageVideo, coreplayer::CorePlayer& player)
    : m_stageVideo(stageVideo.core()->gc, &stageVideo), m_player(player), m_reports(&player) {}

Quenvar::StageVideoObject* ScriptStageVideo::stageVideo() const {
    return static_cast<Quenvar::StageVideoObject*>(m_stageVideo.get());
}

// Both casts can fail: a player that is not a `CTPlayer`, or a stage view of another type, gives
// null, and the two public view getters pass that null on.
CTStageView* ScriptStageVideo::platformStageView() const {
    auto* platform = dynamic_cast<CTPlayer*>(&m_player);
    return platform ? dynamic_cast<CTStageView*>(platform->getStageView()) : nullptr;
}

host::UIView* ScriptStageVideo::stageView() {
    return platformStageView();
}

CTStageViewController* ScriptStageVideo::stageViewController() {
    CTStageView* view = platformStageView();
    return view ? view->controller() : nullptr;
}

void ScriptStageVideo::setNativePlaneShown(bool shown) {
    if (Quenvar::StageVideoObject* video = stageVideo()) video->setNativePlaneShown(shown);
}

void ScriptStageVideo::dispatchRenderState(uint32_t status, int32_t colourSpaceIndex, const char* codecInfo) {
    if (Quenvar::StageVideoObject* video = stageVideo())
        video->dispatchRenderState(status, colourSpaceIndex, codecInfo);
}

NativeStreamReports* ScriptStageVideo::streamCore() {
    Quenvar::StageVideoObject* video = stageVideo();
    // Retargets the one report object on each call, so a pointer returned earlier follows the
    // stream attached now. When nothing is attached the target is cleared as well, which turns
    // reports through an older pointer into no-ops.
    m_reports.setStream(video ? video->attachedStreamCore() : nullptr);
    return m_reports.hasStreamCore() ? &m_reports : nullptr;
}

bool ScriptStageVideo::isRootFromMakerDomain() {
    return m_player.isRootFromMakerDomain();
}

int32_t ScriptStageVideo::effectiveSwfVersion() {
    return m_player.getEffectiveSwfVersion();
}

void ScriptStageVideo::invalidateStage(bool wholeDisplayList) {
    if (coreplayer::View* view = m_player.displayList.view) view->invalidate(wholeDisplayList);
}

void ScriptStageVideo::runEvent(const std::function<void()>& event) {
    coreplayer::enterPlayer(m_player, [&] { event(); });
}

}  // namespace ios
