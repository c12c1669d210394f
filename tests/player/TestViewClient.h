#pragma once
// A platform view for the tests: its content rectangle, full-screen state and orientation
// are the test's, it counts how often the content rectangle is read, records the
// rectangles it is asked to repaint, the IME requests it completes and the full-screen,
// orientation and aspect-ratio requests it gets, and makes memory surfaces; and where a
// movie point lands in a list's view.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/geom/MATRIX.h"
#include "display/list/DisplayList.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/render/MemoryCanvas.h"

namespace playertest {

class TestViewClient final : public coreplayer::ViewClient {
public:
    explicit TestViewClient(coreplayer::View* view, Zunder::SRECT content = {0, 0, 0, 0})
        : ViewClient(view), content(content) {}

    void getContentRect(Zunder::SRECT* rect) override {
        ++contentRectReads;
        *rect = content;
    }
    bool isFullScreen() override { return fullScreen; }
    bool isFullScreenInteractive() override { return fullScreenInteractive; }
    void setFullScreen(bool on, bool interactive) override {
        ++fullScreenRequests;
        if (duringFullScreenChange) duringFullScreenChange();
        fullScreen = on;
        fullScreenInteractive = interactive;
    }
    Orientation getOrientation() override { return orientation; }
    void setOrientation(Orientation requested) override { orientation = requested; }
    Orientation getDeviceOrientation() override { return deviceOrientation; }
    void setAspectRatio(AspectRatio requested) override { aspectRatio = requested; }
    bool getAutoOrients() override { return autoOrients; }
    void setAutoOrients(bool value) override { autoOrients = value; }
    void invalidateRect(const Zunder::SRECT& rect) override { invalidated.push_back(rect); }
    int32_t handlesImeRequest(int32_t) override { return handlesIme; }
    int32_t isImeComposing(int32_t) override { return composing; }
    int32_t completeImeRequest() override { return ++completedImeRequests; }
    std::unique_ptr<render::Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t format,
                                                        uint32_t) override {
        ++surfacesMade;
        if (!makesSurfaces) return nullptr;
        return std::make_unique<render::MemoryCanvas>(&canvasFactory, width, height, format);
    }

    Zunder::SRECT content;
    bool fullScreen = false;
    bool fullScreenInteractive = false;
    int fullScreenRequests = 0;
    // Runs inside each full-screen request, before the state changes.
    std::function<void()> duringFullScreenChange;
    Orientation orientation = Orientation::kDefault;
    Orientation deviceOrientation = Orientation::kDefault;
    AspectRatio aspectRatio = AspectRatio::kAny;
    bool autoOrients = false;
    int contentRectReads = 0;
    std::vector<Zunder::SRECT> invalidated;
    int32_t handlesIme = 0;
    int32_t composing = 0;
    int completedImeRequests = 0;
    bool makesSurfaces = true;
    int surfacesMade = 0;
    render::TestCanvasFactory canvasFactory;
};

// Where a point of the movie (twips) lands in the list's view (pixels).
inline Zunder::SPOINT pointInView(const coreplayer::DisplayList& list, Zunder::SPOINT twips) {
    Zunder::MATRIX m;
    list.getStageMatrix(m);
    Zunder::SPOINT out;
    m.transformPoint(twips, out);
    return out;
}

// Gives the display list a view whose client is a TestViewClient and answers the client.
inline TestViewClient& attachTestView(coreplayer::CorePlayer& player, coreplayer::DisplayList& list,
                                      Zunder::SRECT content) {
    coreplayer::View* view = coreplayer::View::create(&player, &list);
    list.view = view;
    view->setClient(std::make_unique<TestViewClient>(view, content));
    return static_cast<TestViewClient&>(*view->getClient());
}

}  // namespace playertest
