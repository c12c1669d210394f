// What the system hands the application after its launch: opened URLs, web activities
// and files become invoke events, and the initial window's closing records the exit.

#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "base/memory/GC.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "host/foundation/NSProcessInfo.h"
#include "host/foundation/NSPropertyListSerialization.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios {

namespace {

// Turns URLs, web activities and files that arrive after launch into script invoke events, and
// decides whether closing the initial window records an exit. m_haveEnteredAvm splits the opening
// paths: until enterAVM sets it, a URL is stored in the active descriptor and file paths may join
// m_openQueue; afterwards both are dispatched at once. A dispatch enters the player first, then
// goes through runScript, which contains script exceptions, and looks up the application object
// inside it. The window path works from the existing HeskRuntime instance instead of the
// delegate's own pointer.
constexpr int32_t kFirstApiVersionWithReasons = 25;
constexpr const char* kProcessSerialNumberPrefix = "-psn_";

// Null when the toplevel, the class or its singleton is absent, so callers must test the result
// before dispatching.
Quenvar::ApplicationObject* applicationObject(HeskRuntime& runtime) {
    if (!runtime.rootToplevel) return nullptr;
    auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
        Quenvar::apiClass(runtime.rootToplevel, abcblock::Api::vantor_desktop_NativeApplication::classIndex));
    return applicationClass ? applicationClass->singleton() : nullptr;
}

// Runs script work inside the runtime's code context; a script exception ends it
// silently. False when the work did not run to its end.
template <class Work>
bool runScript(HeskRuntime& runtime, Work&& work) {
    // Declared outside the try because the handler still needs it for beginCatch. The method scope
    // sits inside, so it has already unwound when the handler runs. Only ScriptThrow is caught;
    // any other C++ exception passes through.
    Quenvar::ExceptionFrame frame(runtime.core);
    try {
        Quenvar::MethodFrameScope method(runtime.core, runtime.codeContext);
        work();
        return true;
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

// Gives the annotation as XML property list text, or nullopt when it is empty or cannot be
// expressed in that format.
std::optional<std::string> annotationText(const std::any& annotation) {
    if (!annotation.has_value() || !host::NSPropertyListSerialization::propertyList_isValidForFormat(
                                       annotation, host::NSPropertyListXMLFormat_v1_0))
        return std::nullopt;
    return host::NSPropertyListSerialization::dataWithPropertyList_format_options_error(
        annotation, host::NSPropertyListXMLFormat_v1_0);
}

bool isOpen(coreplayer::DisplayList* list) {
    return list && list->window && !list->window->isClosed();
}

}  // namespace

bool CTAppController::application_openURL_sourceApplication_annotation(
    host::UIApplication& /*application*/, const host::NSURL& url,
    const std::optional<std::string>& sourceApplication, const std::any& annotation) {
    openURL(url, sourceApplication, annotationText(annotation), true);
    return true;
}

bool CTAppController::application_handleOpenURL(host::UIApplication& /*application*/,
                                                const host::NSURL& url) {
    openURL(url, std::nullopt, std::nullopt, true);
    return true;
}

// The restoration handler is never called: nothing of the activity is restored.
bool CTAppController::application_continueUserActivity_restorationHandler(
    host::UIApplication& /*application*/, const host::NSUserActivity& activity,
    const std::function<void(const std::vector<std::any>&)>& /*restorationHandler*/) {
    // Other activity types, and web activities without a page, are ignored yet still reported as
    // handled.
    if (activity.activityType == host::NSUserActivityTypeBrowsingWeb && activity.webpageURL)
        openURL(*activity.webpageURL, std::nullopt, std::nullopt, false);
    return true;
}

// An opened URL carries the source application and the annotation; a web activity
// carries only its page.
void CTAppController::openURL(const host::NSURL& url, const std::optional<std::string>& sourceApplication,
                              const std::optional<std::string>& annotation, bool withSourceAndAnnotation) {
    if (!m_haveEnteredAvm) {
        CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
        // All three values are replaced together, so a second URL before the VM entry overwrites
        // the first, and an absent source or annotation clears the earlier one.
        descriptor.setUrlToOpen(url.absoluteString());
        descriptor.setSourceApp(sourceApplication);
        descriptor.setAnnotation(annotation);
        return;
    }
    CTPlayer* target = player();
    if (!target || !m_runtime) return;
    const bool reasons = target->apiVersion >= kFirstApiVersionWithReasons;
    std::vector<std::optional<std::string>> arguments = {url.absoluteString()};
    // Absent values are pushed too, which keeps positions fixed: source at index 1, annotation at
    // index 2. With apiVersion 25 an opened URL gives three arguments and the reason "openUrl";
    // with 24 it gives the URL alone and no reason. A web activity at 25 has one argument but
    // keeps the reason.
    if (reasons && withSourceAndAnnotation) {
        arguments.push_back(sourceApplication);
        arguments.push_back(annotation);
    }
    const std::optional<std::string> reason = reasons ? std::optional<std::string>("openUrl") : std::nullopt;
    coreplayer::enterPlayer(*target, [&] {
        runScript(*m_runtime, [&] {
            if (Quenvar::ApplicationObject* application = applicationObject(*m_runtime))
                application->dispatchInvoke(arguments, reason);
        });
    });
}

bool CTAppController::application_openFiles(host::UIApplication& /*application*/,
                                            const std::vector<std::string>& paths) {
    if (!m_haveEnteredAvm) {
        const std::vector<std::string> process = host::NSProcessInfo::processInfo().arguments();
        // Paths are queued only if the second process argument has the prefix. enterAVM then puts
        // the queue in place of the process arguments after the first: "app" with queued "a" and
        // "b" becomes "app", "a", "b".
        if (m_openQueue && process.size() >= 2 && process[1].starts_with(kProcessSerialNumberPrefix))
            m_openQueue->insert(m_openQueue->end(), paths.begin(), paths.end());
        return true;
    }
    CTPlayer* target = player();
    if (!target || !m_runtime) return true;
    const std::vector<std::optional<std::string>> arguments(paths.begin(), paths.end());
    coreplayer::enterPlayer(*target, [&] {
        runScript(*m_runtime, [&] {
            // Assigned only when the dispatch returns; a refused entry, a missing application
            // object or a script exception leaves the previous value.
            if (Quenvar::ApplicationObject* application = applicationObject(*m_runtime))
                m_lastInvokeEventCancelled = application->dispatchInvoke(arguments, std::nullopt);
        });
    });
    return true;
}

// The application does not end itself here: the exit is only recorded in the delegate.
void CTAppController::onInitialWindowClosed(coreplayer::Window* closed) {
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return;
    CTPlayer& player = *runtime->player;
    runtime->core->setInitialWindow(nullptr);
    Quenvar::ApplicationObject* application = applicationObject(*runtime);
    // Without an application object, automatic exit counts as on.
    const bool autoExit = !application || application->get_autoExit();
    coreplayer::DisplayList* closedList = closed && closed->view ? closed->view->display.get() : nullptr;
    // The player's own display list is a member of the player, so it is never removed here, even
    // when its window is the one closing.
    if (closedList && closedList != &player.displayList) player.removeDisplayList(closedList);

    // Tests the player's own list first, then walks the manager's lists until one has an open
    // window or the iterator returns null.
    bool someWindowOpen = isOpen(&player.displayList);
    coreplayer::DisplayListIterator lists(player.displayListManager, true);
    while (!someWindowOpen)
        if (coreplayer::DisplayList* list = lists.next())
            someWindowOpen = isOpen(list);
        else
            break;
    // Requested before the early return, so a collection is asked for even when the application
    // carries on.
    player.heap()->policy().collectionRequested = true;
    if (someWindowOpen || !autoExit) return;
    bool cancelled = false;
    // If a script throws here, cancelled stays false and exit code 0 is recorded as if nobody had
    // objected.
    if (application) runScript(*runtime, [&] { cancelled = application->dispatchExiting(); });
    if (cancelled)
        runtime->clearSystemInitiatedExit();
    else
        runtime->setExitCode(0);
}

}  // namespace ios
