#pragma once
// The native half of StageWebView: it owns the platform's web view
// (`coreplayer::PlatformWebView`, made by `init`) and the StageWebViewImpl that stands
// for it on a stage, checks every script argument, and turns the web view's reports into
// script events ("locationChanging", "locationChange", "complete", "error", "focusIn",
// "focusOut") through the client it hands the web view.
//
// Alive: the platform web view exists and dispose was not called; every native but
// `isSupported` throws ArgumentError 2004 otherwise. Dispose marks the object disposed at
// once (reports are dropped from then on) and ends the web view on the player's next
// timer service (`WebViewDisposeTask`), outside the script call.

#include "api/events/EventDispatcherObject.h"
#include "api/media/PlatformWebView.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class CorePlayer;
class WebViewDisposeTask;
}  // namespace coreplayer

namespace Quenvar {

class StageObject;
class StageWebViewImplObject;

class StageWebViewObject : public EventDispatcherObject, public coreplayer::CoreWebViewClient {
public:
    // Directions by code (1 "none", 2 "top", 3 "bottom"); null for any other.
    static const char* focusDirectionName(int32_t code);

    StageWebViewObject(VTable* vtable, ScriptObject* delegate);
    ~StageWebViewObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    coreplayer::PlatformWebView* platformWebView() const { return m_platformWebView; }
    StageWebViewImplObject* impl() const { return m_impl.get(); }
    bool isDisposed() const { return m_disposed; }
    // The registry is deleting the task: the reference goes with it.
    void disposeTaskDeleted(coreplayer::WebViewDisposeTask* task);

    // ----- CoreWebViewClient
    bool onLocationChanging(String* location) override;
    void onLocationChange() override;
    void onError(String* text, int32_t errorId) override;
    void onComplete() override;
    void onFocusIn(int32_t direction) override;
    void onFocusOut(int32_t direction) override;
    StageWebViewObject* getOwner() override { return this; }
    coreplayer::View* getView() override;

    // ----- natives
    void init(bool useNative);
    void loadURL(String* url);
    void loadString(String* text, String* mimeType);
    void stop();
    void reload();
    bool get_isHistoryBackEnabled();
    void historyBack();
    bool get_isHistoryForwardEnabled();
    void historyForward();
    String* get_location();
    String* get_title();
    ScriptObject* get_viewPort();
    // The parameter is typed Rectangle in script.
    void set_viewPort(ScriptObject* rect);
    ScriptObject* get_stage();
    // The parameter is typed Stage in script.
    void set_stage(ScriptObject* stage);
    void dispose();
    void assignFocus(String* direction);
    // The parameter is typed BitmapData in script.
    void drawViewPortToBitmapData(ScriptObject* bitmap);
    bool get_mediaPlaybackRequiresUserAction();
    void set_mediaPlaybackRequiresUserAction(bool userActionRequired);

private:
    coreplayer::PlatformWebView& checkAlive();
    StageObject* implStage() const;
    bool hasVisibleViewPort() const;
    void detachImpl();
    static void finishDispose(StageWebViewObject* self);

    // Owned; not collected.
    coreplayer::PlatformWebView* m_platformWebView = nullptr;
    Zunder::RCMember<StageWebViewImplObject> m_impl;
    Zunder::GCMember<coreplayer::WebViewDisposeTask> m_disposeTask;
    bool m_disposed = false;
    coreplayer::CorePlayer* m_player = nullptr;
    // gcTrace names m_impl and m_disposeTask.
};

}  // namespace Quenvar
