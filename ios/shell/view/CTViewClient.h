#pragma once
// The platform's client of a stage's view, over the stage view: it answers the
// engine's orientation, aspect-ratio, full-screen and soft-keyboard requests, and makes
// the display contexts of the renderers by the player's rendering engine.
//
// Stage orientation names (the engine's codes): from an interface orientation 0
// unknown, 2 upside down, 3 rotated right, 4 rotated left, any other default; from a
// device orientation 0 unknown, 2 upside down, 3 rotated left, 4 rotated right, any
// other (portrait, face up, face down) default. A name maps back to an interface
// orientation: default 1, rotated left 4, rotated right 3, upside down 2, unknown 0.
//
// The client lives as long as its view, which owns it; it does not own the stage view.
// The first display request is answered true once (`firstDisplayAsked`).

#include <cstdint>
#include <memory>

#include "host/coregraphics/CGGeometry.h"
#include "player/view/ViewClient.h"

namespace ios {

class CTPlayer;
class CTStageViewSeam;
class TextEditController;

using ViewOrientation = coreplayer::ViewClient::Orientation;

class CTViewClient final : public coreplayer::ViewClient {
public:
    // The display context a rendering engine gets: the GPU and direct engines' GL
    // contexts, which fall back to the software context without a GL context.
    enum class DisplayContextKind { kSoftware, kGPU, kDirect };
    static DisplayContextKind displayContextKindFor(int32_t glEngine);

    static ViewOrientation orientationOfInterface(int64_t orientation);
    static ViewOrientation orientationOfDevice(int64_t orientation);
    static int64_t interfaceOrientationOf(ViewOrientation orientation);

    CTViewClient(coreplayer::View* view, CTStageViewSeam* stageView, CTPlayer* player);
    ~CTViewClient() override;

    bool hasSoftKeyboard() override { return true; }
    // The keyboard as its notifications report it to the native editor.
    bool isSoftKeyboardActive() const;
    void scrollEditTextIntoView();
    // `point` in stage view points.
    bool isTouchPointInsideSoftKeyboardViewArea(host::CGPoint point) const;
    bool activateSoftKeyboard(bool activate) override;
    void deactivateSoftKeyboard() override;
    // The engine's edit-text notices, passed to the native editor.
    void focusEditText(coreplayer::SObject* field) override;
    void editTextBoundsChanged(coreplayer::SObject* field, const Zunder::SRECT& bounds) override;
    void editTextSelectionChanged(coreplayer::SObject* field) override;

    bool isFullScreen() override;
    void setFullScreen(bool fullScreen, bool interactive) override;
    bool isFullScreenInteractive() override { return interactive; }
    Orientation getOrientation() override;
    void setOrientation(Orientation orientation) override;
    Orientation getDeviceOrientation() override;
    void setAspectRatio(AspectRatio ratio) override;
    bool getAutoOrients() override;
    void setAutoOrients(bool autoOrients) override;

    void invalidateRect(const Zunder::SRECT& rect) override;
    void getContentRect(Zunder::SRECT* rect) override;
    render::DisplayContext* createDisplayContext(bool hardware, uint32_t renderMode,
                                                 const Zunder::SRECT& rect, int32_t pixelWidth,
                                                 int32_t pixelHeight) override;
    bool takeFirstFrame() override;

    CTStageViewSeam* stageView;
    CTPlayer* player;
    std::unique_ptr<TextEditController> textEdit;
    bool interactive = true;
    bool firstDisplayAsked = false;
};

}  // namespace ios
