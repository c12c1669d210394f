#pragma once
// The native half of the application object. What it answers of the application
// (identity, descriptor, runtime version, exit, time since the last input) comes from
// the application runtime host; without one it answers empty texts, 0, null, and -1 for
// the input time. The platform's answers (exit hand-on, native windows, auto-exit,
// default application, start at login, running in the background) come from the player.
//
// Windows: the application's window list is its core's initial window, listed while it
// is not closed, on a platform with native windows and for root-player content only.
//
// The presence registrations: each "userIdle" registration of a listener (per phase)
// is counted here, held weakly, so a removal lowers the script's count only for a
// listener that has a counted registration left.

#include <optional>
#include <string>
#include <vector>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/String.h"

namespace coreplayer {
class ApplicationRuntime;
class CorePlayer;
}  // namespace coreplayer

namespace Quenvar {

class WindowObject;

class ApplicationObject : public EventDispatcherObject {
public:
    ApplicationObject(VTable* vtable, ScriptObject* delegate);
    ~ApplicationObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // From a worker, that worker is terminated first and nothing else happens. Where the
    // platform hands exits on, the application ends through the shell's termination path
    // with the code (`coreplayer::exitApplication`); elsewhere nothing happens.
    void exit(int32_t errorCode);
    String* get_runtimeVersion();
    uint32_t get_runtimePatchLevel();
    // A missing or empty id is traced as error 2044's message naming "missing appId" and
    // answered as the empty text.
    String* get_applicationID();
    String* get_publisherID();
    ScriptObject* get_applicationDescriptor();
    // The platform application has no menu here: reads give null and a menu given is
    // handed to nothing.
    ScriptObject* get_menu() { return nullptr; }
    void set_menu(ScriptObject* /*menu*/) {}
    bool get_autoExit();
    void set_autoExit(bool value);
    ScriptObject* get_icon() { return nullptr; }
    // Application-sandbox content only (SecurityError 3205); the setter does nothing
    // outside the root player, takes only "normal" and "keepAwake" (null is TypeError
    // 2007, anything else ArgumentError 2008), sets the player's keep-awake flag and has
    // the platform apply it.
    String* get_systemIdleMode();
    void set_systemIdleMode(String* mode);
    bool get_startAtLogin() { return m_startAtLogin; }
    void set_startAtLogin(bool value);
    void _activate(ScriptObject* /*window*/) {}
    ScriptObject* get_activeWindow();
    ScriptObject* get_openedWindows();
    int32_t get_timeSinceLastUserInput();
    // No platform shortcut handles a key here.
    bool performKeyEquivalent(ScriptObject* /*event*/) { return false; }
    bool copy() { return false; }
    bool cut() { return false; }
    bool paste() { return false; }
    bool clear() { return false; }
    bool selectAll() { return false; }
    String* _getDefaultApplication(String* /*extension*/) { return nullptr; }
    bool _isSetAsDefaultApplication(String* /*path*/, String* /*extension*/, String* /*typeName*/) {
        return false;
    }
    void _setAsDefaultApplication(String*, String*, String*, ScriptObject*) {}
    void _removeAsDefaultApplication(String*, String*, String*, ScriptObject*) {}
    bool get_executeInBackground();
    void set_executeInBackground(bool value);
    bool get_isCompiledAOT() { return true; }
    void registerClosures(ScriptObject* callback) { m_networkChangeCallback = callback; }
    int32_t _timeSinceLastMouseOrKeyboardEvent() { return get_timeSinceLastUserInput(); }
    bool _isRootPlayer();
    // The menu's script `performKeyEquivalent(event, -1)`: true unless it answers false;
    // an error it raises is dropped and gives false.
    bool _menuPerformKeyEquivalent(ScriptObject* menu, ScriptObject* event);

    // ----- what the script half and the platform use
    // The platform's reachability notice: calls the registered closure with no
    // arguments; what it throws is reported as an uncaught error of this object.
    void reportNetworkChange();
    // Counts a "userIdle" registration of `listener` in the phase.
    void countPresenceRegistration(ScriptObject* listener, bool useCapture);
    // Uncounts one registration; false when the listener has none counted in the phase.
    bool uncountPresenceRegistration(ScriptObject* listener, bool useCapture);

    static String* newText(AvmCore* core, const std::string& text);

    // The File of the application's install directory; null until the start-up of the
    // application (or of an application-sandbox worker) stores one.
    ScriptObject* getApplicationDirectory() const { return m_applicationDirectory.get(); }
    void setApplicationDirectory(ScriptObject* directory) { m_applicationDirectory = directory; }

    // Whether the application's publisher id was handed in by the launcher rather than
    // taken from its signature; the host sets it. The encrypted local store then refuses
    // a publisher id of its own.
    bool publisherIdPassedIn() const { return m_publisherIdPassedIn; }
    void setPublisherIdPassedIn(bool passedIn) { m_publisherIdPassedIn = passedIn; }

    // The platform's invocations (ApplicationInvoke.cpp). An "invoke" event, neither
    // bubbling nor cancelable, from the directory "/" with the texts as arguments (a
    // missing one a null element) and the reason when one is given, goes through the
    // application's own dispatchEvent, so later listeners hear it too; the answer is
    // whether it was cancelled. It runs as the code that made the application object; an
    // error raised while the event is made or dispatched is reported as this object's
    // uncaught error and the answer is false.
    bool dispatchInvoke(const std::vector<std::optional<std::string>>& arguments,
                        const std::optional<std::string>& reason);
    // A cancelable "exiting"; the answer is whether a listener cancelled the exit.
    bool dispatchExiting();

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_NativeApplication::instance::Slots m_slots;

private:
    coreplayer::CorePlayer* player();
    coreplayer::ApplicationRuntime* runtime();
    WindowObject* initialWindowOfRootPlayer();
    void refuseOutsideTheApplicationSandbox();
    // The registrations of a phase: a Dictionary with weak keys, listener -> count.
    ScriptObject* presenceRegistrations(bool useCapture);

    Zunder::RCMember<ScriptObject> m_descriptor;
    Zunder::RCMember<ScriptObject> m_networkChangeCallback;
    Zunder::RCMember<ScriptObject> m_bubblePresenceRegistrations;
    Zunder::RCMember<ScriptObject> m_capturePresenceRegistrations;
    Zunder::RCMember<ScriptObject> m_applicationDirectory;
    // gcTrace names m_slots, m_descriptor, m_networkChangeCallback, the two registration tables and
    // m_applicationDirectory.
    bool m_autoExit = true;
    bool m_startAtLogin = false;
    bool m_publisherIdPassedIn = false;
};

}  // namespace Quenvar
