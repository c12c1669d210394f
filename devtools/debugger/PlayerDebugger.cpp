#include "devtools/debugger/PlayerDebugger.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include "base/containers/ScopedValue.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "net/url/UrlText.h"
#include "storage/settings/SettingsManager.h"

namespace coreplayer {

namespace {

// One host prompt at a time in the whole process.
std::atomic<int> g_openPrompts{0};

constexpr uint8_t kProtocolVersion = 8;
constexpr uint32_t kConnectRetryMs = 10;
constexpr uint32_t kConnectServeMs = 2;
// Flag bit 0 of `GetVariable`: call getters; the getter form of the request sets it.
constexpr uint32_t kGetVariableCallsGetters = 1;
// Member flag bit 0: not enumerable.
constexpr uint32_t kNotEnumerable = 1;

bool isTrueText(std::string_view text) {
    return net::equalsAsciiNoCase(text, "on") || net::equalsAsciiNoCase(text, "1") ||
           net::equalsAsciiNoCase(text, "true");
}

uint32_t portOf(int32_t setting) {
    return setting > 0 && setting <= 65535 ? uint32_t(setting) : DebuggerSettings::kDefaultPort;
}

}  // namespace

DebuggerSettings readDebuggerSettings(storage::SettingsManager& settings) {
    DebuggerSettings read;
    read.localhost = settings.getBoolSetting("debuggerLocalhost");
    read.machine = settings.getStringSetting("debuggerMachine");
    if (read.machine == "undefined") read.machine.clear();
    read.dontShow = settings.getBoolSetting("debuggerDontShow");
    read.listen = settings.getBoolSetting("debuggerListenForConnection");
    read.listenPort = portOf(settings.getIntSetting("debuggerPort"));
    read.connectPort = portOf(settings.getIntSetting("debuggerConnectPort"));
    read.allowRemotePeers = settings.getBoolSetting("debuggerAllowRemote");
    return read;
}

void DebuggerHost::pauseMillis(uint32_t millis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

PlayerDebugger::PlayerDebugger() = default;

PlayerDebugger::~PlayerDebugger() {
    if (m_agent) {
        // The socket's events must not reach a queue that is gone.
        m_agent->remote().forgetEventQueue(&m_events);
        m_agent->unregisterPlayer(m_isolateId);
    }
}

void PlayerDebugger::init(DebuggerHost& host, std::shared_ptr<PlayerDebuggerAgent> agent) {
    m_host = &host;
    m_agent = std::move(agent);
    m_isolateId = m_agent->registerPlayer(this, host.isRootPlayer());
}

void PlayerDebugger::setPassword(std::string_view password) {
    if (m_password && *m_password == password) return;
    m_password = std::string(password);
    m_tryConfiguredHost = true;
    if (PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr) vm->setEnabled(true);
    if (m_host && m_host->debuggerSupport() && !m_connected) connect(!m_host->debuggerSettings().dontShow);
}

bool PlayerDebugger::connect(bool force) {
    if (!m_host || !m_agent) return false;
    if (m_connected || (m_connectAttempted && !force)) return false;
    m_connectAttempted = true;
    m_connected = m_agent->connectionLive();
    const bool root = m_host->isRootPlayer();
    if (!m_connected && !root) {
        m_awaitingProcessed = false;
        m_host->releaseDebuggerHold();
        return false;
    }
    if (!m_password) return false;
    if (!m_connected) {
        const DebuggerSettings settings = m_host->debuggerSettings();
        m_agent->remote().setAllowRemotePeers(settings.allowRemotePeers);
        if (settings.listen) {
            m_tryConfiguredHost = false;
            listenForClient("127.0.0.1", settings.listenPort);
        } else if (m_tryConfiguredHost) {
            m_tryConfiguredHost = false;
            if (settings.localhost) {
                connectToHost("localhost", settings.connectPort);
            } else if (!settings.machine.empty()) {
                for (int attempt = 0; attempt < kConnectTries && !m_connected; ++attempt) {
                    if (attempt > 0) m_host->pauseMillis(kConnectRetryMs);
                    connectToHost(settings.machine, settings.connectPort);
                }
            }
        }
        int noPrompt = 0;
        if (!m_connected && (force || !settings.dontShow) &&
            g_openPrompts.compare_exchange_strong(noPrompt, 1)) {
            while (std::optional<std::string> answer = m_host->askDebuggerHost()) {
                if (connectToHost(*answer, settings.connectPort)) break;
                m_promptFailed = true;
            }
            --g_openPrompts;
        }
        m_focusId = 0;
        m_lastStateFlags = 0;
        m_lastMenuFlags = 0;
    }
    if (!m_connected) {
        m_awaitingProcessed = false;
        m_host->releaseDebuggerHold();
        if (root) m_agent->remote().close();
        return false;
    }
    if (!root && m_agent->concurrentDebugging()) {
        sendHello();
        m_agent->applyStoredOptions(*this);
    }
    m_host->registerLoadedMovies();
    m_host->requestDebuggerStop();
    return true;
}

bool PlayerDebugger::connectToHost(const std::string& host, uint32_t port) {
    RemoteDebugger& remote = m_agent->remote();
    if (!remote.start(&m_events, -1)) return false;
    m_connected = true;
    pumpEvents();
    if (!remote.connect(host, int32_t(port))) {
        disconnect(false);
        return false;
    }
    auto handleQueued = [this] {
        bool sawResult = false;
        while (std::unique_ptr<DebuggerSocketEvent> event = m_events.pop()) {
            sawResult = sawResult || event->kind == DebuggerSocketEvent::ConnectResult;
            handleEvent(*event);
        }
        return sawResult;
    };
    for (;;) {
        if (handleQueued()) break;
        // A connection that ended without a result (its thread was stopped) ends the wait.
        if (remote.connectionState() == 0 && !handleQueued()) {
            disconnect(false);
            break;
        }
        m_host->pauseMillis(kConnectServeMs);
    }
    return m_connected;
}

bool PlayerDebugger::listenForClient(const std::string& host, uint32_t port) {
    m_connected = false;
    const int descriptor = m_host->listenForDebugger(host, port);
    if (descriptor < 0) return false;
    if (!m_agent->remote().start(&m_events, descriptor)) return false;
    m_connected = true;
    pumpEvents();
    return m_connected;
}

void PlayerDebugger::sendHello() {
    if (isConnected()) {
        const int32_t header = begin(PlayerMessage::Version);
        m_out.writeU32(uint32_t(m_host->effectiveSwfVersion()));
        m_out.writeU8(kProtocolVersion);
        send(header);
    }
    if (m_agent->concurrentDebugging()) sendU32(PlayerMessage::IsolateCreated, m_isolateId);
    if (isConnected()) {
        int32_t header = begin(PlayerMessage::Parameter);
        m_out.writeText("movie");
        m_out.writeText(m_host->rootMovieUrl());
        send(header);
        // The password crosses the connection as plain text: only to a client on this
        // machine.
        if (m_password && m_agent->remote().peerIsLocal()) {
            header = begin(PlayerMessage::Parameter);
            m_out.writeText("password");
            m_out.writeText(*m_password);
            send(header);
        }
    }
    // The legacy scripts' objects known so far, then the global object.
    announceAll();
    const int32_t header = begin(PlayerMessage::PlaceObject);
    m_out.writeU32(kGlobalObjectId);
    m_out.writeText("_global");
    send(header);
    for (size_t movie = 0; movie < m_movies.size(); ++movie) sendScripts(uint16_t(movie));
    // The breakpoints legacy movies keep; the script VM's movies keep theirs in the VM.
    for (const DebuggerMovie& movie : m_movies)
        if (m_connected && movie.hasDebugInfo) sendBreakpointList(movie.breakpoints);
    sendEmpty(PlayerMessage::AskBreakpoints);
    checkSynced();
}

void PlayerDebugger::flush() {
    if (m_connected && (m_host->isRootPlayer() || m_agent->concurrentDebugging())) {
        RemoteDebugger& remote = m_agent->remote();
        remote.send(m_isolateId, m_out.data(), m_out.length());
        remote.flushPending();
        m_sentSinceProcessing = true;
    }
    m_out.clear();
}

bool PlayerDebugger::isConnected() {
    return m_agent && m_agent->remote().connectionState() == RemoteDebugger::kConnected;
}

bool PlayerDebugger::pumpEvents() {
    bool any = false;
    while (std::unique_ptr<DebuggerSocketEvent> event = m_events.pop()) {
        any = true;
        handleEvent(*event);
    }
    return any;
}

void PlayerDebugger::handleEvent(const DebuggerSocketEvent& event) {
    switch (event.kind) {
        case DebuggerSocketEvent::Message:
            dispatch(event.bytes.data(), int32_t(event.bytes.size()));
            break;
        case DebuggerSocketEvent::Closed:
            m_agent->setConnectionLive(false);
            disconnect(false);
            break;
        case DebuggerSocketEvent::ConnectResult:
            if (event.status != 0) return disconnect(false);
            m_agent->setConnectionLive(true);
            sendHello();
            break;
    }
}

bool PlayerDebugger::poll() {
    pumpEvents();
    sendFocusProperties();
    if (m_promptFailed) {
        m_promptFailed = false;
        m_host->onDebuggerPromptFailed();
    }
    return isConnected() && m_awaitingProcessed;
}

void PlayerDebugger::afterFrame() {
    if (!isConnected() || m_awaitingProcessed || !m_sentSinceProcessing) return;
    sendEmpty(PlayerMessage::Processing);
    m_awaitingProcessed = true;
    m_sentSinceProcessing = false;
}

void PlayerDebugger::disconnect(bool exitApplication) {
    if (m_host && m_host->isRootPlayer() && m_agent) m_agent->remote().close();
    m_connected = false;
    m_awaitingProcessed = false;
    if (m_host) m_host->releaseDebuggerHold();
    if (exitApplication && m_host) m_host->exitApplication();
}

void PlayerDebugger::shutdown(bool closeConnection) {
    if (!m_host || !m_agent) return;
    const bool root = m_host->isRootPlayer();
    if (isConnected()) {
        if (root)
            sendEmpty(PlayerMessage::Exit);
        else
            sendU32(PlayerMessage::IsolateExit, m_isolateId);
    }
    if (!root) {
        if (m_agent->currentDebugger() == this) {
            const uint32_t primordial = m_agent->primordialIsolate();
            m_agent->selectIsolate(primordial);
            if (isConnected()) {
                const int32_t header = begin(PlayerMessage::IsolateSelected);
                m_out.writeU32(primordial);
                m_out.writeU8(1);
                send(header);
            }
        }
        m_agent->remote().forgetEventQueue(&m_events);
        m_agent->unregisterPlayer(m_isolateId);
        m_agent.reset();
        m_awaitingProcessed = false;
        m_connected = false;
        m_host->releaseDebuggerHold();
        return;
    }
    if (closeConnection) m_agent->remote().close();
    m_awaitingProcessed = false;
    m_host->releaseDebuggerHold();
    m_connected = false;
}

std::string PlayerDebugger::optionText(std::string_view name) {
    const std::pair<const char*, bool> flags[] = {
        {"break_on_fault", m_breakOnFault},
        {"enumerate_override", m_enumerateOverride},
        {"swf_load_messages", m_swfLoadMessages},
        {"notify_on_failure", m_notifyOnFailure},
        {"invoke_setters", m_invokeSetters},
        {"console_errors", m_consoleErrors},
        {"wide_line_debugger", m_wideLine},
        {"concurrent_debugger", m_agent && m_agent->concurrentDebugging()},
        {"can_call_functions", true},
        {"can_set_watchpoints", true},
        {"can_break_on_all_exceptions", true},
        {"wide_line_player", true},
        {"concurrent_player", true},
        {"can_terminate", false},
        {"disable_script_stuck", false},
        {"disable_script_stuck_dialog", false},
    };
    for (const auto& [option, value] : flags)
        if (net::equalsAsciiNoCase(name, option)) return value ? "true" : "false";
    // The script VM's debugger keeps these; without one they read 0.
    PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr;
    if (net::equalsAsciiNoCase(name, "getter_timeout")) return std::to_string(vm ? vm->getterTimeout() : 0);
    if (net::equalsAsciiNoCase(name, "setter_timeout")) return std::to_string(vm ? vm->setterTimeout() : 0);
    return "undefined";
}

void PlayerDebugger::applyOption(std::string_view name, std::string_view valueText) {
    const std::pair<const char*, bool*> flags[] = {
        {"break_on_fault", &m_breakOnFault},       {"enumerate_override", &m_enumerateOverride},
        {"swf_load_messages", &m_swfLoadMessages}, {"notify_on_failure", &m_notifyOnFailure},
        {"invoke_setters", &m_invokeSetters},      {"console_errors", &m_consoleErrors},
        {"wide_line_debugger", &m_wideLine},
    };
    for (const auto& [option, flag] : flags)
        if (net::equalsAsciiNoCase(name, option)) {
            *flag = isTrueText(valueText);
            return;
        }
    if (net::equalsAsciiNoCase(name, "concurrent_debugger") && m_agent)
        m_agent->setConcurrentDebugging(isTrueText(valueText));
    PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr;
    const bool getter = net::equalsAsciiNoCase(name, "getter_timeout");
    if (!vm || (!getter && !net::equalsAsciiNoCase(name, "setter_timeout"))) return;
    uint32_t millis = 0;
    const auto [end, error] = std::from_chars(valueText.data(), valueText.data() + valueText.size(), millis);
    if (error != std::errc() || end != valueText.data() + valueText.size()) return;
    if (getter)
        vm->setGetterTimeout(millis);
    else
        vm->setSetterTimeout(millis);
}

void PlayerDebugger::getOption(std::string_view name) {
    const std::string value = optionText(name);
    const int32_t header = begin(PlayerMessage::OptionValue);
    m_out.writeText(name);
    m_out.writeText(value);
    send(header);
}

void PlayerDebugger::trace(std::string_view text) {
    if (!isConnected()) return;
    const int32_t header = begin(PlayerMessage::Trace);
    m_out.writeText(text);
    send(header);
}

void PlayerDebugger::send(int32_t header) {
    endMessage(m_out, header);
    flush();
    if (!m_pendingObjectNotices.empty()) sendPendingObjectNotices();
}

void PlayerDebugger::sendEmpty(PlayerMessage code) {
    send(begin(code));
}

void PlayerDebugger::sendU32(PlayerMessage code, uint32_t value) {
    const int32_t header = begin(code);
    m_out.writeU32(value);
    send(header);
}

void PlayerDebugger::dispatch(const uint8_t* bytes, int32_t length) {
    RequestReader reader(bytes, length);
    const auto code = DebuggerRequest(reader.u32());
    switch (code) {
        case DebuggerRequest::Rewind:
        case DebuggerRequest::Forward:
        case DebuggerRequest::Back: {
            if (!m_host) return;
            const int32_t step = code == DebuggerRequest::Forward ? 1 : -1;
            return m_host->gotoRootFrame(code == DebuggerRequest::Rewind ? 0 : m_host->rootFrame() + step);
        }
        case DebuggerRequest::Exit:
            return disconnect(reader.u8() != 0);
        case DebuggerRequest::Processed:
            m_awaitingProcessed = false;
            return;
        case DebuggerRequest::Squelch:
            m_squelch = reader.u32() != 0;
            return sendU32(PlayerMessage::SquelchState, m_squelch ? 1 : 0);
        case DebuggerRequest::SetFocus:
            // The focused object's display properties go out only for an object the
            // client was told of.
            return setFocus(reader.u64());
        case DebuggerRequest::SetProperty: {
            reader.u64();
            const uint16_t index = reader.u16();
            const std::optional<std::string_view> type = reader.text();
            const std::optional<std::string_view> value = reader.text();
            if (!type || !value) return;
            return setFocusedProperty(index, TypedText{*type, *value});
        }
        case DebuggerRequest::GetVariable:
        case DebuggerRequest::GetVariableViaGetter: {
            const uint64_t parentId = reader.u64();
            const std::optional<std::string_view> name = reader.text();
            uint32_t flags = reader.u32();
            if (code == DebuggerRequest::GetVariableViaGetter) flags |= kGetVariableCallsGetters;
            return sendVariableList(parentId, name.value_or(std::string_view()), flags);
        }
        case DebuggerRequest::SetVariable: {
            const uint64_t parentId = reader.u64();
            const std::optional<std::string_view> name = reader.text();
            const std::optional<std::string_view> type = reader.text();
            const std::optional<std::string_view> value = reader.text();
            if (!name || !type || !value) return;
            return setVariable(parentId, *name, TypedText{*type, *value});
        }
        case DebuggerRequest::CallFunction:
            return callFunction(reader);
        case DebuggerRequest::EvaluateOperator:
            return evaluateOperator(reader);
        case DebuggerRequest::GetFrame: {
            // No payload asks for the innermost frame.
            const uint32_t depth = reader.u32();
            return sendFrame(reader.overran() ? 0 : depth);
        }
        case DebuggerRequest::SetBreakpoint:
            return setBreakpoint(reader);
        case DebuggerRequest::RemoveBreakpoint:
            return removeBreakpoint(reader, false);
        case DebuggerRequest::RemoveAllBreakpoints:
            return removeBreakpoint(reader, true);
        case DebuggerRequest::StepInto:
        case DebuggerRequest::StepOut:
        case DebuggerRequest::StepOver:
        case DebuggerRequest::ContinueSaved:
            return step(code);
        case DebuggerRequest::Continue:
            return continueRunning();
        case DebuggerRequest::Suspend:
            m_stopReason = kSuspendRequest;
            m_suspendRequested = true;
            return;
        case DebuggerRequest::GetBreakReason:
            return sendBreakReason();
        case DebuggerRequest::SetBreakOnCaught:
            return setBreakOnCaught(reader.u8() != 0);
        case DebuggerRequest::AddWatch:
            return setWatch(reader, false, false);
        case DebuggerRequest::RemoveWatch:
            return setWatch(reader, false, true);
        case DebuggerRequest::AddWatch64:
            return setWatch(reader, true, false);
        case DebuggerRequest::RemoveWatch64:
            return setWatch(reader, true, true);
        case DebuggerRequest::GetConstantPool:
            return sendConstantPool(reader.u16());
        case DebuggerRequest::GetOption: {
            const std::optional<std::string_view> name = reader.text();
            return getOption(name.value_or(std::string_view()));
        }
        case DebuggerRequest::SetOption: {
            const std::optional<std::string_view> name = reader.text();
            const std::optional<std::string_view> value = reader.text();
            if (!name || !value) return;
            m_agent->storeOption(std::string(*name), std::string(*value));
            applyOption(*name, *value);
            return getOption(*name);
        }
        case DebuggerRequest::GetSwf:
            return sendMovieBytes(PlayerMessage::SwfData, reader.u16());
        case DebuggerRequest::GetSwd:
            return sendMovieBytes(PlayerMessage::SwdData, reader.u16());
        case DebuggerRequest::GetActions:
        case DebuggerRequest::GetActionsRange: {
            // What follows the index is read and set aside.
            const int32_t header = begin(PlayerMessage::Actions);
            m_out.writeU16(reader.u16());
            m_out.writeU16(0);
            m_out.writeU32(0);
            m_out.writeU32(0);
            return send(header);
        }
        case DebuggerRequest::GetSwfInfo:
            return sendMovieInfo(reader.u16());
        case DebuggerRequest::GetFunctionNames: {
            const uint32_t scriptId = reader.u32();
            return sendFunctionNames(scriptId, int32_t(reader.u32()));
        }
        case DebuggerRequest::GetIsolates:
            return sendIsolateList();
        case DebuggerRequest::SelectIsolate:
            return answerSelectIsolate(reader.u32());
        default:
            // Requests of this table the player does not act on, and codes outside it,
            // are dropped without an answer.
            return;
    }
}

// The script VM's debugger while it holds a halted script: only then are its frames
// still and may scripts run for the client.
PlayerVMDebugger* PlayerDebugger::haltedVM() {
    PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr;
    return vm && vm->halted() ? vm : nullptr;
}

void PlayerDebugger::sendVariableList(uint64_t parentId, std::string_view name, uint32_t flags) {
    // The halted script VM's debugger knows its objects by id; without a script VM the
    // legacy objects of the table are found. Any other reply has no records.
    Zunder::ScopedValue<bool> call(m_inDebuggerCall, true);
    const int32_t header = begin(PlayerMessage::VariableList);
    if (PlayerVMDebugger* vm = haltedVM())
        vm->getVariable(m_out, parentId, name, flags);
    else if (LegacyObjectAccess* objects = m_host->vmDebugger() ? nullptr : m_host->legacyObjects())
        writeLegacyVariable(*objects, parentId, name, flags);
    send(header);
}

void PlayerDebugger::setVariable(uint64_t parentId, std::string_view name, TypedText value) {
    PlayerVMDebugger* vm = haltedVM();
    if (!vm) {
        // The setters an assignment runs count as the client's own calls only when the
        // client asked for setters to run.
        Zunder::ScopedValue<bool> call(m_inDebuggerCall, m_invokeSetters || m_inDebuggerCall);
        if (!m_host->vmDebugger()) setLegacyVariable(parentId, name, value);
        return;
    }
    if (std::optional<DebugValue> stored = vm->setVariable(parentId, name, value))
        sendMember(parentId, name, *stored, 0);
}

void PlayerDebugger::sendMember(uint64_t parentId, std::string_view name, const DebugValue& value,
                                uint32_t flags) {
    if (!isConnected()) return;
    if (m_squelch && name != "$version") return;
    if ((flags & kNotEnumerable) && !m_enumerateOverride) return;
    DataRecorder body;
    const bool fixed = writeFixedBody(body, value);
    const int32_t header = begin(fixed ? PlayerMessage::MemberValue : PlayerMessage::MemberText);
    m_out.writeU64(parentId);
    m_out.writeText(name);
    m_out.writeU16(uint16_t(value.type));
    m_out.writeU32(flags);
    if (fixed)
        m_out.writeBytes(body.data(), body.length());
    else
        m_out.writeText(value.type == DebugValueType::String || value.type == DebugValueType::Number
                            ? value.text
                            : value.typeName);
    send(header);
}

namespace {

// Read while the bytes last: every argument takes at least its two zero bytes, so the
// count is bounded by the payload.
std::vector<TypedText> readTypedTexts(RequestReader& reader, uint32_t count) {
    std::vector<TypedText> texts;
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> type = reader.text();
        const std::optional<std::string_view> value = reader.text();
        if (!type || !value) break;
        texts.push_back({*type, *value});
    }
    return texts;
}

}  // namespace

void PlayerDebugger::callFunction(RequestReader& reader) {
    const bool construct = reader.u32() != 0;
    const uint32_t depth = reader.u32();
    const std::optional<std::string_view> receiverType = reader.text();
    const std::optional<std::string_view> receiverValue = reader.text();
    const std::optional<std::string_view> function = reader.text();
    const uint32_t count = reader.u32();
    const std::vector<TypedText> arguments = readTypedTexts(reader, count);
    const int32_t header = begin(PlayerMessage::CallFunctionResult);
    PlayerVMDebugger* vm = haltedVM();
    // A request that ran short calls nothing.
    if (vm && function && arguments.size() == count)
        vm->callFunction(m_out, depth, TypedText{receiverType.value_or(""), receiverValue.value_or("")},
                         *function, arguments, construct);
    send(header);
}

void PlayerDebugger::evaluateOperator(RequestReader& reader) {
    const uint32_t echo = reader.u32();
    const uint8_t op = reader.u8();
    const std::vector<TypedText> operands = readTypedTexts(reader, 2);
    const int32_t header = begin(PlayerMessage::EvaluateOperatorResult);
    m_out.writeU32(echo);
    if (PlayerVMDebugger* vm = haltedVM(); vm && operands.size() == 2)
        vm->evaluateOperator(m_out, op, operands[0], operands[1]);
    send(header);
}

void PlayerDebugger::setWatch(RequestReader& reader, bool wideId, bool remove) {
    const uint64_t id = wideId ? reader.u64() : reader.u16();
    const std::optional<std::string_view> name = reader.text();
    const uint16_t mask = remove ? 0 : reader.u16();
    const uint16_t tag = remove ? 0 : reader.u16();
    // An id that names no object known to the debugger sets nothing: not done.
    PlayerVMDebugger::WatchChange change;
    // A watch is set during a halt, when the client has ids; one goes at any time. A
    // player without a script VM keeps its watches in the legacy objects' members.
    PlayerVMDebugger* vm = mask == 0 && m_host ? m_host->vmDebugger() : haltedVM();
    if (vm && name) {
        change = vm->setWatch(id, *name, mask, tag);
    } else if (name && m_host && !m_host->vmDebugger()) {
        change.done = setLegacyWatch(id, *name, mask, tag, change.oldFlags, change.oldTag);
    }
    const int32_t header = begin(wideId ? PlayerMessage::WatchResult64 : PlayerMessage::WatchResult);
    m_out.writeU16(change.done ? 1 : 0);
    m_out.writeU16(change.oldFlags);
    m_out.writeU16(change.oldTag);
    m_out.writeU16(mask);
    m_out.writeU16(tag);
    if (wideId)
        m_out.writeU64(id);
    else
        m_out.writeU16(uint16_t(id));
    m_out.writeText(name.value_or(std::string_view()));
    send(header);
}

void PlayerDebugger::sendConstantPool(uint16_t movieIndex) {
    // No movie is numbered for the client, so there is no pool to list.
    const int32_t header = begin(PlayerMessage::ConstantPool);
    m_out.writeU16(movieIndex);
    m_out.writeU32(0);
    send(header);
}

void PlayerDebugger::sendIsolateList() {
    const int32_t header = begin(PlayerMessage::IsolateList);
    for (uint32_t id : m_agent->isolateIds()) m_out.writeU32(id);
    send(header);
}

void PlayerDebugger::answerSelectIsolate(uint32_t isolateId) {
    const int32_t header = begin(PlayerMessage::IsolateSelected);
    m_out.writeU32(isolateId);
    m_out.writeU8(m_agent->currentDebugger() == this ? 1 : 0);
    send(header);
}

}  // namespace coreplayer
