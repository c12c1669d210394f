// The application start: the descriptor document, the identity, the initial window on
// the root content, and the initial events once the content is ready.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/StageObject.h"
#include "api/display/window/WindowObject.h"
#include "api/events/EventObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "avm1/actions/ActionList.h"
#include "base/memory/GC.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSPathUtilities.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/NotificationPayloadObject.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/WindowInitOptions.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios {

namespace Api = abcblock::Api;

namespace {

// From this API version on, the invoke event names a specific reason and carries the extra values
// that go with it; below it the reason stays "standard" and a notification payload is not used.
constexpr int32_t kFirstApiWithExitReasons = 25;

// The length is passed along with the bytes, so the text needs no terminator.
Quenvar::String* text(Quenvar::AvmCore* core, const std::string& value) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

// An absent value becomes the null atom, while an empty string stays a string, so scripts can tell
// the two apart.
Quenvar::Atom textAtom(Quenvar::AvmCore* core, const std::optional<std::string>& value) {
    return value ? Quenvar::stringToAtom(text(core, *value)) : Quenvar::kNullObjectAtom;
}

// Reads the exception the core currently holds; both callers call it after `beginCatch`. The text
// is copied out before the holder goes, as the returned string must not depend on the holder's
// bytes.
std::string thrownText(Quenvar::AvmCore* core) {
    Quenvar::Exception* exception = core->currentException;
    if (!exception) return "unknown error";
    Quenvar::Utf8StringHolder holder(core->coerceToString(exception->atom));
    return std::string(holder.data, size_t(holder.length));
}

// The whole file, or the system's reason it could not be read.
bool readWholeFile(const std::string& path, std::string& contents, std::string& why) {
    // `why` is written only on failure. The bytes are appended to `contents`, so the caller passes
    // it empty, and after a read error it may hold the part that was read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, count);
    // `fread` returns 0 both at the end of the file and on an error; only `ferror` tells them
    // apart, and it has to be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "read error";
    return !failed;
}

// Null when the toplevel has no application class, which `dispatchInitialEvents` takes as a reason
// to stop.
Quenvar::ApplicationObject* startingApplicationObject(HeskRuntime& runtime) {
    auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
        Quenvar::apiClass(runtime.rootToplevel, Api::vantor_desktop_NativeApplication::classIndex));
    return applicationClass ? applicationClass->singleton() : nullptr;
}

Quenvar::ArrayObject* newArray(Quenvar::Toplevel* toplevel) {
    return static_cast<Quenvar::ArrayClass*>(toplevel->builtinClass(Quenvar::Toplevel::kArrayClass))
        ->newArray();
}

void push(Quenvar::ArrayObject* array, Quenvar::Atom value) {
    array->push(&value, 1);
}

}  // namespace

// Copies what follows the first separator: for "x", separator, "a", "b" the result is "a", "b". A
// second separator further on is kept as an ordinary argument. Without a separator, or with
// nothing after it, the result is empty.
std::vector<std::string> CTAppController::argumentsAfterSeparator(const std::vector<std::string>& arguments) {
    for (auto at = arguments.begin(); at != arguments.end(); ++at)
        if (*at == kArgumentsSeparator) return std::vector<std::string>(at + 1, arguments.end());
    return {};
}

// The document is read and parsed before anything of the start happens, so a missing
// or malformed one leaves the application without content, and the log says why.
void CTAppController::readApplicationDescriptor(const std::vector<std::string>& arguments,
                                                HeskRuntime& runtime) {
    trace("readApplicationDescriptor");
    Quenvar::AvmCore* core = runtime.core;
    // Without a core this returns quietly, with neither a log line nor a call to the failure
    // callback.
    if (!core) return;
    const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const std::string resources = bundle ? bundle->resourcePath() : std::string();
    const std::string path = host::stringByAppendingPathComponent(
        host::stringByAppendingPathComponent(resources, kDescriptorDirectory), kDescriptorFileName);
    std::string document, why;
    if (!readWholeFile(path, document, why)) {
        startFailed("The application descriptor " + path + " could not be read: " + why);
        return;
    }
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    // One exception frame serves both try blocks below, so it is declared outside them and lives
    // until the method returns.
    Quenvar::ExceptionFrame frame(core);
    try {
        Quenvar::MethodFrameScope method(core, runtime.codeContext);
        // The parsed tree is not kept: the parse is there for its throw, which ends the start on
        // malformed XML. The runtime is later given the document as text.
        Quenvar::XMLObject::parse(Quenvar::XMLClass::of(runtime.rootToplevel), text(core, document), nullptr);
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        startFailed("The application descriptor " + path + " is not well-formed: " + thrownText(core));
        return;
    }
    // The arguments are stored whole, separator included; `dispatchInitialEvents` reads them back
    // from the active descriptor and cuts them there.
    descriptor.setArgs(arguments);
    trace("setApplicationIdentity " + descriptor.appID());
    // Identity, descriptor text and version are in place before `startApplication` opens the
    // window, so content finds them set as soon as it runs.
    runtime.setApplicationIdentity(runtime.rootToplevel, descriptor.appID(), std::string());
    runtime.setApplicationDescriptor(document);
    runtime.setApplicationVersion(descriptor.version());
    try {
        startApplication(descriptor);
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        startFailed("The application did not start: " + thrownText(core));
    }
}

// The log line is written first, so the reason is recorded even when no failure callback is set.
void CTAppController::startFailed(const std::string& why) {
    host::NSLog("%s", why.c_str());
    if (m_startFailure) m_startFailure(why);
}

// Sets up the directory, security context and window in that order. It catches nothing itself: a
// script throw passes to `readApplicationDescriptor`, which reports it as a failed start.
void CTAppController::startApplication(CTAppDescriptor& descriptor) {
    trace("startApplication");
    HeskRuntime* runtime = HeskRuntime::getInstance();
    if (runtime->player) runtime->player->windowClosedCallback = &CTAppController::onInitialWindowClosed;
    // Held on the stack, where the collector sees it, until the window has copied it.
    coreplayer::WindowInitOptions* options = new (runtime->gc) coreplayer::WindowInitOptions();
    options->type = coreplayer::WindowInitOptions::typeCode("normal");
    options->systemChrome = coreplayer::WindowInitOptions::systemChromeCode("standard");
    options->transparent = options->minimizable = options->maximizable = options->resizable = false;

    std::string applicationDirectory = bundlePath();
    const std::string initialContent = descriptor.initialWindowContent();
    // The comparison starts at position 0, so content shorter than seven characters, such as
    // "a.swf", simply compares unequal and does not throw.
    const bool fromUrl = initialContent.compare(0, 7, "http://") == 0;
    std::string contentPath = initialContent;
    if (fromUrl) {
        // Content from a URL takes its application directory from a folder beside the bundle: the
        // bundle's own name is dropped and the fixed path appended, so "/apps/Demo.app" leads to a
        // folder under "/apps".
        applicationDirectory = host::stringByAppendingPathComponent(
            host::stringByDeletingLastPathComponent(applicationDirectory), "Hesk.app/TestApps/URL/");
        contentPath = "application.xml";
    }
    runtime->setApplicationDirectoryPath(applicationDirectory);
    // A URL is used as it stands, while a bundle path gets the application scheme: "main.swf"
    // becomes "app:/main.swf".
    const std::string rootUrl = fromUrl ? initialContent : "app:/" + contentPath;
    // This has to precede the sharing below, which reads the domain of the content security
    // context.
    runtime->createContentSecurityContext(rootUrl, runtime->rootToplevel);
    // The root content's definitions live in the runtime's toplevel, over the runtime's
    // root domain environment; its own security context still decides what it may do.
    if (runtime->contentSecurityContext && runtime->runtimeSecurityContext)
        runtime->core->shareToplevel(runtime->contentSecurityContext->domain,
                                     runtime->runtimeSecurityContext->domain);
    trace("openInitialWindow " + rootUrl);
    runtime->openInitialWindow(rootUrl, descriptor.initialWindowTitle(), options, descriptor,
                               descriptor.namespaceURI());
}

// Sends the first events in a fixed order: resize to the stage, activation of the window, then
// status and invoke to the application object. Any of the runtime, its core or its player being
// absent means nothing is sent.
void CTAppController::dispatchInitialEvents() {
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    if (!runtime || !runtime->core || !runtime->player) return;
    trace("dispatchInitialEvents");
    Quenvar::AvmCore* core = runtime->core;
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::ExceptionFrame frame(core);
        try {
            Quenvar::MethodFrameScope method(core, runtime->codeContext);
            auto* window = static_cast<Quenvar::WindowObject*>(HeskRuntime::initialWindow());
            // A missing window skips only the resize and the activation; the application object
            // still gets its events.
            if (window && window->getStage()) {
                trace("resize");
                window->getStage()->dispatchPlainEvent(core->internStringLatin1("resize"));
            }
            if (window) {
                trace("activate");
                window->activate();
            }
            Quenvar::ApplicationObject* application = startingApplicationObject(*runtime);
            // This leaves the lambda, not the method, so the player is left in the usual way;
            // without the application object neither status nor invoke is sent.
            if (!application) return;
            trace("status primary");
            application->dispatchStatusEvent(core->internStringLatin1("status"), false, false,
                                             core->internStringLatin1("primary"),
                                             core->internStringLatin1("status"));

            iosshell::CTFileManager fileManager(bundlePath());
            Quenvar::ScriptObject* directory = runtime->newFile(currentDirectory(fileManager));
            Quenvar::ArrayObject* arguments = newArray(runtime->rootToplevel);
            const bool reasons = runtime->player->apiVersion >= kFirstApiWithExitReasons;
            std::string reason = "standard";
            std::vector<std::string> traced;
            // The first match wins: a URL, then a notification payload, then the command line.
            // With a URL, an API version of 24 gives a one-element array and the reason
            // "standard"; 25 gives URL, source application and annotation with "openUrl". An
            // absent source or annotation is pushed as null, so the positions stay fixed.
            if (std::optional<std::string> url = descriptor.urlToOpen()) {
                push(arguments, textAtom(core, url));
                traced.push_back(*url);
                if (reasons) {
                    reason = "openUrl";
                    push(arguments, textAtom(core, descriptor.sourceApp()));
                    push(arguments, textAtom(core, descriptor.annotation()));
                }
            } else if (std::optional<host::PropertyListDictionary> payload = descriptor.notificationPayload();
                       payload && reasons) {
                // With an older API version the condition fails even when there is a payload, and
                // the command-line branch runs instead.
                reason = "notification";
                push(arguments, notificationPayloadObject(runtime->rootToplevel, *payload));
            } else {
                // The function returns its own copy, which the loop keeps alive, so the temporary
                // argument list may go before the first pass.
                for (const std::string& argument :
                     argumentsAfterSeparator(descriptor.args().value_or(std::vector<std::string>()))) {
                    push(arguments, textAtom(core, argument));
                    traced.push_back(argument);
                }
            }
            // Only the URL or the command-line arguments are traced, as in "invoke standard a b";
            // the source application, annotation and payload are left out.
            std::string step = "invoke " + reason;
            for (const std::string& argument : traced) step += " " + argument;
            trace(step);
            Quenvar::ScriptObject* event =
                runtime->newInvokeEvent("invoke", false, false, directory, arguments, reason);
            if (event) application->dispatchEventFunction(static_cast<Quenvar::EventObject*>(event));
        } catch (const Quenvar::ScriptThrow& thrown) {
            // A throw that reaches here ends the sequence, so the events after the failing step
            // are not sent.
            frame.beginCatch(thrown);
        }
    });
}

}  // namespace ios
