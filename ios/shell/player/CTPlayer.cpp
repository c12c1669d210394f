/*
 * Connects the player core to the device: it sets up the player's timers and GL context, answers
 * the core's questions about files, screen and URLs, and carries display ticks and root movie
 * loading into the core. The run loop noted at construction is the one `wakeMainThread` later
 * posts to, and the shared `m_liveSelf` cell tells a posted delivery whether the player still
 * exists. `close` drops the timer glue, so the methods here that may run afterwards test it for
 * null. The stage view is optional too: without one the size and full-screen queries answer empty,
 * zero or false.
 */
#include "ios/shell/player/CTPlayer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <strings.h>

#include "base/geom/CoordinateUnits.h"
#include "base/text/VantorString.h"
#include "display/swf/ScriptPlayer.h"
#include "host/corefoundation/CFObjects.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSURL.h"
#include "host/uikit/UIApplication.h"
#include "ios/devices/CTGameInputManager.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/PlayerLifecycleListener.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/player/CTPlayerTimerGlue.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/CTDeviceProfile.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "ios/shell/runtime/CTScreen.h"
#include "ios/shell/runtime/ContentUITextTable.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "ios/shell/view/CTUtilities.h"
#include "net/sockets/SocketConnection.h"
#include "net/url/URLStreamLoader.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/view/DeviceCapabilities.h"
#include "player/view/View.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/ApplicationUrl.h"
#include "vm/exec/SaturatingConversions.h"

namespace ios {

using coreplayer::enterPlayer;
using coreplayer::EntryOutcome;

// The context source is in place before the body asks for the main context. Virtual calls made in
// the body, such as `setInputMode`, reach this class's versions even while a subclass is being
// built.
CTPlayer::CTPlayer(const coreplayer::PlayerCreation& creation, CTPlayerEnvironment environment)
    : CorePlayer(creation),
      m_glContexts(environment.glContexts ? std::move(environment.glContexts)
                                          : std::make_shared<CTEGLContextSource>()) {
    setComponentFactory(std::make_unique<CTComponentFactory>());
    setGameInputManager(std::make_unique<CTGameInputManager>(*this));
    uncompiledScriptBlockHandler = &showUncompiledScriptAlert;
    quality = CTPlayerConfiguration::displayQuality();
    m_timerGlue = std::make_unique<CTPlayerTimerGlue>(this);
    createMainGLContext(environment.descriptor
                            ? CTPlayerConfiguration::renderingEngineTypeFor(*environment.descriptor)
                            : CTPlayerConfiguration::renderingEngineType());
    setInputMode(kInputGesture);
    // Whichever thread constructs the player becomes the one its queued messages are delivered on.
    m_mainRunLoop = host::RunLoop::current();
    playerEventListeners.add(&PlayerLifecycleListener::shared());
    if (coreplayer::CoreGlobals* process = globals()) setSoundMix(process->getSoundMix());
}

// The cell is cleared first because deliveries still queued on the run loop hold a share of it and
// would otherwise call into a deleted player.
CTPlayer::~CTPlayer() {
    *m_liveSelf = nullptr;
    playerEventListeners.remove(&PlayerLifecycleListener::shared());
    close();
}

std::unique_ptr<coreplayer::FileManager> CTPlayer::createFileManager() {
    return std::make_unique<iosshell::CTFileManager>(bundlePath());
}

std::unique_ptr<coreplayer::ScreenService> CTPlayer::createScreenService() {
    return std::make_unique<CTScreen>();
}

// The environment is copied into the returned function, so its players share one context source
// when one was given, while a null source gives each player its own. The descriptor is a plain
// pointer and must still be valid at each creation.
coreplayer::PlayerFactory CTPlayer::factory(CTPlayerEnvironment environment) {
    return [environment](const coreplayer::PlayerCreation& creation) {
        return new CTPlayer(creation, environment);
    };
}

void CTPlayer::queryCapabilities(avm1::ScriptObject* capabilities) {
    // Refreshed before the core's query, so that the query finds the device as it is now.
    deviceProfile = deviceProfileOfHost();
    CorePlayer::queryCapabilities(capabilities);
}

void CTPlayer::stageResized(coreplayer::DisplayList& list) {
    // Only the player's own display list refreshes the profile; a resize of another list goes
    // straight to the core.
    if (&list == &displayList) deviceProfile = deviceProfileOfHost();
    CorePlayer::stageResized(list);
}

bool CTPlayer::isPingbackEnabled() {
    return CTAppDescriptor::activeDescriptor().enablePingback();
}

void CTPlayer::addPingbackParameters(std::string& query) {
    const coreplayer::DeviceProfile profile = deviceProfileOfHost();
    const Zunder::VantorString os(coreplayer::capabilitiesOsText(profile).c_str());
    // The escaped text is a separate allocation that this method has to release; a null result
    // leaves the osVer value empty.
    char* escaped = os.newUrlEscaped(true);
    query += "&runtimeType=c&os=i&osVer=";
    if (escaped) query += escaped;
    Zunder::systemFree(escaped);
    query += "&arch=ARM&lang=" + coreplayer::capabilitiesLanguage(profile.preferredLanguages);
}

coreplayer::ApplicationRuntime* CTPlayer::applicationRuntime() {
    return runtime;
}

// The periodic report (2) is written here as well as the final one.
void CTPlayer::reportPerformance(int reason) {
    if (reason == 1 || reason == 2) writePerformanceSummary();
}

void CTPlayer::traceOutput(const char* text) {
    // The text is passed as an argument, not as the format, so percent signs in a trace are
    // printed as they are.
    host::NSLog("%s", text);
}

bool CTPlayer::handleFSCommand(const char* command, const char* argument) {
    constexpr std::string_view kPrefix = "fscommand:";
    std::string_view text = command ? command : "";
    // For text that is all white space the search gives npos, and the clamp to the size then
    // removes everything instead of running past the end.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\r\f\v"), text.size()));
    auto equalIgnoringCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    if (text.size() < kPrefix.size() || !equalIgnoringCase(text.substr(0, kPrefix.size()), kPrefix))
        return false;
    // The prefix is 10 characters long, so "FSCommand:showMenu" leaves "showMenu", which the
    // comparisons below match in any case.
    const std::string_view name = text.substr(kPrefix.size());
    if (equalIgnoringCase(name, "quit") || equalIgnoringCase(name, "exec")) return false;
    if (equalIgnoringCase(name, "allowscale")) {
        const uint32_t mode = parseBooleanText(argument) ? coreplayer::DisplayList::kShowAll
                                                         : coreplayer::DisplayList::kNoScale;
        // Only the scale mode bits are replaced; the other layout flags stay as they were.
        displayList.layoutFlags = (displayList.layoutFlags & ~coreplayer::DisplayList::kScaleModeBits) | mode;
        displayList.recalculateViewLayout(coreplayer::DisplayList::Repaint::kDirty);
    } else if (equalIgnoringCase(name, "showmenu")) {
        displayList.showDefaultContextMenu = parseBooleanText(argument);
    }
    return true;
}

int32_t CTPlayer::navigateToUrlNow(const char* url, const char* target, bool /*flag*/) {
    std::string text = url ? url : "";
    text.erase(0, std::min(text.find_first_not_of("\t\n\r "), text.size()));
    // This string is made only to learn whether the text is valid UTF-8, and is released at once;
    // the URL is built from `text`.
    host::CFStringRef checked = host::CFStringCreateWithUTF8(text.c_str());
    if (!checked) return 0;
    host::CFRelease(checked);
    std::optional<host::NSURL> made;
    if (getEffectiveSwfVersion() > 14) made = host::NSURL::URLWithString(text);
    if (!made)
        made = host::NSURL::URLWithString(
            host::stringByAddingPercentEncoding(text, host::NSURLAllowedCharacters::Query));
    if (!made) return 0;
    return host::UIApplication::sharedApplication().openURL(made->absoluteString(), target ? target : "") ? 1
                                                                                                          : 0;
}

std::string CTPlayer::getLocalizedString(int32_t id) {
    return CTUtilities::stringForLocalizedId(id);
}

std::string CTPlayer::getUIText(const char* id) {
    return ContentUITextTable::getInstance(this)->lookup(id);
}

void CTPlayer::serviceSocketOperations() {
    const coreplayer::CoreGlobals* process = globals();
    if (!process || !process->asyncManager) return;
    net::pollAllSockets(*process->asyncManager, &asyncMessageOwner, closing);
}

// The timers die first, so no tick enters a player that is tearing down.
void CTPlayer::close() {
    if (tornDown) return;
    // Set before any work, so a `close` reached again from within the teardown returns at once.
    tornDown = true;
    // Done outside the entry because `enterPlayer` may decline to run its function, and the timers
    // have to die even then.
    if (m_timerGlue) m_timerGlue->killTimers();
    enterPlayer(*this, [this] {
        stopTimer();
        if (m_timerGlue) m_timerGlue->stopNetworkTimer();
        stringProperty.reset();
        m_timerGlue.reset();
        // The view's display context draws with this player's GL context and asks the
        // stage view for the player: it goes while both are there, not when the
        // collector finalizes the view after the player has been deleted.
        if (displayList.view) displayList.view->releaseDisplayContext();
        // The core closes last, once the timer glue and the display context have gone.
        CorePlayer::close();
    });
}

// Null removes the property, while an empty string stays a set value: `getStringProperty` then
// returns a pointer to it, not null.
void CTPlayer::setStringProperty(const char* text) {
    if (text)
        stringProperty = text;
    else
        stringProperty.reset();
}

void CTPlayer::setContentSize(double width, double height) {
    if (stageView) stageView->setContentSize({width, height});
}

void CTPlayer::getContentRect(Zunder::SRECT* out) {
    if (!stageView) {
        out->setEmpty();
        return;
    }
    // The rectangle's order is xmin, xmax, ymin, ymax, so a content size of 320 x 480 gives {0,
    // 320, 0, 480}.
    const host::CGSize size = stageView->contentSize();
    *out = {0, Quenvar::saturatingInt32(size.width), 0, Quenvar::saturatingInt32(size.height)};
}

uint64_t CTPlayer::getViewPixelSize() {
    if (!stageView) return 0;
    const host::CGSize size = stageView->bounds().size;
    // Scaling comes before truncation: bounds of 375 x 667 at scale 2 give 750 in the lower half
    // of the result and 1334 in the upper.
    const double scale = CTUtilities::scale();
    const uint32_t width = uint32_t(Quenvar::saturatingInt32(size.width * scale));
    const uint32_t height = uint32_t(Quenvar::saturatingInt32(size.height * scale));
    return uint64_t(height) << 32 | width;
}

bool CTPlayer::isFullScreen() {
    return stageView && stageView->isFullScreen();
}

// Null tells the loader that no stream can be had, as when the player is closing. The path
// resolver handed to the stream captures `this`, so it may be called only while the player exists.
net::URLStream* CTPlayer::createURLStream(net::URLStreamCallback& client, const std::string& url) {
    coreplayer::CoreGlobals* processGlobals = globals();
    if (closing || !processGlobals || !processGlobals->asyncManager) return nullptr;
    return new CocoaURLStreamProvider(*processGlobals->asyncManager, &asyncMessageOwner, &client, url,
                                      [this](const std::string& text) { return applicationFilePath(text); });
}

// The one place the shell maps application URLs to files.
std::optional<std::string> CTPlayer::applicationFilePath(const std::string& url) {
    if (!runtime) return std::nullopt;
    const storage::ApplicationUrlPath path =
        storage::ApplicationUrl::realPathOf(url, storage::ApplicationFileRoots::installed());
    // A refused URL and a missing runtime look alike to the caller: there is no path.
    if (path.isRefused()) return std::nullopt;
    return path.nativePath;
}

void CTPlayer::setAsyncMessageNotifier(AsyncMessageNotifier notifier) {
    // The lock pairs with the one in `wakeMainThread`, which other threads may be running. Setting
    // an empty notifier brings back delivery through the run loop.
    std::lock_guard lock(m_notifierLock);
    m_asyncMessageNotifier = std::move(notifier);
}

void CTPlayer::applySystemIdleMode() {
    host::UIApplication& application = host::UIApplication::sharedApplication();
    application.setIdleTimerDisabled(false);
    if (keepAwake == 1) application.setIdleTimerDisabled(true);
}

void CTPlayer::onApplicationContentReady() {
    // A player that its runtime no longer names as the current one must not send out the
    // application's initial events.
    if (!runtime || runtime->player != this) return;
    if (std::shared_ptr<CTAppController> controller = CTAppController::sharedController())
        controller->dispatchInitialEvents();
}

void CTPlayer::wakeMainThread() {
    {
        // The notifier is called with the lock held, so replacing it waits for a call in progress.
        // The mutex is not recursive: a notifier that calls `setAsyncMessageNotifier` itself would
        // deadlock.
        std::lock_guard lock(m_notifierLock);
        if (m_asyncMessageNotifier) {
            m_asyncMessageNotifier();
            return;
        }
    }
    if (!m_mainRunLoop) return;
    // The block captures the shared cell, not `this`, since it may run after the player is
    // deleted; it then reads null and does nothing. The cell is read only once the block runs, on
    // the run loop's thread.
    m_mainRunLoop->perform([live = m_liveSelf] {
        if (CTPlayer* player = *live) player->pumpAsyncMessagesIfIdle(kMessageBudgetMillis);
    });
}

// True means that the entry ran, not that the movie has loaded, as its data may still be arriving.
bool CTPlayer::openRootMovie(const std::string& url, std::unique_ptr<coreplayer::RequestOrigin> origin) {
    const EntryOutcome outcome = enterPlayer(*this, [&] {
        loadMovie(url, origin);
        // If the header is not known yet, the content size is left alone here.
        if (rootMovie->frameHeaderKnown) {
            const Zunder::SRECT& frame = rootMovie->frameRect;
            // Widened to 64 bits before subtracting, so extreme frame bounds cannot overflow. A
            // twip is a twentieth of a pixel: xmin 0 and xmax 11000 give a width of 550.
            const int64_t width = coreplayer::twipsToWholePixels(int64_t(frame.xmax) - frame.xmin);
            const int64_t height = coreplayer::twipsToWholePixels(int64_t(frame.ymax) - frame.ymin);
            setContentSize(double(width), double(height));
        }
        if (m_timerGlue) m_timerGlue->startNetworkTimer();
    });
    return outcome == EntryOutcome::Ran;
}

void CTPlayer::onDisplayTick() {
    // Ticks can arrive before the root movie has started or after `close` has dropped the glue;
    // both are ignored.
    if (isPlaying() && m_timerGlue) m_timerGlue->_doPlay();
}

// Stops both timers. The player's sounds are the shared mixer's: the player's pause
// (CorePlayer::pauseSound) stills them, not this.
void CTPlayer::stopTimers() {
    // After teardown there is no glue left, and the call does nothing.
    if (!m_timerGlue) return;
    m_timerGlue->stopPlayTimer();
    m_timerGlue->stopNetworkTimer();
}

}  // namespace ios
