#include "ios/views/CTStageWebViewController.h"

#include <strings.h>

#include <algorithm>

#include "host/foundation/NSBundle.h"
#include "host/uikit/UIAlertController.h"
#include "host/uikit/UIKeyboard.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "ios/views/UrlSchemeClassifier.h"

namespace ios {

namespace {

constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

// The scheme of an absolute URL, empty when it has none.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i)
        if (url[i] == '/' || url[i] == '?' || url[i] == '#') return {};
    return url.substr(0, colon);
}

std::string applicationName() {
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    if (!bundle) return {};
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (const host::PropertyListValue* value = bundle->objectForInfoDictionaryKey(key))
            if (const std::string* text = value->string()) return *text;
    return {};
}

CTStageWebViewController::ProbeStarter& probeStarter() {
    static CTStageWebViewController::ProbeStarter starter = [](const host::NSURLRequest& request,
                                                               CTStageWebViewController& delegate) {
        return host::NSURLConnection::connectionWithRequest_delegate_startImmediately(request, &delegate);
    };
    return starter;
}

}  // namespace

void CTStageWebViewController::setProbeStarter(ProbeStarter starter) {
    probeStarter() = std::move(starter);
}

CTStageWebViewController::CTStageWebViewController() {
    host::NSNotificationCenter& centre = host::NSNotificationCenter::defaultCenter();
    m_observers.push_back(centre.addObserverForName_object_usingBlock(
        host::UIKeyboard::kWillShowNotification, nullptr,
        [this](const host::NSNotification& notification) { keyboardWillShow(notification); }));
    m_observers.push_back(centre.addObserverForName_object_usingBlock(
        host::UIKeyboard::kWillHideNotification, nullptr,
        [this](const host::NSNotification& notification) { keyboardWillHide(notification); }));
    m_observers.push_back(centre.addObserverForName_object_usingBlock(
        kDidEnterBackgroundNotification, nullptr,
        [this](const host::NSNotification&) { applicationDidMoveToBackground(); }));
}

CTStageWebViewController::~CTStageWebViewController() {
    m_parentStageWebView = nullptr;
    if (m_serverConnection) m_serverConnection->cancel();
    removeObservers(m_observers);
}

// ----- navigation decisions

void CTStageWebViewController::webView_decidePolicyForNavigationAction_decisionHandler(
    host::WKWebView& webView, const host::WKNavigationAction& action,
    std::function<void(host::WKNavigationActionPolicy)> decisionHandler) {
    using host::WKNavigationActionPolicy;
    if (!action.requestURL) return decisionHandler(WKNavigationActionPolicy::Allow);
    const std::string& url = *action.requestURL;
    if (m_tearDown || !m_parentStageWebView) return decisionHandler(WKNavigationActionPolicy::Cancel);
    if (m_requestsFinishedCount == 0) {
        m_locationChangeDispatchedForLastRequestedURL = false;
        cancelInvalidCertificateDialog();
        m_listOfTrustedServers.clear();
    }
    const std::optional<std::string> content = getContentHTMLFromBaseURL(url);
    if ((action.navigationType == host::WKNavigationTypeBackForward ||
         action.navigationType == host::WKNavigationTypeReload) &&
        content) {
        m_parentStageWebView->loadStringContent(url, *content,
                                                getMimeTypeFromBaseURL(url).value_or("text/html"));
        return decisionHandler(WKNavigationActionPolicy::Cancel);
    }
    const std::string scheme = schemeOf(url);
    const bool isFileURL = equalsIgnoringCase(scheme, "file");
    const bool samePage =
        !isFileURL && equalsIgnoringCase(withoutFragment(m_lastRequestedURL), withoutFragment(url));
    if (!m_parentStageWebView->stringContentShown()) m_lastRequestedURL = url;
    if (scheme.empty() || classifyUrlScheme(scheme.c_str()) >= kUrlSchemeTel) {
        m_parentStageWebView->notifyUnsupportedProtocol(url);
        return decisionHandler(WKNavigationActionPolicy::Cancel);
    }
    if (m_parentStageWebView->scriptNavigationPending()) {
        m_parentStageWebView->clearScriptNavigationPending();
        return decisionHandler(WKNavigationActionPolicy::Allow);
    }
    if (samePage) return decisionHandler(WKNavigationActionPolicy::Allow);
    const bool prevented = m_parentStageWebView->notifyLocationChanging(url);
    if (m_tearDown) return decisionHandler(WKNavigationActionPolicy::Cancel);
    if (prevented) {
        m_lastRequestedURL.clear();
        return decisionHandler(WKNavigationActionPolicy::Cancel);
    }
    checkWebViewLocationChange(webView);
    decisionHandler(WKNavigationActionPolicy::Allow);
}

void CTStageWebViewController::checkWebViewLocationChange(host::WKWebView& webView) {
    const std::string location = webView.URL().value_or("");
    if (location.empty() || equalsIgnoringCase(location, m_webViewLocation)) return;
    m_webViewLocation = location;
    m_locationChangeDispatchedForLastRequestedURL = true;
    if (m_parentStageWebView) m_parentStageWebView->notifyLocationChange();
}

void CTStageWebViewController::webView_didStartProvisionalNavigation(host::WKWebView& webView) {
    if (m_tearDown) return;
    checkWebViewLocationChange(webView);
    incRequestsCount();
}

void CTStageWebViewController::webView_didFinishNavigation(host::WKWebView& webView) {
    if (m_tearDown) return;
    checkWebViewLocationChange(webView);
    if (m_tearDown) return;
    decRequestsCount();
    if (m_requestsFinishedCount == 0 && m_parentStageWebView) m_parentStageWebView->notifyComplete();
}

void CTStageWebViewController::webView_didFailProvisionalNavigation_withError(host::WKWebView& webView,
                                                                              const host::WKError& error) {
    handleLoadFailure(webView, error);
}

void CTStageWebViewController::webView_didFailNavigation_withError(host::WKWebView& webView,
                                                                   const host::WKError& error) {
    handleLoadFailure(webView, error);
}

// An interrupted frame load says nothing; a cancellation says something only for the
// URL last requested, which the script or the user asked for.
void CTStageWebViewController::handleLoadFailure(host::WKWebView& webView, const host::WKError& error) {
    if (m_tearDown) return cleanEverythingUp();
    if (error.code == host::WebKitErrorFrameLoadInterruptedByPolicyChange &&
        equalsIgnoringCase(error.domain, host::WebKitErrorDomain))
        return;
    const std::optional<std::string>& url = webView.URL();
    const bool ofLastRequested = url && equalsIgnoringCase(*url, m_lastRequestedURL);
    if (!ofLastRequested && error.code == host::NSURLErrorCancelled) return;
    decRequestsCount();
    const bool certificateError = error.domain == host::NSURLErrorDomain &&
                                  error.code >= host::NSURLErrorServerCertificateNotYetValid &&
                                  error.code <= host::NSURLErrorServerCertificateHasBadDate;
    if (certificateError && !m_processingInvalidCertificate) return startCertificateProbe(error);
    if (m_parentStageWebView) m_parentStageWebView->notifyError(error.localizedDescription);
}

host::WKWebView* CTStageWebViewController::webView_createWebViewForNavigationAction(
    host::WKWebView& webView, const host::WKNavigationAction& action) {
    if (!action.targetsMainFrame && action.requestURL)
        webView.loadRequest(host::NSURLRequest(*action.requestURL));
    return nullptr;
}

// ----- the page's panels

namespace {

// "scheme://host" of the page that runs a confirm or prompt panel.
std::string panelTitleOf(const host::WKWebView& webView) {
    const std::string url = webView.URL().value_or("");
    const std::string scheme = schemeOf(url);
    const std::optional<host::NSURLProtectionSpace> origin = host::originOf(url);
    return scheme + "://" + (origin ? origin->host() : std::string());
}

}  // namespace

void CTStageWebViewController::webView_runJavaScriptAlertPanelWithMessage(
    host::WKWebView& /*webView*/, const std::string& message, std::function<void()> completionHandler) {
    host::UIAlertView::show({"", message, {"OK"}});
    m_javaScriptAlert = true;
    completionHandler();
}

void CTStageWebViewController::webView_runJavaScriptConfirmPanelWithMessage(
    host::WKWebView& webView, const std::string& message, std::function<void(bool)> completionHandler) {
    auto panel = std::make_shared<host::UIAlertController>(panelTitleOf(webView), message);
    panel->addAction({"OK", host::UIAlertController::kDefault,
                      [completionHandler](host::UIAlertController&) { completionHandler(true); }});
    panel->addAction({kCancelTitle, host::UIAlertController::kCancel,
                      [completionHandler](host::UIAlertController&) { completionHandler(false); }});
    host::UIAlertController::present(panel);
}

void CTStageWebViewController::webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
    host::WKWebView& webView, const std::string& prompt, const std::string& defaultText,
    std::function<void(const std::optional<std::string>&)> completionHandler) {
    auto panel = std::make_shared<host::UIAlertController>(panelTitleOf(webView), prompt);
    panel->addTextField(defaultText);
    panel->addAction(
        {"OK", host::UIAlertController::kDefault, [completionHandler](host::UIAlertController& shown) {
             completionHandler(shown.textFields().front());
         }});
    panel->addAction({kCancelTitle, host::UIAlertController::kCancel,
                      [completionHandler](host::UIAlertController&) { completionHandler(std::nullopt); }});
    host::UIAlertController::present(panel);
}

// ----- clean-up and the string registry

void CTStageWebViewController::cleanEverythingUp() {
    if (!m_tearDown) return;
    cancelInvalidCertificateDialog();
    PlatformWebViewIOS* parent = m_parentStageWebView;
    m_parentStageWebView = nullptr;
    delete parent;  // may end this controller: nothing of it is touched afterwards
}

void CTStageWebViewController::addString_contentHTML_mimeType(const std::string& baseURL,
                                                              const std::string& content,
                                                              const std::string& mimeType) {
    if (m_mapBaseURLToContentHTML.count(baseURL)) return;
    m_mapBaseURLToContentHTML[baseURL] = content;
    m_mapBaseURLToMimeType[baseURL] = mimeType;
}

std::optional<std::string> CTStageWebViewController::getContentHTMLFromBaseURL(
    const std::string& baseURL) const {
    if (m_tearDown) return std::nullopt;
    auto found = m_mapBaseURLToContentHTML.find(baseURL);
    return found == m_mapBaseURLToContentHTML.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> CTStageWebViewController::getMimeTypeFromBaseURL(
    const std::string& baseURL) const {
    if (m_tearDown) return std::nullopt;
    auto found = m_mapBaseURLToMimeType.find(baseURL);
    return found == m_mapBaseURLToMimeType.end() ? std::nullopt : std::optional(found->second);
}

// ----- server identity

bool CTStageWebViewController::isApprovedCertificate(const host::WKAuthenticationChallenge& challenge) const {
    return m_authVerified && equalsIgnoringCase(challenge.protectionSpace.host(), m_approvedHost) &&
           !m_approvedCertificate.empty() &&
           host::SecTrustCopyLeafCertificateData(challenge.serverTrust) == m_approvedCertificate;
}

// Only server trust is decided here; any other method (a password, a client
// certificate) is the system's to handle. The completion handler is called once.
void CTStageWebViewController::webView_didReceiveAuthenticationChallenge_completionHandler(
    host::WKWebView& /*webView*/, const host::WKAuthenticationChallenge& challenge,
    std::function<void(const host::WKChallengeAnswer&)> completionHandler) {
    using host::WKChallengeAnswer;
    if (m_tearDown ||
        challenge.protectionSpace.authenticationMethod() != host::NSURLAuthenticationMethodServerTrust ||
        !challenge.serverTrust)
        return completionHandler(
            WKChallengeAnswer{host::NSURLSessionAuthChallengePerformDefaultHandling, nullptr});
    if (challenge.previousFailureCount != 0)
        return completionHandler(
            WKChallengeAnswer{host::NSURLSessionAuthChallengeCancelAuthenticationChallenge, nullptr});
    m_serverAuthenticationChallenge = challenge;
    host::SecTrustResultType result = host::kSecTrustResultInvalid;
    const bool evaluated = host::SecTrustEvaluate(*challenge.serverTrust, &result) == 0;
    if (evaluated && (result == host::kSecTrustResultProceed || result == host::kSecTrustResultUnspecified)) {
        handleAuthenticationContinue();
        return completionHandler(
            WKChallengeAnswer{host::NSURLSessionAuthChallengeUseCredential, challenge.serverTrust});
    }
    if (isApprovedCertificate(challenge))
        return completionHandler(
            WKChallengeAnswer{host::NSURLSessionAuthChallengeUseCredential, challenge.serverTrust});
    if (!m_invalidCertificateDialog) displayInvalidCertificateAlert();
    completionHandler(WKChallengeAnswer{host::NSURLSessionAuthChallengeUseCredential, nullptr});
}

void CTStageWebViewController::handleAuthenticationContinue() {
    if (m_tearDown || !m_serverAuthenticationChallenge) return;
    const std::string hostName = lowerCase(m_serverAuthenticationChallenge->protectionSpace.host());
    m_listOfTrustedServers[hostName] = hostName;
}

void CTStageWebViewController::displayInvalidCertificateAlert() {
    if (m_tearDown || !m_serverAuthenticationChallenge) return;
    const std::string& hostName = m_serverAuthenticationChallenge->protectionSpace.host();
    const std::string message = applicationName() + " can't verify the identity of \"" + hostName +
                                "\". To access this content anyway, choose \"" + kContinueTitle +
                                "\" and retry last action.";
    m_invalidCertificateDialog = CertificateDialog{
        hostName, host::SecTrustCopyLeafCertificateData(m_serverAuthenticationChallenge->serverTrust)};
    host::UIAlertView::show({kDialogTitle, message, {kCancelTitle, kContinueTitle}});
}

void CTStageWebViewController::alertView_clickedButtonAtIndex(int64_t buttonIndex) {
    if (m_javaScriptAlert) {
        m_javaScriptAlert = false;
        return;
    }
    if (m_tearDown || !m_invalidCertificateDialog) return;
    if (buttonIndex != 0) {
        handleAuthenticationContinue();
        m_authVerified = true;
        m_approvedHost = m_invalidCertificateDialog->host;
        m_approvedCertificate = m_invalidCertificateDialog->certificate;
        cancelProbe();
        m_processingInvalidCertificate = false;
    } else {
        m_authVerified = false;
        m_approvedHost.clear();
        m_approvedCertificate.clear();
    }
    m_invalidCertificateDialog.reset();
}

void CTStageWebViewController::cancelInvalidCertificateDialog() {
    m_invalidCertificateDialog.reset();
}

void CTStageWebViewController::applicationDidMoveToBackground() {
    cancelInvalidCertificateDialog();
}

void CTStageWebViewController::startCertificateProbe(const host::WKError& error) {
    m_processingInvalidCertificate = true;
    m_originalCertificateErrorNumber = error.code;
    m_originalCertificateErrorDescription = error.localizedDescription;
    cancelProbe();
    m_serverConnection = probeStarter()(host::NSURLRequest(error.failingURLString), *this);
}

void CTStageWebViewController::cancelProbe() {
    std::shared_ptr<host::NSURLConnection> connection = std::move(m_serverConnection);
    if (connection) connection->cancel();
}

bool CTStageWebViewController::connection_canAuthenticateAgainstProtectionSpace(
    host::NSURLConnection& /*connection*/, const host::NSURLProtectionSpace& space) {
    if (m_tearDown) return false;
    return equalsIgnoringCase(space.authenticationMethod(), host::NSURLAuthenticationMethodServerTrust) &&
           !m_listOfTrustedServers.count(lowerCase(space.host()));
}

void CTStageWebViewController::connection_didReceiveResponse(host::NSURLConnection& /*connection*/,
                                                             const host::NSHTTPURLResponse& /*response*/) {
    if (m_tearDown) return;
    cancelProbe();
    m_processingInvalidCertificate = false;
}

void CTStageWebViewController::connection_didFailWithError(host::NSURLConnection& /*connection*/,
                                                           const host::NSError& /*error*/) {
    if (m_tearDown) return;
    cancelProbe();
    m_processingInvalidCertificate = false;
    if (m_parentStageWebView) m_parentStageWebView->notifyError(m_originalCertificateErrorDescription);
}

// ----- touch and keyboard

void CTStageWebViewController::pointInsideWebView(bool inside) {
    if (m_tearDown || !m_parentStageWebView) return;
    m_parentStageWebView->setFocusFromTouch(inside);
}

void CTStageWebViewController::setTapPoint(host::CGPoint point) {
    if (m_tearDown || !m_parentStageWebView) return;
    m_parentStageWebView->setTapPoint(point);
}

void CTStageWebViewController::keyboardWillShow(const host::NSNotification& notification) {
    if (m_tearDown || !m_parentStageWebView) return;
    const host::CGRect end = host::UIKeyboard::frameEnd(notification).value_or(host::CGRectZero);
    const host::CGPoint tap = m_parentStageWebView->tapPoint();
    if (tap == host::CGPoint{}) return;
    m_softKeyboardActive = true;
    const bool covers = tap.x >= end.origin.x && tap.x < end.origin.x + end.size.width &&
                        tap.y >= end.origin.y && tap.y < end.origin.y + end.size.height;
    if (covers) m_parentStageWebView->keyboardWillShow(end.size.height);
}

void CTStageWebViewController::keyboardWillHide(const host::NSNotification& /*notification*/) {
    m_softKeyboardActive = false;
    if (!m_tearDown && m_parentStageWebView) m_parentStageWebView->keyboardWillHide();
}

}  // namespace ios
