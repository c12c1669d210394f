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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerConnection.h"
#include "devtools/debugger/DebuggerProtocol.h"

namespace storage {
class SettingsManager;
}

namespace coreplayer {

class PlayerDebuggerAgent;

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
    // The pause between connect attempts and between serving a connect.
    virtual void pauseMillis(uint32_t millis);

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
    // Sets the option on this debugger; names it does not know are ignored.
    void applyOption(std::string_view name, std::string_view valueText);
    // The option's value as text: "undefined" for a name it does not know.
    std::string optionText(std::string_view name);

    // Script output for the client; squelching does not hold it back.
    void trace(std::string_view text);

    DebuggerSocketEventQueue& events() { return m_events; }
    uint32_t isolateId() const { return m_isolateId; }
    bool squelched() const { return m_squelch; }
    bool awaitingProcessed() const { return m_awaitingProcessed; }
    uint64_t focusId() const { return m_focusId; }

private:
    // Message building: `begin` the header, the payload into `m_out`, `send` frames and
    // flushes it.
    int32_t begin(PlayerMessage code) { return beginMessage(m_out, code); }
    void send(int32_t header);
    void sendEmpty(PlayerMessage code);
    void sendU32(PlayerMessage code, uint32_t value);

    void sendVariableList(uint64_t parentId, std::string_view name);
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
    bool m_remoteMode = true;
    bool m_tryConfiguredHost = true;
    // Options of the client, all off at first.
    bool m_breakOnFault = false, m_notifyOnFailure = false, m_enumerateOverride = false;
    bool m_swfLoadMessages = false, m_invokeSetters = false, m_consoleErrors = false, m_wideLine = false;
};

}  // namespace coreplayer
