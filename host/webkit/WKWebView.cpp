/*
 * Models a web view's state without fetching or rendering any page. Load and script requests are
 * only recorded, and scripts are answered later by a timer with a preset reply. The navigation
 * methods play the engine's part: they ask the delegates, update the address, title, loading flag
 * and history, and then report. A full navigation runs policy, start, commit and finish in that
 * order, which navigate does in one call.
 */
#include "host/webkit/WKWebView.h"

#include <cmath>

#include "host/foundation/RunLoop.h"

namespace host {

WKWebView::WKWebView(CGRect frame, WKWebViewConfiguration configuration)
    : UIView(frame), m_configuration(std::move(configuration)) {}

void WKWebView::loadRequest(const NSURLRequest& request) {
    // The entry's fields are, in order, the kind, address, content, content type and read-access
    // address; each load method leaves empty those it has no value for.
    m_loads.push_back({Load::Request, request.URL(), {}, {}, {}});
}

void WKWebView::loadFileURL_allowingReadAccessToURL(const std::string& url,
                                                    const std::string& readAccessURL) {
    m_loads.push_back({Load::FileURL, url, {}, {}, readAccessURL});
}

void WKWebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
    m_loads.push_back({Load::HTMLString, baseURL, html, "text/html", {}});
}

void WKWebView::loadData_MIMEType_characterEncodingName_baseURL(const std::string& data,
                                                                const std::string& mimeType,
                                                                const std::string& /*encoding*/,
                                                                const std::string& baseURL) {
    m_loads.push_back({Load::Data, baseURL, data, mimeType, {}});
}

void WKWebView::reload() {
    // Before any navigation has committed there is no address, and the entry carries an empty one.
    m_loads.push_back({Load::Reload, m_url.value_or(""), {}, {}, {}});
}

void WKWebView::goBack() {
    // Only the request is queued; the history index stays put until moveInHistory is called, so
    // two calls in a row ask for the same page.
    if (canGoBack()) m_loads.push_back({Load::GoBack, m_history[size_t(m_historyIndex - 1)], {}, {}, {}});
}

void WKWebView::goForward() {
    if (canGoForward())
        m_loads.push_back({Load::GoForward, m_history[size_t(m_historyIndex + 1)], {}, {}, {}});
}

void WKWebView::stopLoading() {
    // Queued loads stay in the list and the delegate is not told; only the count and the loading
    // flag change.
    ++m_stops;
    m_loading = false;
}

void WKWebView::evaluateJavaScript_completionHandler(const std::string& source, ScriptCompletion completion) {
    m_scripts.push_back(source);
    // The reply is copied when the script is submitted, so a later setScriptReply affects only
    // later scripts. The error pointer refers to the block's own copy, so the completion must not
    // keep it after returning.
    auto reply = [completion = std::move(completion), result = m_replyResult,
                  error = m_replyError](RunLoopTimer&) { completion(result, error ? &*error : nullptr); };
    auto timer = std::make_shared<RunLoopTimer>(RunLoop::now() + m_replyDelay, 0, std::move(reply));
    RunLoop::current()->addTimer(timer, NSRunLoopCommonModes);
    // The same timer is added under a second mode, so a run loop turned in that mode can deliver
    // the reply too.
    RunLoop::current()->addTimer(timer, kScriptReplyRunLoopMode);
}

void WKWebView::setScriptReply(std::optional<std::string> result, std::optional<WKError> error,
                               double delay) {
    m_replyResult = std::move(result);
    m_replyError = std::move(error);
    m_replyDelay = delay;
}

void WKWebView::renderInContext(CGContextRef context) const {
    const CGSize size = frame().size;
    // Partial points round up, so a width of 100.5 gives 101 columns and the last strip is still
    // covered. A zero side draws nothing.
    const auto width = size_t(std::ceil(size.width)), height = size_t(std::ceil(size.height));
    if (!context || width == 0 || height == 0) return;
    std::vector<uint32_t> pixels(width * height);
    for (size_t row = 0; row < height; ++row)
        for (size_t column = 0; column < width; ++column)
            pixels[row * width + column] = (column / 8) % 2 == 0 ? kPatternColourA : kPatternColourB;
    CGContextDrawLayerPixels(context, width, height, std::move(pixels));
}

// Returns the delegate's answer only if it was given before the delegate method returned;
// otherwise, or with no delegate, the result is empty. The first answer counts and repeats are
// ignored.
std::optional<WKNavigationActionPolicy> WKWebView::decidePolicy(const WKNavigationAction& action) {
    // A handler kept and called later still finds its answer's storage.
    auto answer = std::make_shared<std::optional<WKNavigationActionPolicy>>();
    if (m_navigationDelegate)
        m_navigationDelegate->webView_decidePolicyForNavigationAction_decisionHandler(
            *this, action, [answer](WKNavigationActionPolicy policy) {
                if (!*answer) *answer = policy;
            });
    return *answer;
}

void WKWebView::startProvisionalNavigation() {
    // Set before the delegate is told, so a delegate that looks at the view sees it loading.
    m_loading = true;
    if (m_navigationDelegate) m_navigationDelegate->webView_didStartProvisionalNavigation(*this);
}

void WKWebView::commitNavigation(const std::string& url, WKNavigationType type) {
    m_url = url;
    // Going back, going forward and reloading revisit an entry that exists, so they change the
    // address but not the list. Committing the current entry's address again adds nothing either.
    if (type == WKNavigationTypeBackForward || type == WKNavigationTypeReload) return;
    if (m_historyIndex >= 0 && m_history[size_t(m_historyIndex)] == url) return;
    // A new page discards the entries ahead of the current one: with A, B, C and the index on B,
    // committing D leaves A, B, D with the index on D.
    m_history.resize(size_t(m_historyIndex + 1));
    m_history.push_back(url);
    m_historyIndex = int(m_history.size()) - 1;
}

// Steps outside the list are ignored, leaving index and address as they were. It sends no delegate
// messages, so the caller reports the navigation separately.
void WKWebView::moveInHistory(int step) {
    const int target = m_historyIndex + step;
    if (target < 0 || target >= int(m_history.size())) return;
    m_historyIndex = target;
    m_url = m_history[size_t(target)];
}

void WKWebView::finishNavigation(std::optional<std::string> title) {
    m_loading = false;
    // Replaces the title even when none is given, so an earlier page's title does not linger.
    m_title = std::move(title);
    if (m_navigationDelegate) m_navigationDelegate->webView_didFinishNavigation(*this);
}

// Only the loading flag changes: the address, title and history still describe the last committed
// page.
void WKWebView::failProvisionalNavigation(const WKError& error) {
    m_loading = false;
    if (m_navigationDelegate)
        m_navigationDelegate->webView_didFailProvisionalNavigation_withError(*this, error);
}

void WKWebView::failNavigation(const WKError& error) {
    m_loading = false;
    if (m_navigationDelegate) m_navigationDelegate->webView_didFailNavigation_withError(*this, error);
}

// Works as decidePolicy does: the first answer given during the delegate call is returned, and the
// shared storage keeps a late call valid, though its answer is no longer read.
std::optional<WKChallengeAnswer> WKWebView::receiveChallenge(const WKAuthenticationChallenge& challenge) {
    auto answer = std::make_shared<std::optional<WKChallengeAnswer>>();
    if (m_navigationDelegate)
        m_navigationDelegate->webView_didReceiveAuthenticationChallenge_completionHandler(
            *this, challenge, [answer](const WKChallengeAnswer& given) {
                if (!*answer) *answer = given;
            });
    return *answer;
}

WKWebView* WKWebView::requestNewWindow(const WKNavigationAction& action) {
    return m_uiDelegate ? m_uiDelegate->webView_createWebViewForNavigationAction(*this, action) : nullptr;
}

// Without a UI delegate nothing is shown and the callback is not called, here and in the two
// panels below, so a caller cannot rely on an answer.
void WKWebView::runAlertPanel(const std::string& message, std::function<void()> answered) {
    if (m_uiDelegate)
        m_uiDelegate->webView_runJavaScriptAlertPanelWithMessage(*this, message, std::move(answered));
}

void WKWebView::runConfirmPanel(const std::string& message, std::function<void(bool)> answered) {
    if (m_uiDelegate)
        m_uiDelegate->webView_runJavaScriptConfirmPanelWithMessage(*this, message, std::move(answered));
}

void WKWebView::runTextInputPanel(const std::string& prompt, const std::string& defaultText,
                                  std::function<void(const std::optional<std::string>&)> answered) {
    if (m_uiDelegate)
        m_uiDelegate->webView_runJavaScriptTextInputPanelWithPrompt_defaultText(*this, prompt, defaultText,
                                                                                std::move(answered));
}

bool WKWebView::navigate(const std::string& url, WKNavigationType type, std::optional<std::string> title) {
    // An empty answer also differs from Allow, so a missing delegate or a postponed decision
    // counts as a refusal. It returns before any state changes, and a later answer does not resume
    // the navigation.
    if (decidePolicy({url, type, true}) != WKNavigationActionPolicy::Allow) return false;
    startProvisionalNavigation();
    commitNavigation(url, type);
    finishNavigation(std::move(title));
    return true;
}

}  // namespace host
