#pragma once
// The debugger state of one player (one isolate): its connection to the debugger client,
// the request dispatcher and the messages it sends.
//
// Flow: the connection thread queues the received requests as events on `events`; the
// frame loop calls `poll` before each frame, which handles them on the player's thread;
// replies are built in `out` and sent through the shared `RemoteDebugger` at once. After
// a frame in which anything was sent, `Processing` goes out and `poll` answers true (the
// player skips its frames) until the client answers `Processed`.
//
// The hello names the root movie and, to a client on this machine only, the movie's
// debugging password, which the protocol carries as plain text.
//
// Nothing is built while not connected. A connection that fails or closes releases the
// player's hold, so the player never stays stopped without a client.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerConnection.h"
#include "devtools/debugger/DebuggerMovie.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "devtools/debugger/LegacyObjectAccess.h"

namespace storage {
class SettingsManager;
}

namespace coreplayer {

class PlayerDebuggerAgent;
class PlayerVMDebugger;
struct TypedText;

// The debugger settings of the player's settings store, read each time a connection is
// considered.
struct DebuggerSettings {
    static constexpr uint32_t kDefaultPort = 7935;
    // "debuggerLocalhost": connect to "localhost" instead of the configured machine.
    bool localhost = false;
    // "debuggerMachine": the client's host.
    std::string machine;
    // "debuggerDontShow": never prompt for a host unless forced.
    bool dontShow = false;
    // "debuggerListenForConnection" and "debuggerPort": wait for the client on that port.
    bool listen = false;
    uint32_t listenPort = kDefaultPort;
    // "debuggerConnectPort": the client's port when connecting out (0: the default).
    uint32_t connectPort = kDefaultPort;
    // "debuggerAllowRemote": take a client that is not on this machine.
    bool allowRemotePeers = false;
};
DebuggerSettings readDebuggerSettings(storage::SettingsManager& settings);

// What the debugger needs of its player and its platform.
class DebuggerHost {
public:
    virtual bool isRootPlayer() const = 0;
    // The runtime's debugger support (the process's debugger-player flag).
    virtual bool debuggerSupport() const = 0;
    virtual int32_t effectiveSwfVersion() const = 0;
    virtual std::string rootMovieUrl() const = 0;
    virtual DebuggerSettings debuggerSettings() = 0;
    // Asks the user for the client's host; none when the user declines.
    virtual std::optional<std::string> askDebuggerHost() { return std::nullopt; }
    virtual void onDebuggerPromptFailed() {}
    // Listens on host and port and accepts one client: its descriptor, or negative.
    virtual int listenForDebugger(const std::string& /*host*/, uint32_t /*port*/) { return -1; }
    // Asks the player to stop at its next chance, and lets a stopped player go on.
    virtual void requestDebuggerStop() {}
    virtual void releaseDebuggerHold() {}
    virtual void exitApplication() {}
    // The player-control requests step the root timeline: its current frame (counted
    // from 0) and the step to a frame (a negative one is frame 0).
    virtual int32_t rootFrame() const { return 0; }
    virtual void gotoRootFrame(int32_t /*frame*/) {}
    // The pause between connect attempts, between serving a connect and between the
    // passes of a hold.
    virtual void pauseMillis(uint32_t millis);
    // The script VM's debugger of the player, when it has one.
    virtual PlayerVMDebugger* vmDebugger() { return nullptr; }
    // The player's legacy script objects as the client inspects them; none for a host
    // without a legacy runtime whose objects' ends it reports.
    virtual LegacyObjectAccess* legacyObjects() { return nullptr; }
    // Asks each loaded legacy movie (the root movie and every level) that the debugger
    // has no debug information of, and is not waiting for, to fetch its file.
    virtual void registerLoadedMovies() {}
    // Holds the player for the client until a step or continue lets it go.
    virtual void holdForDebugger() {}
    // Lets a held player go on (`releaseDebuggerHold` with a result, without clearing
    // the stop request).
    virtual void resumeFromDebugger() { releaseDebuggerHold(); }
    virtual bool debuggerStopPending() const { return false; }
    virtual void clearDebuggerStop() {}
    // A script the client runs while the player is halted checks a time limit of its own,
    // in milliseconds (0: the player's script limit); its end gives the halted script its
    // own limit back. They pair and nest.
    virtual void beginClientScript(uint32_t /*limitMs*/) {}
    virtual void endClientScript() {}
    // Whether queued action work goes to the actions thread; the previous setting. A halt
    // of the script VM serves the client on the halting thread.
    virtual bool setActionsThreadUsed(bool /*use*/) { return false; }

protected:
    ~DebuggerHost() = default;
};

class PlayerDebugger {
public:
    static constexpr int kConnectTries = 4;

    PlayerDebugger();
    ~PlayerDebugger();
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    // Once, after the player is made: joins the process's agent and gets an isolate id.
    void init(DebuggerHost& host, std::shared_ptr<PlayerDebuggerAgent> agent);

    // The root movie's debugging password; a new one may start a connection.
    void setPassword(std::string_view password);
    bool hasPassword() const { return m_password.has_value(); }
    bool connect(bool force);
    bool connectToHost(const std::string& host, uint32_t port);
    bool listenForClient(const std::string& host, uint32_t port);
    void sendHello();
    void flush();
    bool isConnected();
    bool isDebugging() const { return m_connected; }

    bool pumpEvents();
    void handleEvent(const DebuggerSocketEvent& event);
    // Before each frame: serves the client. True while the player should skip its frame.
    bool poll();
    // After each frame's layout.
    void afterFrame();
    void disconnect(bool exitApplication);
    void shutdown(bool closeConnection);

    // Runs one request: its code and payload.
    void dispatch(const uint8_t* bytes, int32_t length);

    // The option's value text to the client as `OptionValue`.
    void getOption(std::string_view name);
    // Sets the option on this debugger; names it does not know are ignored. Option names
    // and the words of a value are compared ASCII case-insensitively.
    void applyOption(std::string_view name, std::string_view valueText);
    // The option's value as text: "undefined" for a name it does not know.
    std::string optionText(std::string_view name);

    // Script output for the client; squelching does not hold it back.
    void trace(std::string_view text);
    // A member's value for the client (`MemberValue`, or `MemberText` for the kinds
    // without a fixed body). While squelched only "$version" goes; a member that is not
    // enumerable (flag bit 0) only under enumerate_override.
    void sendMember(uint64_t parentId, std::string_view name, const DebugValue& value, uint32_t flags);

    // ----- stops
    // Why the player stopped last.
    enum StopReason : int32_t {
        kNoStop = 0,
        kBreakpoint = 1,
        kWatchpoint = 2,
        kFault = 3,
        kSuspendRequest = 4,
        kStepDone = 5,
        kNewDebugInfo = 7,
    };
    // One frame of a stop: its narrow location (line << 16 | script id), script id and
    // line (-1 when unknown) and its method's name.
    struct BreakFrame {
        uint32_t location = 0;
        int32_t scriptId = -1;
        int32_t line = -1;
        std::string name;
    };
    // A movie run by the script VM, numbered for the client: its slot in the movie list.
    uint16_t addScriptMovie(std::string url);
    // A legacy movie finished loading: its identity, URL, bytes and its build identity
    // (from its DebugID tag) when it has one. Its slot in the movie list.
    uint16_t movieLoaded(uint64_t identity, std::string url, std::vector<uint8_t> bytes,
                         const std::optional<SwdFile::Identity>& buildIdentity);
    // A legacy movie's debug-information file is wanted unless the movie has one or its
    // fetch is under way; a fetch under way ends with the file or without it.
    bool debugInfoWanted(uint64_t identity) const;
    void debugInfoRequested(uint64_t identity) { m_waiting.insert(identity); }
    void debugInfoFetchEnded(uint64_t identity) { m_waiting.erase(identity); }
    bool hasDebugInfo(uint64_t identity) const;
    // The debug-information file of a legacy movie; false, with nothing changed, for a file
    // with a wrong header.
    bool parseDebugInfo(uint64_t identity, const uint8_t* data, size_t length);
    // The movie's slot is emptied and its scripts and breakpoints withdrawn; false when the
    // movie was not listed.
    bool movieUnloaded(uint64_t identity);
    // The new source files of a movie: each gets a script id and is announced (or the
    // movie is, the first time it reports files).
    void announceScripts(uint16_t movieIndex, const std::vector<std::pair<uint32_t, std::string>>& scripts);
    int32_t nextScriptId() { return m_nextScriptId++; }
    // Sends `BreakAt` and `BreakAtStack` for a stop of the script VM and remembers the
    // movie as the stopped one.
    void breakAt(int32_t movieIndex, const std::vector<BreakFrame>& frames);
    // One pass of a hold: a pause, then the client's events.
    void holdStep();
    void sendResumed() { sendEmpty(PlayerMessage::Resumed); }
    // A thrown exception of the script VM (`Exception`, with the value's record when
    // `value` has bytes); with break-on-fault the player then halts.
    void reportException(std::string_view text, const DataRecorder& value);
    // The faults the runtimes report; `Exception` (5) goes through `reportException`.
    enum ActionWarning : int32_t {
        kTargetNotFound = 0,
        kCallDepthLimit = 1,
        kFault2 = 2,
        kPrototypeLimit = 3,
        kUrlOpenFailed = 4,
        kFault6 = 6,
        kFault7 = 7,
        kFault8 = 8,
        kConsoleError = 9,
    };
    // Sends the fault's message (`text`: the target-not-found text, the URL, the console
    // text) to a connected client; with break-on-fault, outside the client's own calls,
    // the player stops for it (a failed URL and fault 6 only at the next chance).
    void reportActionWarning(ActionWarning kind, std::string_view text = {});
    int32_t stopReason() const { return m_stopReason; }
    void setStopReason(int32_t reason) { m_stopReason = reason; }
    bool suspendRequested() const { return m_suspendRequested; }
    size_t movieCount() const { return m_movies.size(); }
    // Every movie's step mode back to run (or to the saved stepping), no stopped movie.
    void resetStepping(bool continueSaved);

    // ----- the legacy runtime's objects (PlayerDebuggerObjects.cpp)
    // An object id names an object only while the table holds it: an id from the client
    // is looked up here, never taken for an address. With debugger support on, a new
    // object is announced to a connected client that is not squelched (`NewObject`) and,
    // with `record`, entered in the table whether connected or not. A destroyed object is
    // withdrawn (`RemoveObject`, only for a player without a script VM) and always
    // forgotten, so no entry outlives its object. `object` may be null for an id the
    // client is told of that stands for nothing to inspect.
    void objectCreated(uint64_t id, void* object, bool record);
    void objectDestroyed(uint64_t id);
    // Forgets an object without a message (the end of a display object's script object,
    // whose removal the display list reports).
    void forgetObject(uint64_t id) { m_objects.erase(id); }
    bool knowsObject(uint64_t id) const { return m_objects.count(id) != 0; }
    // The object the table holds under the id, or null.
    void* legacyObject(uint64_t id) const;
    // Every member of the object in table order, as `MemberValue`/`MemberText` records,
    // then its accessors' values (`announceAccessorValues`).
    void announceMembers(void* object);
    // The getters of the object and its prototypes are called and their answers sent as
    // the members' values; only once the global object exists, to a connected client
    // that is not squelched.
    void announceAccessorValues(void* object);
    // Part of the hello: the table's objects and their members again, and the global
    // object's members.
    void announceAll();
    // The focused object's display properties that changed since last sent, as
    // `PropertyValue` (every frame, and when the focus changes).
    void sendFocusProperties();
    // A member with a write watch was written: the player stops for a watchpoint at its
    // next chance.
    void watchpointHit() {
        m_stopReason = kWatchpoint;
        m_suspendRequested = true;
    }
    // Whether a watch is set on a member of that name somewhere.
    bool nameIsWatched(std::string_view name) const { return m_watchedNames.count(std::string(name)) != 0; }

    DebuggerSocketEventQueue& events() { return m_events; }
    uint32_t isolateId() const { return m_isolateId; }
    bool squelched() const { return m_squelch; }
    bool awaitingProcessed() const { return m_awaitingProcessed; }
    uint64_t focusId() const { return m_focusId; }
    // While a request of the client runs scripts (getters it asked for, setters of its
    // assignments): their faults do not stop the player and their queued actions are
    // not handed over.
    bool inDebuggerCall() const { return m_inDebuggerCall; }

private:
    // Message building: `begin` the header, the payload into `m_out`, `send` frames and
    // flushes it.
    int32_t begin(PlayerMessage code) { return beginMessage(m_out, code); }
    void send(int32_t header);
    void sendEmpty(PlayerMessage code);
    void sendU32(PlayerMessage code, uint32_t value);

    PlayerVMDebugger* haltedVM();
    void sendVariableList(uint64_t parentId, std::string_view name, uint32_t flags);
    void setVariable(uint64_t parentId, std::string_view name, TypedText value);
    void callFunction(RequestReader& reader);
    void evaluateOperator(RequestReader& reader);
    void sendFrame(uint32_t depth);
    void writeLocation(uint32_t scriptId, uint32_t line);
    void setBreakpoint(RequestReader& reader);
    void removeBreakpoint(RequestReader& reader, bool all);
    void step(DebuggerRequest request);
    void continueRunning();
    void sendBreakReason();
    void setBreakOnCaught(bool flag);
    void setWatch(RequestReader& reader, bool wideId, bool remove);
    void sendConstantPool(uint16_t movieIndex);
    void sendIsolateList();
    void answerSelectIsolate(uint32_t isolateId);

    DebuggerHost* m_host = nullptr;
    std::shared_ptr<PlayerDebuggerAgent> m_agent;
    DebuggerSocketEventQueue m_events;
    DataRecorder m_out;
    std::optional<std::string> m_password;
    uint32_t m_isolateId = 0;
    uint64_t m_focusId = 0;
    uint32_t m_lastStateFlags = 0, m_lastMenuFlags = 0;
    bool m_connected = false;
    bool m_awaitingProcessed = false;
    bool m_sentSinceProcessing = false;
    bool m_squelch = true;
    bool m_promptFailed = false;
    bool m_connectAttempted = false;
    bool m_tryConfiguredHost = true;
    // Options of the client, all off at first.
    bool m_breakOnFault = false, m_notifyOnFailure = false, m_enumerateOverride = false;
    bool m_swfLoadMessages = false, m_invokeSetters = false, m_consoleErrors = false, m_wideLine = false;

    // `ScriptCount` and the movie's scripts from `first` on.
    void sendScripts(uint16_t movieIndex, size_t first = 0);
    // A halt for a fault now: the script VM's; false when nothing could halt.
    bool haltAfterFault();
    void readLocation(RequestReader& reader, uint32_t& scriptId, uint32_t& line);
    // ----- legacy movies (PlayerDebuggerMovies.cpp)
    // The slot of the legacy movie with that identity, or -1.
    int32_t findMovie(uint64_t identity) const;
    DebuggerMovie& legacyMovie(uint64_t identity);
    uint32_t scriptIdFor(DebuggerMovie& movie, uint32_t swdIndex);
    void sendBreakpointList(const std::vector<uint32_t>& locations);
    // True when every movie's build and debug-information identities agree; `NotSynced`
    // once per debug-information file otherwise.
    bool checkSynced();
    // `SwfInfo` of one slot, or of all for 65535.
    void sendMovieInfo(uint16_t index);
    void writeMovieRecord(uint16_t index);
    bool acceptLegacyBreakpoint(uint32_t scriptId, uint32_t line);
    void removeLegacyBreakpoints(const uint32_t* location);
    void sendMovieBytes(PlayerMessage code, uint16_t index);
    void sendFunctionNames(uint32_t scriptId, int32_t line);
    bool allDebugInfoLoaded() const;
    // The movies in client numbering: the script VM's and the legacy ones.
    std::vector<DebuggerMovie> m_movies;
    // The legacy runtime's objects the client may name, by id. Not traced: an entry is
    // removed as its object ends (the runtime's object observer), before its memory goes.
    std::map<uint64_t, void*> m_objects;
    // `NewObject` or `RemoveObject` now, or once the reply being built has gone.
    void sendObjectNotice(PlayerMessage code, uint64_t id);
    void sendPendingObjectNotices();
    std::vector<std::pair<PlayerMessage, uint64_t>> m_pendingObjectNotices;
    // The display properties of the focused object last sent (type and value text), none
    // for a property not sent since the focus was set.
    static constexpr int32_t kDisplayPropertyCount = 22;
    std::optional<std::string> m_focusValues[kDisplayPropertyCount];
    void setFocus(uint64_t id);
    void setFocusedProperty(int32_t index, const TypedText& value);
    // The member names that carry a watch on some legacy object.
    std::set<std::string> m_watchedNames;
    // Inspection of legacy objects (PlayerDebuggerObjects.cpp). A value that names an
    // object enters it in the table, so that the client may ask for it next.
    const DebugValue& rememberValue(const LegacyObjectAccess::Value& value);
    void writeLegacyVariable(LegacyObjectAccess& objects, uint64_t parentId, std::string_view name,
                             uint32_t flags);
    bool setLegacyVariable(uint64_t parentId, std::string_view name, const TypedText& value);
    // True when set; the member's previous mask and tag into the last two.
    bool setLegacyWatch(uint64_t id, std::string_view name, uint16_t mask, uint16_t tag, uint16_t& oldMask,
                        uint16_t& oldTag);
    // The legacy movies whose debug-information file is being fetched.
    std::set<uint64_t> m_waiting;
    bool m_notSyncedSent = false;
    int32_t m_nextScriptId = 1;
    int32_t m_stopReason = kNoStop;
    int32_t m_stoppedMovie = -1;
    bool m_suspendRequested = false;
    bool m_inDebuggerCall = false;
};

}  // namespace coreplayer
