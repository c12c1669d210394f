#pragma once
// The iOS web view behind one StageWebView: it owns the WKWebView and its delegate, the
// `CTStageWebViewController`, carries out the script's operations (loads of URLs and
// strings, stop, reload, history, location, title, media playback policy, dispose),
// places the view over the stage view from the script's view port, copies it into a
// BitmapData, scrolls the stage view above the soft keyboard, and enters the player to
// report navigations to its client.
//
// Loads a script may not make: a scheme that is not navigable; a file URL whose
// standardized path lies outside the application's container and bundle, or one asked
// for by content outside the application sandbox; a "javascript:" URL asked for by
// content outside the application sandbox. Each is refused with the unsupported-URL
// error report and leaves the page as it was.
//
// String content: each `loadString` registers its content under a base URL of its own,
// an http URL of the runtime's that carries the time in whole seconds and a serial
// number, so history that comes back to it loads the content again.
//
// A "javascript:" URL is evaluated in the page and the call waits for WebKit's reply in
// `kScriptWaitRunLoopMode`, a run-loop mode of this class's own in which no player timer,
// frame or touch runs, so nothing re-enters the player during the wait.
//
// Torn down (dispose): every operation and report does nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/media/PlatformWebView.h"
#include "host/coregraphics/CGGeometry.h"

namespace host {
class UIView;
class WKWebView;
}  // namespace host

namespace ios {

class CTStageView;
class CTStageWebViewController;

class PlatformWebViewIOS final : public coreplayer::PlatformWebView {
public:
    static constexpr int64_t WEB_VIEW_TAG = 467798;
    static constexpr const char* kScriptWaitRunLoopMode = "WKScriptReplyRunLoopMode";
    static constexpr const char* kEmptyPage = "<html><body></body></html>";

    // Null when the web view or its controller cannot be made.
    static PlatformWebViewIOS* createPlatformWebView(coreplayer::PlayerAvmCore* core,
                                                     coreplayer::CoreWebViewClient* client);
    ~PlatformWebViewIOS() override;

    host::WKWebView& webView() { return *m_webView; }
    CTStageWebViewController& controller() { return *m_controller; }
    bool scriptNavigationPending() const { return m_scriptNavigationPending; }
    void clearScriptNavigationPending() { m_scriptNavigationPending = false; }
    bool stringContentShown() const { return m_stringContentShown; }
    bool isTornDown() const { return m_tornDown; }
    bool hasFocus() const { return m_hasFocus; }
    host::CGPoint tapPoint() const { return m_tapPoint; }
    void setTapPoint(host::CGPoint point) { m_tapPoint = point; }
    double keyboardHeight() const { return m_keyboardHeight; }
    host::UIView* parentView() const { return m_parentView; }

    // ---- PlatformWebView -------------------------------------------------------------
    void dispose() override;
    void stop() override;
    void reload() override;
    Quenvar::String* getLocation() override;
    Quenvar::String* getTitle() override;
    bool isHistoryBackEnabled() override;
    void historyBack() override;
    bool isHistoryForwardEnabled() override;
    void historyForward() override;
    void loadURL(Quenvar::String* url) override;
    void loadString(Quenvar::String* text, Quenvar::String* mimeType) override;
    void assignFocus(int32_t /*direction*/) override {}
    void updateViewPort() override;
    void attachToStage(coreplayer::DisplayList& stage) override;
    void detachFromStage(coreplayer::DisplayList& stage) override;
    void onNativeFocusOut() override {}
    bool drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) override;
    void setMediaPlaybackRequiresUserAction(bool userActionRequired) override;
    bool getMediaPlaybackRequiresUserAction() override;

    // ---- What the controller and the stage view ask ----------------------------------
    void loadStringContent(const std::optional<std::string>& baseURL, const std::string& content,
                           const std::string& mimeType);
    void setFocusFromTouch(bool inside);
    void keyboardWillShow(double height);
    void keyboardWillHide();
    bool notifyLocationChanging(const std::string& url);
    void notifyLocationChange();
    void notifyError(const std::string& text);
    void notifyComplete();
    void notifyFocusIn(int32_t direction);
    void notifyFocusOut(int32_t direction);
    void notifyUnsupportedProtocol(const std::string& url);

    // The URL with its tail percent-encoded (keeping the characters of `keep`) and its
    // host in ASCII form.
    static std::string escapeURLString(const std::string& url, const std::string& keep);
    // The scheme kind of a URL as the loads tell them apart: an absolute path is a file.
    static uint32_t classifyURLScheme(const std::string& url);

private:
    PlatformWebViewIOS(coreplayer::CoreWebViewClient* client, coreplayer::PlayerAvmCore* core,
                       std::shared_ptr<host::WKWebView> webView,
                       std::unique_ptr<CTStageWebViewController> controller);

    // Runs `work` on the client inside a player entry; false when refused or clientless.
    template <class Work>
    bool enterClient(Work&& work);
    bool callerIsApplicationContent() const;
    static bool isInsideApplicationContainer(const std::string& path);
    void prepareScriptNavigation();
    void evaluateJavaScriptURL(const std::string& source);
    std::string madeUpBaseURL();
    CTStageView* stageViewOf(coreplayer::DisplayList& stage) const;

    std::shared_ptr<host::WKWebView> m_webView;
    std::unique_ptr<CTStageWebViewController> m_controller;
    host::UIView* m_parentView = nullptr;
    bool m_scriptNavigationPending = false;
    bool m_hasFocus = false;
    host::CGPoint m_tapPoint{};
    bool m_loadFailed = false;
    bool m_stringContentShown = false;
    bool m_tornDown = false;
    double m_keyboardHeight = 0;
    uint32_t m_stringSerial = 0;
};

}  // namespace ios
