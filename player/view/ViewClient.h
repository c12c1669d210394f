#pragma once
// The platform's side of a stage view, as the player's view and its input entry points
// call it. The operations keep the platform clients' slot order; those of the display
// side (display contexts, surfaces, orientation) come with the display. This base is the
// client a view starts with until the platform installs its own (`View::setClient`): it
// answers as the touch platform's stage view does, without a native editor to show.

#include <cstdint>
#include <memory>

#include "base/geom/SRECT.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/DisplayContext.h"

namespace coreplayer {

class View;
struct SObject;

class ViewClient {
public:
    explicit ViewClient(View* view) : view(view) {}
    virtual ~ViewClient() = default;
    ViewClient(const ViewClient&) = delete;
    ViewClient& operator=(const ViewClient&) = delete;

    // Pointer capture while a button or a pan is held, and its end.
    virtual void captureMouse() {}
    virtual void releaseMouse() {}
    virtual bool canShowCursor() { return false; }
    virtual int32_t queryTextFocus() { return 0; }
    virtual void notifyTextFocus(bool /*focused*/) {}
    virtual const char* getImeConversionMode() { return "UNKNOWN"; }
    virtual int32_t setImeConversionMode(const char* /*mode*/) { return 0; }
    virtual int32_t isImeComposing(int32_t /*request*/) { return 0; }
    // A focus change asks the edit-text state of no field.
    virtual int32_t notifyFocusChanged(SObject* /*object*/) { return queryEditTextState(nullptr); }
    virtual int32_t queryEditTextState(SObject* /*field*/) { return 0; }
    virtual int32_t handlesImeRequest(int32_t /*request*/) { return 1; }
    virtual void setImeCompositionString(const char16_t* /*text*/, int32_t /*length*/) {}
    virtual bool isKeyInputCaptured() { return false; }
    virtual int32_t setImeEnabled(bool /*enabled*/) { return 0; }
    virtual int32_t isImeEnabled() { return 0; }
    virtual int32_t completeImeRequest() { return 0; }
    virtual void focusEditText(SObject* /*field*/) {}
    virtual void editTextBoundsChanged(SObject* /*field*/, const Zunder::SRECT& /*bounds*/) {}
    virtual void editTextNeedsBounds(SObject* /*field*/) {}
    virtual void editTextSelectionChanged(SObject* /*field*/) {}
    virtual bool hasSoftKeyboard() { return true; }
    // True when the keyboard was shown; with no native editor there is none to show.
    virtual bool activateSoftKeyboard(bool /*activate*/) { return false; }
    virtual void deactivateSoftKeyboard() {}
    virtual void setSoftKeyboardType(int32_t /*type*/) {}
    virtual bool isFullScreen() { return false; }
    virtual bool isFullScreenInteractive() { return false; }
    // Asks the platform to enter or leave full screen, recording whether it is interactive.
    virtual void setFullScreen(bool /*fullScreen*/, bool /*interactive*/) {}
    // Orientation, in the platform's codes: the interface's, the device's, the aspect
    // ratio the interface keeps and whether it follows the device. Without a device the
    // interface stays upright.
    enum class Orientation : int32_t { kUnknown = 0, kDefault, kRotatedRight, kRotatedLeft, kUpsideDown };
    enum class AspectRatio : int32_t { kAny = 0, kPortrait, kLandscape };
    virtual Orientation getOrientation() { return Orientation::kDefault; }
    virtual void setOrientation(Orientation /*orientation*/) {}
    virtual Orientation getDeviceOrientation() { return Orientation::kDefault; }
    virtual void setAspectRatio(AspectRatio /*ratio*/) {}
    virtual bool getAutoOrients() { return false; }
    virtual void setAutoOrients(bool /*autoOrients*/) {}
    // Asks the platform to repaint an area of the view.
    virtual void invalidateRect(const Zunder::SRECT& /*rect*/) {}
    // The view's content in device pixels; empty while there is no platform view, which
    // lays the stage out at one pixel per 20 twips.
    virtual void getContentRect(Zunder::SRECT* rect) { rect->setEmpty(); }
    // A bitmap surface of the platform's own, for a view without a display context; none
    // here.
    virtual std::unique_ptr<render::Canvas> createBitmapSurface(int32_t /*width*/, int32_t /*height*/,
                                                                uint32_t /*format*/, uint32_t /*flags*/) {
        return nullptr;
    }

    // A video decoder of the platform's own, when the display context has none; none here.
    virtual render::VideoDecoder* createVideoDecoder(int32_t /*codec*/, uint32_t /*flags*/) {
        return nullptr;
    }

    // The display side. The rectangle the display context covers, in device pixels
    // (the content rectangle here).
    virtual void getDisplayRect(Zunder::SRECT* rect) { getContentRect(rect); }
    // A display context of the kind (1 hardware, 0 software) for a render mode and size,
    // owned by the view from then on; none here.
    virtual render::DisplayContext* createDisplayContext(bool /*hardware*/, uint32_t /*renderMode*/,
                                                         const Zunder::SRECT& /*rect*/,
                                                         int32_t /*pixelWidth*/, int32_t /*pixelHeight*/) {
        return nullptr;
    }
    virtual bool canDraw() { return true; }
    virtual bool drawResult() { return true; }
    // True when the next frame is to recreate the display and draw all of it.
    virtual bool takeFirstFrame() { return false; }
    virtual void beginPaint() {}

    View* view;
};

}  // namespace coreplayer
