/*
 * Binds a stream to a native video plane for as long as the playback lives. `create` builds the
 * plane first, then attaches it to the display list and registers it with the stage video; the
 * destructor undoes the registration before it destroys the plane. Playback calls in between go
 * straight to the plane.
 */
#include "ios/video/StageVideoNativePlayback.h"

#include "api/media/StageVideoObject.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "render/gpu/context/DisplayContext.h"

namespace ios {

std::unique_ptr<StageVideoNativePlayback> StageVideoNativePlayback::create(
    coreplayer::NetStreamCore& stream, Quenvar::StageVideoObject& stageVideo,
    coreplayer::CorePlayer& player) {
    coreplayer::View* view = player.displayList.view;
    // The owner stays null when the player has no view or the view has no display context; whether
    // a plane can be made is then left to the plane's own `create`.
    render::DisplayContextView* owner = view && view->displayContext ? view->displayContext->view : nullptr;
    auto scriptStageVideo = std::make_shared<ScriptStageVideo>(stageVideo, player);
    CTStageVideoView* plane = CTStageVideoView::create(owner, scriptStageVideo);
    // Leaving here keeps the stage video untouched, since it is given the plane only after this
    // test.
    if (!plane) return nullptr;
    plane->attach(&player.displayList);
    stageVideo.setPlatformView(plane);
    return std::unique_ptr<StageVideoNativePlayback>(
        new StageVideoNativePlayback(stream, std::move(scriptStageVideo), plane, player));
}

StageVideoNativePlayback::StageVideoNativePlayback(coreplayer::NetStreamCore& stream,
                                                   std::shared_ptr<ScriptStageVideo> stageVideo,
                                                   CTStageVideoView* plane, coreplayer::CorePlayer& player)
    : NetStreamNativePlayback(stream),
      m_stageVideo(std::move(stageVideo)),
      m_plane(plane),
      m_player(player) {}

StageVideoNativePlayback::~StageVideoNativePlayback() {
    // The stage video may be collected, or may hold another plane by now; only a registration that
    // is still this plane's is cleared. Clearing comes before `destroy`, so the stage video is not
    // left with a pointer to a destroyed plane.
    if (Quenvar::StageVideoObject* video = m_stageVideo->stageVideo())
        if (video->platformView() == m_plane) video->setPlatformView(nullptr);
    CTStageVideoView::destroy(m_plane);
}

void StageVideoNativePlayback::play(const std::string& url) {
    m_plane->play(url.c_str());
}

// A time before the start is not sought.
void StageVideoNativePlayback::seek(int32_t milliseconds) {
    if (milliseconds >= 0) m_plane->seek(milliseconds);
}

void StageVideoNativePlayback::stop() {
    m_plane->stop();
    if (coreplayer::View* view = m_player.displayList.view) view->invalidate(true);
}

}  // namespace ios
