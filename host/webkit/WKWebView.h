#pragma once
// A web view stand-in: it renders no page. It records every load it is asked for and
// keeps the state a page would give it (URL, title, loading, the back-forward list),
// and the test (or the headless run) plays WebKit's part by firing what a real load
// would: the policy decision, the provisional start, the commit of a URL, the finish or
// a failure, an authentication challenge, the reply to a script evaluation. Each firing
// calls the delegates at once, on the calling thread, as WebKit calls them on the main
// thread.
//
// Script evaluation is asynchronous: `evaluateJavaScript_completionHandler` records the
// source and returns; the reply comes from a timer of the calling thread's run loop,
// `scriptReplyDelay` seconds of its clock later, with the result or error that
// `setScriptReply` chose. The reply timer runs in the common modes and in
// `kScriptReplyRunLoopMode`, WebKit's own mode, in which a caller may wait for a reply
// without running anything else of the loop.
//
// A snapshot draws a test pattern over the view's frame size: columns 8 points wide
// alternating `kPatternColourA` and `kPatternColourB` (premultiplied ARGB words).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/foundation/NSURLConnection.h"
#include "host/security/SecTrust.h"
#include "host/uikit/UIView.h"

namespace host {

inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
// The WebKit error of a load that a new load interrupted.
inline constexpr int WebKitErrorFrameLoadInterruptedByPolicyChange = 102;

enum WKNavigationType : int {
    WKNavigationTypeLinkActivated = 0,
    WKNavigationTypeFormSubmitted = 1,
    WKNavigationTypeBackForward = 2,
    WKNavigationTypeReload = 3,
    WKNavigationTypeFormResubmitted = 4,
    WKNavigationTypeOther = -1,
};

enum class WKNavigationActionPolicy { Cancel = 0, Allow = 1 };

enum WKAudiovisualMediaTypes : uint32_t {
    WKAudiovisualMediaTypeNone = 0,
    WKAudiovisualMediaTypeAudio = 1,
    WKAudiovisualMediaTypeVideo = 2,
    WKAudiovisualMediaTypeAll = 0xFFFFFFFF,
};

enum NSURLSessionAuthChallengeDisposition : int {
    NSURLSessionAuthChallengeUseCredential = 0,
    NSURLSessionAuthChallengePerformDefaultHandling = 1,
    NSURLSessionAuthChallengeCancelAuthenticationChallenge = 2,
    NSURLSessionAuthChallengeRejectProtectionSpace = 3,
};

struct WKNavigationAction {
    // None: an action that carries no request.
    std::optional<std::string> requestURL;
    WKNavigationType navigationType = WKNavigationTypeLinkActivated;
    // False for a new window's target, which has no frame.
    bool targetsMainFrame = true;
};

struct WKError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    // The userInfo's failing URL string; empty when there is none.
    std::string failingURLString;
};

// A challenge of a load: its protection space, how often it was answered wrongly and,
// for the server-trust method, the server's trust.
struct WKAuthenticationChallenge {
    NSURLProtectionSpace protectionSpace;
    int previousFailureCount = 0;
    SecTrustRef serverTrust;
};

// A challenge's answer: the disposition and, with UseCredential, the trust credential
// (null: none, which leaves the system's own evaluation in force).
struct WKChallengeAnswer {
    NSURLSessionAuthChallengeDisposition disposition = NSURLSessionAuthChallengePerformDefaultHandling;
    SecTrustRef credentialForTrust;
};

class WKWebView;

class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    virtual void webView_decidePolicyForNavigationAction_decisionHandler(
        WKWebView& webView, const WKNavigationAction& action,
        std::function<void(WKNavigationActionPolicy)> decisionHandler) = 0;
    virtual void webView_didStartProvisionalNavigation(WKWebView& webView) = 0;
    virtual void webView_didFinishNavigation(WKWebView& webView) = 0;
    virtual void webView_didFailProvisionalNavigation_withError(WKWebView& webView, const WKError& error) = 0;
    virtual void webView_didFailNavigation_withError(WKWebView& webView, const WKError& error) = 0;
    virtual void webView_didReceiveAuthenticationChallenge_completionHandler(
        WKWebView& webView, const WKAuthenticationChallenge& challenge,
        std::function<void(const WKChallengeAnswer&)> completionHandler) = 0;
};

class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;
    // A new web view for an action that targets no frame; null opens none.
    virtual WKWebView* webView_createWebViewForNavigationAction(WKWebView& webView,
                                                                const WKNavigationAction& action) = 0;
    // The page's alert, confirm and prompt panels; each completion handler is called once.
    virtual void webView_runJavaScriptAlertPanelWithMessage(WKWebView& webView, const std::string& message,
                                                            std::function<void()> completionHandler) = 0;
    virtual void webView_runJavaScriptConfirmPanelWithMessage(
        WKWebView& webView, const std::string& message, std::function<void(bool)> completionHandler) = 0;
    // Null: the prompt was cancelled.
    virtual void webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        WKWebView& webView, const std::string& prompt, const std::string& defaultText,
        std::function<void(const std::optional<std::string>&)> completionHandler) = 0;
};

// The scripts injected into every page.
struct WKUserScript {
    enum InjectionTime { AtDocumentStart = 0, AtDocumentEnd = 1 };
    std::string source;
    InjectionTime injectionTime = AtDocumentEnd;
    bool forMainFrameOnly = true;
};

struct WKWebViewConfiguration {
    std::vector<WKUserScript> userScripts;
    bool allowsInlineMediaPlayback = false;
    uint32_t mediaTypesRequiringUserActionForPlayback = WKAudiovisualMediaTypeAll;
    bool mediaPlaybackRequiresUserAction = true;
};

class WKWebView : public UIView {
public:
    static constexpr const char* kScriptReplyRunLoopMode = "WKScriptReplyRunLoopMode";
    static constexpr uint32_t kPatternColourA = 0xFF2060C0;
    static constexpr uint32_t kPatternColourB = 0xFFF0F0F0;

    // What the view was asked to load, in order.
    struct Load {
        enum Kind { Request, FileURL, HTMLString, Data, Reload, GoBack, GoForward };
        Kind kind = Request;
        std::string url;  // the request, file or base URL; empty for the others
        std::string content;
        std::string mimeType;
        std::string readAccessURL;
    };
    using ScriptCompletion =
        std::function<void(const std::optional<std::string>& result, const WKError* error)>;

    WKWebView(CGRect frame, WKWebViewConfiguration configuration);

    WKWebViewConfiguration& configuration() { return m_configuration; }
    void setNavigationDelegate(WKNavigationDelegate* delegate) { m_navigationDelegate = delegate; }
    void setUIDelegate(WKUIDelegate* delegate) { m_uiDelegate = delegate; }
    WKNavigationDelegate* navigationDelegate() const { return m_navigationDelegate; }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }

    const std::optional<std::string>& URL() const { return m_url; }
    const std::optional<std::string>& title() const { return m_title; }
    bool isLoading() const { return m_loading; }
    bool canGoBack() const { return m_historyIndex > 0; }
    bool canGoForward() const { return m_historyIndex + 1 < int(m_history.size()); }

    void loadRequest(const NSURLRequest& request);
    void loadFileURL_allowingReadAccessToURL(const std::string& url, const std::string& readAccessURL);
    void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL);
    void loadData_MIMEType_characterEncodingName_baseURL(const std::string& data, const std::string& mimeType,
                                                         const std::string& encoding,
                                                         const std::string& baseURL);
    void reload();
    void goBack();
    void goForward();
    void stopLoading();
    void evaluateJavaScript_completionHandler(const std::string& source, ScriptCompletion completion);

    // Draws the pattern over the frame's size, as a layer draws, through the context's transform.
    void renderInContext(CGContextRef context) const;

    // ---- What the test plays ---------------------------------------------------------
    const std::vector<Load>& loads() const { return m_loads; }
    int stopCount() const { return m_stops; }
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }
    void setScriptReply(std::optional<std::string> result, std::optional<WKError> error, double delay);
    // The policy decision for `action`; none when the delegate did not answer at once.
    std::optional<WKNavigationActionPolicy> decidePolicy(const WKNavigationAction& action);
    void startProvisionalNavigation();
    // The page at `url` is shown: a new history entry unless `url` is the current one's
    // or the navigation moves in the history.
    void commitNavigation(const std::string& url, WKNavigationType type = WKNavigationTypeLinkActivated);
    void finishNavigation(std::optional<std::string> title);
    void failProvisionalNavigation(const WKError& error);
    void failNavigation(const WKError& error);
    // The answer, or none when the delegate did not answer at once.
    std::optional<WKChallengeAnswer> receiveChallenge(const WKAuthenticationChallenge& challenge);
    WKWebView* requestNewWindow(const WKNavigationAction& action);
    // The page runs a panel; the answer reaches `answered` when the delegate gives it.
    void runAlertPanel(const std::string& message, std::function<void()> answered);
    void runConfirmPanel(const std::string& message, std::function<void(bool)> answered);
    void runTextInputPanel(const std::string& prompt, const std::string& defaultText,
                           std::function<void(const std::optional<std::string>&)> answered);
    // A whole link navigation: decision, then, when allowed, start, commit and finish.
    bool navigate(const std::string& url, WKNavigationType type = WKNavigationTypeLinkActivated,
                  std::optional<std::string> title = std::nullopt);
    // Moves in the history as a finished back or forward navigation does.
    void moveInHistory(int step);

private:
    WKWebViewConfiguration m_configuration;
    WKNavigationDelegate* m_navigationDelegate = nullptr;
    WKUIDelegate* m_uiDelegate = nullptr;
    int64_t m_tag = 0;
    std::optional<std::string> m_url;
    std::optional<std::string> m_title;
    bool m_loading = false;
    std::vector<std::string> m_history;
    int m_historyIndex = -1;
    std::vector<Load> m_loads;
    std::vector<std::string> m_scripts;
    int m_stops = 0;
    std::optional<std::string> m_replyResult;
    std::optional<WKError> m_replyError;
    double m_replyDelay = 0;
};

}  // namespace host
