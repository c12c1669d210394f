/*
 * Carries a script's calls to a WKWebView and the web view's news back to the script's client. A
 * load first passes the checks of loadURL or goes through loadString, the running load is stopped
 * and the state flags are reset, and then WebKit is asked to navigate. Outcomes come back through
 * the notify methods, which enter the player by way of enterClient. The flags m_loadFailed and
 * m_stringContentShown, with what the controller remembers, decide what getLocation and getTitle
 * answer. After dispose the object is gone, so it must be the last call.
 */
#include "ios/views/PlatformWebViewIOS.h"

#include <strings.h>

#include <cmath>
#include <ctime>

#include "api/display/BitmapDataObject.h"
#include "avm1/actions/ActionList.h"
#include "display/list/DisplayList.h"
#include "host/coregraphics/CGBitmapContext.h"
#include "host/coregraphics/CGColorSpace.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSPathUtilities.h"
#include "host/foundation/NSSearchPath.h"
#include "host/foundation/NSURL.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "host/webkit/WKWebView.h"
#include "ios/shell/net/InternationalHostNames.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/CTStageWebViewController.h"
#include "ios/views/UrlSchemeClassifier.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/view/View.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace ios {

namespace {

// Runs at document end, when the page's head exists for the two appendChild calls to reach.
constexpr const char* kViewportScript =
    "var meta = document.createElement('meta'); "
    "meta.setAttribute('name', 'viewport'); "
    "meta.setAttribute('content', 'width = device-width, initial-scale = 1.0, user-scalable = yes'); "
    "document.getElementsByTagName('head')[0].appendChild(meta); "
    "var style = document.createElement('style'); "
    "style.innerHTML = 'body { -webkit-text-size-adjust:auto; }'; "
    "document.getElementsByTagName('head')[0].appendChild(style);";
constexpr const char* kUnsupportedProtocolText = "The protocol is not supported.: ";
constexpr int32_t kUnsupportedProtocolError = 3229;
// A colon must stand at index 31 or lower for the text before it to count as a scheme.
constexpr size_t kLongestScheme = 32;

// The size test comes first, so a text shorter than the prefix is turned down without a
// comparison.
bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    const size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// atoi stops at the first dot, so "9.3.5" gives 9 and "10.2" gives 10. Callers compare numbers, as
// the texts would sort "10" before "9".
int systemMajorVersion() {
    return atoi(host::UIDevice::currentDevice().systemVersion().c_str());
}

// Whether `path` (standardized) is `root` or lies below it.
bool isBelow(const std::string& path, std::string root) {
    // An unknown root holds nothing. Without this test the slash added below would turn an empty
    // root into "/", which contains all absolute paths.
    if (root.empty()) return false;
    root = host::stringByStandardizingPath(root);
    if (path == root) return true;
    // The closing slash keeps the match on whole path components: with root "/a/b", "/a/b/c" is
    // below it and "/a/bc" is not.
    if (root.back() != '/') root += '/';
    return path.compare(0, root.size(), root) == 0;
}

}  // namespace

// ----- creation and teardown

PlatformWebViewIOS* PlatformWebViewIOS::createPlatformWebView(coreplayer::PlayerAvmCore* core,
                                                              coreplayer::CoreWebViewClient* client) {
    // The user script has to be in the configuration before it is moved into the web view.
    host::WKWebViewConfiguration configuration;
    configuration.userScripts.push_back({kViewportScript, host::WKUserScript::AtDocumentEnd, true});
    auto webView =
        std::make_shared<host::WKWebView>(host::CGRect{{0, 0}, {256, 256}}, std::move(configuration));
    // With an empty frame the view covers nothing until updateViewPort gives it its place.
    webView->setFrame(host::CGRectZero);
    auto controller = std::make_unique<CTStageWebViewController>();
    return new PlatformWebViewIOS(client, core, std::move(webView), std::move(controller));
}

// The web view gets plain pointers to the controller as both delegates, while this object owns the
// controller. The parent is set first, so a delegate call finds it in place.
PlatformWebViewIOS::PlatformWebViewIOS(coreplayer::CoreWebViewClient* client, coreplayer::PlayerAvmCore* core,
                                       std::shared_ptr<host::WKWebView> webView,
                                       std::unique_ptr<CTStageWebViewController> controller)
    : PlatformWebView(client, core), m_webView(std::move(webView)), m_controller(std::move(controller)) {
    m_controller->setParent(this);
    m_webView->setNavigationDelegate(m_controller.get());
    m_webView->setUIDelegate(m_controller.get());
    m_webView->setTag(WEB_VIEW_TAG);
    m_webView->setUserInteractionEnabled(true);
}

// The web view is shared and can outlive this object, for instance while a superview holds it, so
// its pointers to the controller are cleared before the controller is destroyed.
PlatformWebViewIOS::~PlatformWebViewIOS() {
    m_webView->setNavigationDelegate(nullptr);
    m_webView->setUIDelegate(nullptr);
    m_webView->removeFromSuperview();
    m_parentView = nullptr;
}

// The controller's clean-up deletes this object.
void PlatformWebViewIOS::dispose() {
    // Client and flag go first, so whatever the steps below set off in the web view no longer
    // reaches the script. Nothing may touch a member after cleanEverythingUp.
    client = nullptr;
    m_tornDown = true;
    stop();
    m_controller->setTearDown(true);
    m_webView->loadHTMLString_baseURL(kEmptyPage, "about:blank");
    m_controller->cleanEverythingUp();
}

// ----- navigation

void PlatformWebViewIOS::stop() {
    m_webView->stopLoading();
    m_scriptNavigationPending = false;
}

// Common start of navigations that the script asks for. The pending flag is raised last because
// stop() lowers it. Callers that turn out not to navigate have to lower it again themselves.
void PlatformWebViewIOS::prepareScriptNavigation() {
    stop();
    m_loadFailed = false;
    m_controller->resetRequestsFinishedCount();
    m_scriptNavigationPending = true;
}

void PlatformWebViewIOS::reload() {
    if (m_tornDown) return;
    prepareScriptNavigation();
    // The flag is down during the call itself and up afterwards: a delegate call made from inside
    // reload() sees false, a later one sees true.
    m_scriptNavigationPending = false;
    m_webView->reload();
    m_scriptNavigationPending = true;
}

void PlatformWebViewIOS::historyBack() {
    if (m_tornDown) return;
    prepareScriptNavigation();
    m_webView->goBack();
}

void PlatformWebViewIOS::historyForward() {
    if (m_tornDown) return;
    prepareScriptNavigation();
    m_webView->goForward();
}

bool PlatformWebViewIOS::isHistoryBackEnabled() {
    return !m_tornDown && m_webView->canGoBack();
}

bool PlatformWebViewIOS::isHistoryForwardEnabled() {
    return !m_tornDown && m_webView->canGoForward();
}

// Null once torn down. While a page loads, after a failure or when the page has no title the
// answer is the empty string, so a script does not read the title of an earlier page.
Quenvar::String* PlatformWebViewIOS::getTitle() {
    if (m_tornDown) return nullptr;
    const std::optional<std::string>& title = m_webView->title();
    if (m_loadFailed || m_webView->isLoading() || !title) return core->emptyString;
    return core->newStringUTF8FromCString(title->c_str());
}

Quenvar::String* PlatformWebViewIOS::getLocation() {
    if (m_tornDown) return nullptr;
    std::string location;
    // While string content is loading, the last requested URL is the content itself, as
    // loadStringContent stored it, so the script reads back its own string.
    if (m_stringContentShown) {
        location = m_controller->lastRequestedURL();
    } else if (!m_loadFailed && !m_webView->URL()) {
        location = "about:blank";
    } else {
        // The branch before this one has dealt with a missing URL for loads that did not fail, so
        // the URL can be dereferenced here. During a load or after a failure the controller's
        // record is used instead, and the last requested URL when that record is empty and no
        // change was dispatched.
        if (!m_loadFailed && !m_webView->isLoading())
            location = m_webView->URL()->c_str();
        else if (m_controller->locationChangeDispatched() || !m_controller->webViewLocation().empty())
            location = m_controller->webViewLocation();
        else
            location = m_controller->lastRequestedURL();
        // String content sits in the web view under a made-up base URL. That address is replaced
        // by the content registered for it, so scripts do not see it.
        if (std::optional<std::string> content = m_controller->getContentHTMLFromBaseURL(location))
            location = *content;
    }
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(location.data()), int32_t(location.size()));
}

// An absolute path has no scheme and is told by its leading slash. Otherwise the text before the
// first colon decides, and an empty scheme is passed on when there is no colon within reach.
uint32_t PlatformWebViewIOS::classifyURLScheme(const std::string& url) {
    if (!url.empty() && url[0] == '/') return kUrlSchemeFile;
    const size_t colon = url.find(':');
    const std::string scheme =
        colon != std::string::npos && colon < kLongestScheme ? url.substr(0, colon) : "";
    return classifyUrlScheme(scheme.c_str());
}

// Judges by the security context of the code now running. When no code is running, or it has no
// context, the player's root context stands in. With neither, the answer is false, so loadURL
// refuses file and javascript URLs.
bool PlatformWebViewIOS::callerIsApplicationContent() const {
    auto* code = core ? dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext()) : nullptr;
    coreplayer::SecurityContext* context = code ? code->securityContext() : nullptr;
    if (!context && core && core->player()) context = core->player()->getRootSecurityContext();
    return context && context->sandboxType == coreplayer::SecurityContext::kApplication;
}

// The application's own directories: its container (home) and its bundle.
bool PlatformWebViewIOS::isInsideApplicationContainer(const std::string& path) {
    if (isBelow(path, host::NSHomeDirectory())) return true;
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    // A missing bundle counts as outside.
    return bundle && isBelow(path, bundle->bundlePath());
}

// Decides by scheme, then by caller, then for files by path, and only then touches the web view.
// Each refusal records the URL as the last requested one and reports the unsupported protocol.
void PlatformWebViewIOS::loadURL(Quenvar::String* url) {
    const std::string text = url ? Quenvar::utf8Copy(url) : std::string();
    const uint32_t kind = url ? classifyURLScheme(text) : kUrlSchemeUnknown;
    const auto refuse = [&] {
        m_controller->setLastRequestedURL(text);
        notifyUnsupportedProtocol(text);
    };
    // Relies on the order of the scheme constants: kUrlSchemeTel and those above it are refused,
    // so a new constant's position decides whether it can load.
    if (kind >= kUrlSchemeTel) return refuse();
    if (m_tornDown) return;
    if ((kind == kUrlSchemeFile || kind == kUrlSchemeJavascript) && !callerIsApplicationContent())
        return refuse();
    std::string fileURL;
    if (kind == kUrlSchemeFile) {
        std::string path =
            text.compare(0, 4, "file") == 0 && startsWithIgnoringCase(text, "file:") ? text.substr(5) : text;
        path = host::stringByStandardizingPath(path);
        const std::optional<std::string> decoded = host::stringByRemovingPercentEncoding(path);
        if (!decoded) return refuse();
        // Standardized again after decoding, since escapes can hide dots: "/a/%2E%2E/b" decodes to
        // "/a/../b" and becomes "/b". The container check must see that final path, and the file
        // URL is built from the same one.
        path = host::stringByStandardizingPath(*decoded);
        if (!isInsideApplicationContainer(path)) return refuse();
        fileURL = host::NSURL::fileURLWithPath(path).absoluteString();
    }
    // Stops the load in progress, which is why the refusals above have to come before it.
    prepareScriptNavigation();
    m_stringContentShown = false;
    if (kind == kUrlSchemeJavascript) return evaluateJavaScriptURL(text);
    // The file URL is also the read scope, so the page is granted that one file and not its
    // directory.
    if (kind == kUrlSchemeFile) return m_webView->loadFileURL_allowingReadAccessToURL(fileURL, fileURL);
    std::optional<host::NSURL> parsed = host::NSURL::URLWithString(text);
    // A text that does not parse is escaped in two strengths. The first keeps percent signs, so
    // existing escapes such as "%20" survive. The second encodes them too, which rescues a stray
    // one: "100%" becomes "100%25". Both keep "#", so a fragment stays a fragment.
    if (!parsed) parsed = host::NSURL::URLWithString(escapeURLString(text, "%#"));
    if (!parsed) parsed = host::NSURL::URLWithString(escapeURLString(text, "#"));
    if (!parsed) {
        // No navigation follows, so the flag raised above is taken back.
        m_scriptNavigationPending = false;
        return refuse();
    }
    m_webView->loadRequest(host::NSURLRequest(parsed->absoluteString()));
}

// The wait runs the loop in the web view's reply mode only: the player's timers, frames
// and touches are sources of the common modes, which this mode is not, so none of them
// runs until the reply came.
void PlatformWebViewIOS::evaluateJavaScriptURL(const std::string& source) {
    // Shared with the handler, which keeps its own reference, so the flag exists for as long as
    // either side needs it.
    auto replied = std::make_shared<bool>(false);
    m_webView->evaluateJavaScript_completionHandler(
        source, [replied](const std::optional<std::string>& /*result*/, const host::WKError* error) {
            if (error) host::NSLog("evaluateJavaScript error : %s", error->localizedDescription.c_str());
            *replied = true;
            // Ends the current run at once instead of leaving it to use up its second.
            host::RunLoop::current()->stop();
        });
    // Runs of a bounded length, so a loop on a virtual clock moves its clock to the reply.
    while (!*replied) host::RunLoop::current()->runUntil(host::RunLoop::now() + 1, kScriptWaitRunLoopMode);
    // The script has been evaluated and no load was asked for here, so the flag from
    // prepareScriptNavigation is lowered.
    m_scriptNavigationPending = false;
}

std::string PlatformWebViewIOS::escapeURLString(const std::string& url, const std::string& keep) {
    std::string rest = url, prefix, userInfo, port, tail;
    if (size_t scheme = rest.find("://"); scheme != std::string::npos) {
        prefix = rest.substr(0, scheme + 3);
        rest = rest.substr(scheme + 3);
    }
    // The tail is cut off before the searches for "@" and ":", so those characters in a path or
    // query are not taken for user info or a port.
    if (size_t cut = rest.find_first_of("/?#"); cut != std::string::npos) {
        std::string raw = rest.substr(cut);
        rest = rest.substr(0, cut);
        for (char c : raw) {
            if (keep.find(c) != std::string::npos)
                tail += c;
            else
                tail += host::stringByAddingPercentEncoding(std::string(1, c),
                                                            host::NSURLAllowedCharacters::Query);
        }
    }
    if (size_t at = rest.find('@'); at != std::string::npos) {
        userInfo = rest.substr(0, at + 1);
        rest = rest.substr(at + 1);
    }
    if (size_t colon = rest.find(':'); colon != std::string::npos) {
        port = rest.substr(colon);
        rest = rest.substr(0, colon);
    }
    if (!rest.empty()) {
        std::u16string units;
        for (size_t i = 0; i < rest.size();) {  // UTF-8 to UTF-16
            const auto byte = uint8_t(rest[i]);
            const int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
            // three following bytes. For C3 A9 that is 3, then 3 << 6 | 0x29 gives U+00E9. The
            // loop's bound stops a sequence cut short at the end of the text.
            uint32_t point = extra == 0 ? byte : byte & (0x3F >> extra);
            for (int k = 1; k <= extra && i + size_t(k) < rest.size(); ++k)
                point = point << 6 | (uint8_t(rest[i + size_t(k)]) & 0x3F);
            i += size_t(extra) + 1;
            // Points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
            // D83D and DE00.
            if (point >= 0x10000) {
                point -= 0x10000;
                units += char16_t(0xD800 + (point >> 10));
                units += char16_t(0xDC00 + (point & 0x3FF));
            } else {
                units += char16_t(point);
            }
        }
        char ascii[kMaxDomainBytes] = {};
        // size goes in as the buffer's capacity and comes out as the length written. If the
        // conversion fails the host stays as it was.
        int32_t size = kMaxDomainBytes, error = 0;
        if (idnToAscii(units.data(), int32_t(units.size()), ascii, &size, &error) == 0)
            rest.assign(ascii, size_t(size));
    }
    return prefix + userInfo + rest + port + tail;
}

// Null text loads as an empty page and a null type as "text/html". The pending flag is not raised
// here, as loadStringContent does that after stop() has lowered it.
void PlatformWebViewIOS::loadString(Quenvar::String* text, Quenvar::String* mimeType) {
    if (m_tornDown) return;
    stop();
    m_loadFailed = false;
    m_stringContentShown = false;
    m_controller->resetRequestsFinishedCount();
    loadStringContent(std::nullopt, text ? Quenvar::utf8Copy(text) : std::string(),
                      mimeType ? Quenvar::utf8Copy(mimeType) : std::string("text/html"));
}

// A base URL per call: the time in whole seconds and this view's serial number.
std::string PlatformWebViewIOS::madeUpBaseURL() {
    return "http://localhost.stagewebview/" + std::to_string(int64_t(std::time(nullptr))) + "/" +
           std::to_string(++m_stringSerial);
}

// Without a base URL the content is new: it gets an address and is registered under it. With one,
// the content is shown under that address again and no second entry is made.
void PlatformWebViewIOS::loadStringContent(const std::optional<std::string>& baseURL,
                                           const std::string& content, const std::string& mimeType) {
    m_scriptNavigationPending = true;
    m_stringContentShown = true;
    m_controller->setLastRequestedURL(content);
    std::string base = baseURL.value_or("");
    if (!baseURL) {
        base = madeUpBaseURL();
        m_controller->addString_contentHTML_mimeType(base, content, mimeType);
    }
    const bool html = strcasecmp(mimeType.c_str(), "text/html") == 0 ||
                      strcasecmp(mimeType.c_str(), "application/xhtml+xml") == 0;
    // loadData with a MIME type exists from iOS 9 on, so older systems show any type as HTML. The
    // type has to match in full apart from case, so "text/html; charset=utf-8" takes the loadData
    // way.
    if (html || systemMajorVersion() < 9)
        m_webView->loadHTMLString_baseURL(content, base);
    else
        m_webView->loadData_MIMEType_characterEncodingName_baseURL(content, mimeType, "utf-8", base);
}

void PlatformWebViewIOS::setMediaPlaybackRequiresUserAction(bool userActionRequired) {
    host::WKWebViewConfiguration& configuration = m_webView->configuration();
    configuration.allowsInlineMediaPlayback = true;
    // iOS 10 replaced the yes-or-no property by a set of media types. The getter splits at the
    // same version, so it reads the property that was written here.
    if (systemMajorVersion() < 10)
        configuration.mediaPlaybackRequiresUserAction = userActionRequired;
    else
        configuration.mediaTypesRequiringUserActionForPlayback =
            userActionRequired ? host::WKAudiovisualMediaTypeAll : host::WKAudiovisualMediaTypeNone;
}

bool PlatformWebViewIOS::getMediaPlaybackRequiresUserAction() {
    const host::WKWebViewConfiguration& configuration = m_webView->configuration();
    if (systemMajorVersion() < 10) return configuration.mediaPlaybackRequiresUserAction;
    return configuration.mediaTypesRequiringUserActionForPlayback != host::WKAudiovisualMediaTypeNone;
}

// ----- reports

template <class Work>
bool PlatformWebViewIOS::enterClient(Work&& work) {
    // Passing this test is what lets the notify methods use core in their work without checking
    // it. The script strings are made inside the work too, hence within the player entry.
    if (m_tornDown || !core || !core->player()) return false;
    coreplayer::CorePlayer* player = core->player();
    bool answer = false;
    coreplayer::enterPlayer(*player, [&] {
        if (client) answer = work(*client);
    });
    return answer;
}

bool PlatformWebViewIOS::notifyLocationChanging(const std::string& url) {
    return enterClient([&](coreplayer::CoreWebViewClient& to) {
        return to.onLocationChanging(
            core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size())));
    });
}

void PlatformWebViewIOS::notifyLocationChange() {
    enterClient([](coreplayer::CoreWebViewClient& to) {
        to.onLocationChange();
        return false;
    });
}

void PlatformWebViewIOS::notifyError(const std::string& text) {
    if (m_tornDown) return;
    // Set before the client is told, so a handler that asks for title or location already gets the
    // answers for a failed load.
    m_loadFailed = true;
    enterClient([&](coreplayer::CoreWebViewClient& to) {
        to.onError(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())),
                   0);
        return false;
    });
}

void PlatformWebViewIOS::notifyComplete() {
    if (m_tornDown) return;
    // Cleared before the client hears of it, so a handler can read the title. m_stringContentShown
    // is still set at that moment, and getLocation therefore gives the string content.
    m_loadFailed = false;
    enterClient([](coreplayer::CoreWebViewClient& to) {
        to.onComplete();
        return false;
    });
    m_scriptNavigationPending = false;
    m_stringContentShown = false;
}

void PlatformWebViewIOS::notifyFocusIn(int32_t direction) {
    enterClient([direction](coreplayer::CoreWebViewClient& to) {
        to.onFocusIn(direction);
        return false;
    });
}

void PlatformWebViewIOS::notifyFocusOut(int32_t direction) {
    enterClient([direction](coreplayer::CoreWebViewClient& to) {
        to.onFocusOut(direction);
        return false;
    });
}

void PlatformWebViewIOS::notifyUnsupportedProtocol(const std::string& url) {
    if (m_tornDown) return;
    // A refusal counts as a failed load even though the old page remains: getTitle gives the empty
    // string until a new load starts or a page completes.
    m_loadFailed = true;
    const std::string text = kUnsupportedProtocolText + url;
    enterClient([&](coreplayer::CoreWebViewClient& to) {
        to.onError(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())),
                   kUnsupportedProtocolError);
        return false;
    });
}

}  // namespace ios
