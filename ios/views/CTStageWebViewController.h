#pragma once
// The delegate of one stage web view: it decides every navigation (whether scripts are
// asked with "locationChanging", whether the scheme may load, whether the history returns
// to string content), tracks the location scripts see, counts the running navigations
// to report "complete" when the last one ends, turns load failures into error reports,
// keeps the string content `loadString` registered, and answers the server's identity
// challenges.
//
// Navigations: a navigation decided while none runs starts from idle, which forgets the
// location reported so far, dismisses a certificate dialog and empties the servers that
// passed. The count goes up at each provisional start and down at each finish or
// handled failure; "complete" goes out when it is back at 0. A navigation the script
// started (`scriptNavigationPending` of the platform view) or a change of the fragment
// only is not offered to scripts.
//
// Server identity: a challenge whose trust the system accepts passes. Otherwise the
// certificate passes only when the user chose "Continue" for it: the approved host and
// the leaf certificate it showed are kept together, and a later challenge passes only
// for that host showing that same certificate; any other brings the dialog again. A
// challenge of another method than server trust gets the system's default handling. A
// page that fails with a certificate error is probed once more with a plain request:
// scripts hear the error only when the probe fails too.
//
// Torn down (the platform view's dispose): every handler returns at once, a decision
// cancels. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSURLConnection.h"
#include "host/uikit/UIAlertView.h"
#include "host/webkit/WKWebView.h"
#include "ios/views/KeyboardObservers.h"

namespace ios {

class PlatformWebViewIOS;

class CTStageWebViewController final : public host::WKNavigationDelegate,
                                       public host::WKUIDelegate,
                                       public host::NSURLConnectionDelegate {
public:
    static constexpr const char* kDialogTitle = "Cannot Verify Server Identity";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kContinueTitle = "Continue";
    // Starts the probe request of a certificate failure; the default sends it with a URL
    // connection reporting to the controller. Tests replace it.
    using ProbeStarter = std::function<std::shared_ptr<host::NSURLConnection>(const host::NSURLRequest&,
                                                                              CTStageWebViewController&)>;
    static void setProbeStarter(ProbeStarter starter);

    CTStageWebViewController();
    ~CTStageWebViewController() override;
    CTStageWebViewController(const CTStageWebViewController&) = delete;
    CTStageWebViewController& operator=(const CTStageWebViewController&) = delete;

    void setParent(PlatformWebViewIOS* parent) { m_parentStageWebView = parent; }
    bool tearDown() const { return m_tearDown; }
    void setTearDown(bool tearDown) { m_tearDown = tearDown; }
    bool locationChangeDispatched() const { return m_locationChangeDispatchedForLastRequestedURL; }
    bool processingInvalidCertificate() const { return m_processingInvalidCertificate; }
    void setProcessingInvalidCertificate(bool processing) { m_processingInvalidCertificate = processing; }
    bool isCertificateDialogShowing() const { return m_invalidCertificateDialog.has_value(); }
    int32_t requestsFinishedCount() const { return m_requestsFinishedCount; }

    // ---- WKNavigationDelegate --------------------------------------------------------
    void webView_decidePolicyForNavigationAction_decisionHandler(
        host::WKWebView& webView, const host::WKNavigationAction& action,
        std::function<void(host::WKNavigationActionPolicy)> decisionHandler) override;
    void webView_didStartProvisionalNavigation(host::WKWebView& webView) override;
    void webView_didFinishNavigation(host::WKWebView& webView) override;
    void webView_didFailProvisionalNavigation_withError(host::WKWebView& webView,
                                                        const host::WKError& error) override;
    void webView_didFailNavigation_withError(host::WKWebView& webView, const host::WKError& error) override;
    void webView_didReceiveAuthenticationChallenge_completionHandler(
        host::WKWebView& webView, const host::WKAuthenticationChallenge& challenge,
        std::function<void(const host::WKChallengeAnswer&)> completionHandler) override;

    // ---- WKUIDelegate ----------------------------------------------------------------
    host::WKWebView* webView_createWebViewForNavigationAction(
        host::WKWebView& webView, const host::WKNavigationAction& action) override;
    // The alert does not wait for the user: its handler is called at once.
    void webView_runJavaScriptAlertPanelWithMessage(host::WKWebView& webView, const std::string& message,
                                                    std::function<void()> completionHandler) override;
    void webView_runJavaScriptConfirmPanelWithMessage(host::WKWebView& webView, const std::string& message,
                                                      std::function<void(bool)> completionHandler) override;
    void webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        host::WKWebView& webView, const std::string& prompt, const std::string& defaultText,
        std::function<void(const std::optional<std::string>&)> completionHandler) override;
    bool isJavaScriptAlertShowing() const { return m_javaScriptAlert; }

    // ---- The probe connection --------------------------------------------------------
    bool connection_canAuthenticateAgainstProtectionSpace(host::NSURLConnection& connection,
                                                          const host::NSURLProtectionSpace& space);
    void connection_didReceiveResponse(host::NSURLConnection& connection,
                                       const host::NSHTTPURLResponse& response) override;
    void connection_didFailWithError(host::NSURLConnection& connection, const host::NSError& error) override;

    // ---- The certificate dialog ------------------------------------------------------
    // Button 0 is "Cancel", any other "Continue". While a JavaScript alert shows, the
    // first press on any of the controller's alert views dismisses that alert only.
    void alertView_clickedButtonAtIndex(int64_t buttonIndex);
    void cancelInvalidCertificateDialog();
    void applicationDidMoveToBackground();

    // ---- What the platform web view asks ---------------------------------------------
    void cleanEverythingUp();
    void checkWebViewLocationChange(host::WKWebView& webView);
    // Empty once torn down.
    std::string lastRequestedURL() const { return m_tearDown ? std::string() : m_lastRequestedURL; }
    void setLastRequestedURL(const std::string& url) {
        if (!m_tearDown) m_lastRequestedURL = url;
    }
    const std::string& webViewLocation() const { return m_webViewLocation; }
    void resetRequestsFinishedCount() {
        if (!m_tearDown) m_requestsFinishedCount = 0;
    }
    void incRequestsCount() {
        if (!m_tearDown) ++m_requestsFinishedCount;
    }
    void decRequestsCount() {
        if (!m_tearDown) --m_requestsFinishedCount;
    }
    // Keeps the first content registered under a base URL.
    void addString_contentHTML_mimeType(const std::string& baseURL, const std::string& content,
                                        const std::string& mimeType);
    std::optional<std::string> getContentHTMLFromBaseURL(const std::string& baseURL) const;
    std::optional<std::string> getMimeTypeFromBaseURL(const std::string& baseURL) const;

    // ---- Touch and keyboard ----------------------------------------------------------
    // `inside`: the touch the stage view took lies inside this web view.
    void pointInsideWebView(bool inside);
    // Window coordinates; CGPointZero for a touch outside the web view.
    void setTapPoint(host::CGPoint point);
    bool IsSoftKeyboardActiveForWebView() const { return m_softKeyboardActive; }
    void keyboardWillShow(const host::NSNotification& notification);
    void keyboardWillHide(const host::NSNotification& notification);

private:
    void handleLoadFailure(host::WKWebView& webView, const host::WKError& error);
    void handleAuthenticationContinue();
    void displayInvalidCertificateAlert();
    void startCertificateProbe(const host::WKError& error);
    void cancelProbe();
    bool isApprovedCertificate(const host::WKAuthenticationChallenge& challenge) const;

    PlatformWebViewIOS* m_parentStageWebView = nullptr;
    std::string m_lastRequestedURL;
    std::string m_webViewLocation;
    bool m_tearDown = false;
    bool m_javaScriptAlert = false;
    bool m_authVerified = false;
    bool m_softKeyboardActive = false;
    bool m_locationChangeDispatchedForLastRequestedURL = false;
    int32_t m_requestsFinishedCount = 0;
    std::map<std::string, std::string> m_mapBaseURLToContentHTML;
    std::map<std::string, std::string> m_mapBaseURLToMimeType;
    std::shared_ptr<host::NSURLConnection> m_serverConnection;
    std::optional<host::WKAuthenticationChallenge> m_serverAuthenticationChallenge;
    // Hosts in lower case.
    std::map<std::string, std::string> m_listOfTrustedServers;
    int m_originalCertificateErrorNumber = 0;
    std::string m_originalCertificateErrorDescription;
    bool m_processingInvalidCertificate = false;
    // The dialog showing, with the host and leaf certificate it asks about.
    struct CertificateDialog {
        std::string host;
        std::string certificate;
    };
    std::optional<CertificateDialog> m_invalidCertificateDialog;
    // What the user's "Continue" approved.
    std::string m_approvedHost;
    std::string m_approvedCertificate;
    ObserverTokens m_observers;
};

}  // namespace ios
