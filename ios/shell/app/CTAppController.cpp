/*
 * Brings the application from the platform's launch callback to a started runtime and a visible
 * launch screen, then answers the system's orientation and notification callbacks. Launch runs in
 * one pass on the main thread: reset the state, start the runtime, queue the VM entry, then set up
 * the window. The order matters because later steps read what earlier ones set, such as the
 * debugger flag and the launch image controller. Notification callbacks reach the player through
 * `player()` and are dropped while there is none.
 */
#include "ios/shell/app/CTAppController.h"

#include <cstdlib>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/vmpi/VMPI.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "ios/shell/view/CTDefaultImageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTStandaloneViewControllerSeam.h"

namespace ios {

namespace {

// Only the leading number is parsed: "7.1.2" gives 7.1 and "10.3.1" gives 10.3, so comparing with
// 8.0 is numeric and not by text. An empty version gives 0.
double systemVersionValue() {
    return std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr);
}

// A missing bundle, a missing key and a value that is no string all give the empty string.
std::string infoString(const char* key) {
    const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const host::PropertyListValue* value = bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// The heap is made once per process: a process whose heap exists keeps it.
void configureHeap() {
    if (Zunder::GCHeap::instance()) return;
    Zunder::GCHeapConfig config;
    config.initialPages = CTAppController::kInitialHeapPages;
    config.returnMemory = false;
    Zunder::GCHeap::init(config);
}

}  // namespace

CTAppController::CTAppController() = default;
CTAppController::~CTAppController() = default;

std::shared_ptr<CTAppController> CTAppController::sharedController() {
    return std::dynamic_pointer_cast<CTAppController>(host::UIApplication::sharedApplication().delegate());
}

// Has to come before launch finishes: without a window, framing it and installing the launch
// screen are both skipped.
void CTAppController::setMainInterfaceObjects(
    std::shared_ptr<host::UIWindow> window,
    std::shared_ptr<host::UIViewController> standaloneViewController) {
    m_contentWindow = std::move(window);
    m_standaloneViewController = std::move(standaloneViewController);
}

// Null until launch has obtained the runtime, and whenever the runtime has no player.
CTPlayer* CTAppController::player() const {
    return m_runtime ? m_runtime->player : nullptr;
}

bool CTAppController::application_didFinishLaunchingWithOptions(
    host::UIApplication& application, const host::UIApplicationLaunchOptions& options) {
    m_launchOptions = options;
    applicationDidFinishLaunching(application);
    // Launch has just cleared `m_haveEnteredAvm` and only scheduled `enterAVM`, so the payload
    // normally gets into the descriptor before the VM reads it. A payload that is no dictionary is
    // ignored.
    if (const host::PropertyListValue* payload = options.find(kRemoteNotificationKey))
        if (!m_haveEnteredAvm && payload->dictionary())
            CTAppDescriptor::activeDescriptor().setNotificationPayload(*payload->dictionary());
    return true;
}

// Joins the two with one slash and drops the last component: "/apps" and "game/main.swf" give
// "/apps/game". A file directly under the root gives "/", and a path without any slash gives the
// empty string.
std::string CTAppController::contentDirectoryFor(const std::string& applicationDirectory,
                                                 const std::string& initialWindowContent) {
    const bool fromUrl = initialWindowContent.compare(0, 7, "http://") == 0;
    std::string path = applicationDirectory;
    if (!path.empty() && path.back() != '/') path += '/';
    path += fromUrl ? "Hesk.app/TestApps/URL/application.xml" : initialWindowContent;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// No pasteboard exists here, so no profiler companion hands telemetry settings over, and
// no launch storyboard loads, so the launch screen is the launch image's.
void CTAppController::applicationDidFinishLaunching(host::UIApplication& /*application*/) {
    trace("applicationDidFinishLaunching");
    const uint64_t launchTime = Zunder::vmpiTickMillis();
    configureHeap();
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    iosshell::CTFileManager fileManager(bundlePath());
    const std::string applicationDirectory = currentDirectory(fileManager);
    const std::string contentDirectory =
        contentDirectoryFor(applicationDirectory, descriptor.initialWindowContent());
    // Comes before the debug host and the runtime start, which read the flags set here, and before
    // `installRootViewController`, which needs the launch image controller made here.
    initApp_debugBuiltin(descriptor.debugMode(), false);

    // Stays null outside debugger mode and for a missing or empty host, and `start` is then passed
    // null.
    std::unique_ptr<char16_t[]> debugHost;
    if (m_debuggerMode)
        if (std::optional<std::string> host = descriptor.debugHost(); host && !host->empty())
            debugHost = copyCFStringToUtf16(&*host);

    m_runtime = HeskRuntime::getInstance();
    m_runtime->setExitDelegate(this);
    // The buffers are owned here and `start` gets bare pointers, which stay valid until this
    // method returns.
    const std::unique_ptr<char16_t[]> application = copyCFStringToUtf16(&applicationDirectory);
    const std::unique_ptr<char16_t[]> content = copyCFStringToUtf16(&contentDirectory);
    trace("runtime start");
    m_runtime->start(application.get(), content.get(), m_debuggerMode, m_debugBuiltin, debugHost.get());

    // Held weakly, so the queued call does not keep the controller alive and does nothing once it
    // is gone. The controller has to be owned by a shared_ptr, or the lock fails and `enterAVM` is
    // not called from here.
    std::weak_ptr<CTAppController> self = weak_from_this();
    host::performSelector_withObject_afterDelay(
        [self] {
            if (std::shared_ptr<CTAppController> controller = self.lock()) controller->enterAVM();
        },
        0);
    trace("enterAVM scheduled");

    frameContentWindow();
    installRootViewController();
    // The stamp was taken on entry, so time measured from it includes making the heap and starting
    // the runtime.
    if (CTPlayer* made = player()) {
        if (m_debuggerMode && made->globals()) made->globals()->traceOutputFileEnable = 1;
        made->launchStamp = launchTime;
    }
    m_launchStamp = launchTime;
}

CTAppController& CTAppController::initApp_debugBuiltin(bool debuggerMode, bool debugBuiltin) {
    m_debuggerMode = debuggerMode;
    m_debugBuiltin = debugBuiltin;
    m_haveEnteredAvm = m_autoExited = m_inResignation = m_playerWasPaused = false;
    m_asyncNotificationPending.store(false);
    // An empty queue, as opposed to none, means paths can still be stored for the first invoke
    // event.
    m_openQueue.emplace();
    m_defaultImageViewController = std::make_shared<CTDefaultImageViewController>();
    m_defaultImageViewController->setApplicationDelegate(weak_from_this());
    m_launchOrientation = 1;
    m_bgTask = kBackgroundTaskInvalid;
    m_redrawTimer = nullptr;
    return *this;
}

void CTAppController::frameContentWindow() {
    if (!m_contentWindow) return;
    host::UIScreen& screen = host::UIScreen::mainScreen();
    if (systemVersionValue() < 8.0) {
        m_contentWindow->setFrame(screen.bounds());
        return;
    }
    // The application frame leaves out the status bar, so a visible bar's height is added back and
    // the origin moved to the corner: 320 by 548 at y 20 with a 20 point bar becomes 320 by 568 at
    // 0, 0.
    host::CGRect frame = screen.applicationFrame();
    host::UIApplication& application = host::UIApplication::sharedApplication();
    if (!application.isStatusBarHidden()) {
        frame.size.height += application.statusBarFrame().size.height;
        frame.origin = {0, 0};
    }
    m_contentWindow->setFrame(frame);
    m_contentWindow->setBounds({{0, 0}, frame.size});
}

void CTAppController::installRootViewController() {
    if (!m_contentWindow) return;
    m_contentWindow->setRootViewController(m_defaultImageViewController);
    m_contentWindow->makeKeyAndVisible();
}

std::shared_ptr<CTStandaloneViewController> CTAppController::controller() {
    return std::dynamic_pointer_cast<CTStandaloneViewController>(m_standaloneViewController);
}

void CTAppController::stopListeningForLaunchRotation() {
    if (m_defaultImageViewController) m_defaultImageViewController->stopListeningForRotation();
}

void CTAppController::_stageLoaded() {
    // A repeated notice finds no controller and returns. Once the reference is dropped,
    // `stopListeningForLaunchRotation` does nothing either.
    if (!m_defaultImageViewController) return;
    m_defaultImageViewController->stageLoaded();
    m_defaultImageViewController = nullptr;
}

// Starts from the aspect ratio in the bundle's information and from there only widens. Bits 1 and
// 2 are the portrait orientations (6), bits 3 and 4 the landscape ones (24), together 30. A
// "landscape" application whose status bar is at orientation 1 gets 24 | 6 = 30; at orientation 3
// it stays 24 unless the standalone controller adds more.
uint64_t CTAppController::application_supportedInterfaceOrientationsForWindow(
    host::UIApplication& application, host::UIWindow* window) {
    if (systemVersionValue() < 8.0) return kAllOrientationsMask;
    const std::string aspect = infoString("CTAspectRatio");
    int64_t mask = aspect == "landscape"  ? kLandscapeMask
                   : aspect == "portrait" ? kPortraitMask
                                          : kAllOrientationsMask;
    // Without a window, neither the current orientation nor the controller's ratio is considered.
    if (!window) return uint64_t(mask);
    const int64_t orientation = application.statusBarOrientation();
    // Including the current orientation keeps the answer from excluding the one the interface is
    // in; an unknown orientation allows all four.
    if (orientation == 3 || orientation == 4)
        mask |= kLandscapeMask;
    else if (orientation == 1 || orientation == 2)
        mask |= kPortraitMask;
    else
        mask = kAllOrientationsMask;
    // The cast gives null for a missing controller or one of another type, and the mask then
    // stands as it is.
    if (auto* standalone = dynamic_cast<CTStandaloneViewControllerSeam*>(m_standaloneViewController.get())) {
        switch (standalone->aspectRatio()) {
            case 1:
                mask |= kPortraitMask;
                break;
            case 2:
                mask |= kLandscapeMask;
                break;
            case 3:
                mask = kAllOrientationsMask;
                break;
            default:
                break;
        }
    }
    return uint64_t(mask);
}

void CTAppController::application_didReceiveLocalNotification(
    host::UIApplication& /*application*/, const host::PropertyListDictionary& notification) {
    host::PropertyListDictionary userInfo;
    // Observers find the system's dictionary nested under "notification", not as the user info
    // itself.
    userInfo.set("notification", notification);
    host::NSNotificationCenter::defaultCenter().postNotificationName_object_userInfo(kLocalNotificationName,
                                                                                     this, userInfo);
}

void CTAppController::application_didRegisterForRemoteNotificationsWithDeviceToken(
    host::UIApplication& /*application*/, const std::vector<uint8_t>& deviceToken) {
    if (CTPlayer* target = player()) target->remoteNotificationTokenReceived(deviceToken);
}

void CTAppController::application_didFailToRegisterForRemoteNotificationsWithError(
    host::UIApplication& /*application*/, const std::string& error) {
    if (CTPlayer* target = player()) target->remoteNotificationRegistrationFailed(error);
}

void CTAppController::application_didReceiveRemoteNotification(host::UIApplication& /*application*/,
                                                               const host::PropertyListDictionary& payload) {
    if (CTPlayer* target = player()) target->remoteNotificationReceived(payload);
}

}  // namespace ios
