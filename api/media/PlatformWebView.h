#pragma once
// What a StageWebView's natives ask of the platform's web view, and the client through
// which the web view reports back. The platform makes one web view per StageWebView
// (`CorePlayer::createWebView`); the StageWebView owns it and ends it with `dispose`.
//
// The view port is in stage pixels and all zero until a script sets one. Strings cross as
// VM strings of the player's core. Reports reach the client only after the platform has
// entered the player. Main thread only.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace Quenvar {
class BitmapDataObject;
class StageObject;
class StageWebViewObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

class DisplayList;
class PlayerAvmCore;
class View;

// Focus directions as the web view reports and takes them.
enum WebViewFocusDirection : int32_t {
    kWebViewFocusNone = 1,
    kWebViewFocusTop = 2,
    kWebViewFocusBottom = 3,
};

class CoreWebViewClient {
public:
    virtual ~CoreWebViewClient() = default;
    // True when a listener prevented the change.
    virtual bool onLocationChanging(Quenvar::String* location) = 0;
    virtual void onLocationChange() = 0;
    // An id of 0 reaches scripts as the load error's id.
    virtual void onError(Quenvar::String* text, int32_t errorId) = 0;
    virtual void onComplete() = 0;
    virtual void onFocusIn(int32_t direction) = 0;
    virtual void onFocusOut(int32_t direction) = 0;
    virtual Quenvar::StageWebViewObject* getOwner() = 0;
    // The View of the stage that holds the web view's display object; null off stage.
    virtual View* getView() = 0;
};

class PlatformWebView {
public:
    PlatformWebView(CoreWebViewClient* client, PlayerAvmCore* core) : client(client), core(core) {}
    virtual ~PlatformWebView() {
        client = nullptr;
        core = nullptr;
    }
    PlatformWebView(const PlatformWebView&) = delete;
    PlatformWebView& operator=(const PlatformWebView&) = delete;

    const Zunder::SRECT& viewPort() const { return viewport; }
    void setViewPort(const Zunder::SRECT& rect) {
        viewport = rect;
        updateViewPort();
    }

    virtual void dispose() { delete this; }
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual Quenvar::String* getLocation() = 0;
    virtual Quenvar::String* getTitle() = 0;
    virtual bool isHistoryBackEnabled() = 0;
    virtual void historyBack() = 0;
    virtual bool isHistoryForwardEnabled() = 0;
    virtual void historyForward() = 0;
    virtual void loadURL(Quenvar::String* url) = 0;
    virtual void loadString(Quenvar::String* text, Quenvar::String* mimeType) = 0;
    virtual void assignFocus(int32_t direction) = 0;
    virtual void updateViewPort() = 0;
    virtual void attachToStage(DisplayList& stage) = 0;
    virtual void detachFromStage(DisplayList& stage) = 0;
    virtual void onNativeFocusOut() = 0;
    // False, leaving the bitmap as it was, when it cannot take the view's pixels.
    virtual bool drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) = 0;
    virtual void setMediaPlaybackRequiresUserAction(bool /*userActionRequired*/) {}
    virtual bool getMediaPlaybackRequiresUserAction() { return true; }

protected:
    CoreWebViewClient* client;
    PlayerAvmCore* core;
    Zunder::SRECT viewport{0, 0, 0, 0};
};

}  // namespace coreplayer
