// The stops of a player under the debugger: the script movies and their source files as
// the client numbers them, breakpoints, the step and continue requests, the report of a
// stop and the hold loop's pass.

#include <string>
#include <utility>

#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerVMDebugger.h"

namespace coreplayer {

namespace {

constexpr uint16_t kNoMovie = 65535;
constexpr uint32_t kNoOffset = 0xFFFFFFFF;
constexpr uint32_t kHoldPassMs = 1;
// The frame object id of every frame of a script-VM stop.
constexpr uint64_t kScriptFrameObject = 1;

}  // namespace

uint16_t PlayerDebugger::addScriptMovie(std::string url) {
    DebuggerMovie& movie = m_movies.emplace_back();
    movie.url = std::move(url);
    movie.scriptVM = true;
    movie.loaded = true;
    return uint16_t(m_movies.size() - 1);
}

void PlayerDebugger::announceScripts(uint16_t movieIndex,
                                     const std::vector<std::pair<uint32_t, std::string>>& scripts) {
    if (movieIndex >= m_movies.size()) return;
    DebuggerMovie& movie = m_movies[movieIndex];
    const size_t first = movie.scripts.size();
    for (const auto& [id, name] : scripts) movie.scripts.push_back({id, 0, name, {}});
    const bool later = std::exchange(movie.announced, true);
    if (!m_connected || !isConnected()) return;
    // Files that come after the movie's first ones stop the player, so the client can set
    // their breakpoints before they run.
    if (later) {
        m_stopReason = kNewDebugInfo;
        m_host->requestDebuggerStop();
    }
    sendScripts(movieIndex, first);
}

void PlayerDebugger::sendScripts(uint16_t movieIndex, size_t first) {
    const DebuggerMovie& movie = m_movies[movieIndex];
    if (!m_connected || movie.scripts.size() <= first) return;
    int32_t header = begin(PlayerMessage::ScriptCount);
    m_out.writeU32(uint32_t(movie.scripts.size()));
    m_out.writeU32(movieIndex);
    send(header);
    for (size_t i = first; i < movie.scripts.size(); ++i) {
        header = begin(PlayerMessage::Script);
        const DebuggerMovie::Script& script = movie.scripts[i];
        m_out.writeU32(script.id);
        m_out.writeU32(script.bitmap);
        m_out.writeText(script.name);
        m_out.writeText(script.text);
        m_out.writeU32(movieIndex);
        send(header);
    }
}

void PlayerDebugger::writeLocation(uint32_t scriptId, uint32_t line) {
    if (m_wideLine) {
        m_out.writeU32(scriptId);
        m_out.writeU32(line);
    } else {
        m_out.writeU32((line << 16) | (scriptId & 0xFFFF));
    }
}

void PlayerDebugger::breakAt(int32_t movieIndex, const std::vector<BreakFrame>& frames) {
    if (m_connected) {
        const auto locate = [this](const BreakFrame* frame) {
            if (!frame || frame->scriptId < 0)
                return writeLocation(frame ? frame->location & 0xFFFF : 0, frame ? frame->location >> 16 : 0);
            writeLocation(uint32_t(frame->scriptId), uint32_t(frame->line));
        };
        const BreakFrame* top = frames.empty() ? nullptr : &frames[0];
        int32_t header = begin(PlayerMessage::BreakAt);
        locate(top);
        m_out.writeU64(kScriptFrameObject);
        m_out.writeText("");
        send(header);
        header = begin(PlayerMessage::BreakAtStack);
        locate(top);
        m_out.writeU32(uint32_t(frames.size()));
        for (const BreakFrame& frame : frames) {
            locate(&frame);
            m_out.writeU64(kScriptFrameObject);
            m_out.writeText(frame.name);
        }
        send(header);
    }
    m_stoppedMovie = movieIndex;
}

void PlayerDebugger::holdStep() {
    m_host->pauseMillis(kHoldPassMs);
    pumpEvents();
}

void PlayerDebugger::resetStepping(bool continueSaved) {
    if (PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr; vm && continueSaved)
        vm->stepContinue();
    m_stoppedMovie = -1;
    m_stopReason = kNoStop;
}

void PlayerDebugger::reportException(std::string_view text, const DataRecorder& value) {
    if (!m_connected) return;
    const int32_t header = begin(PlayerMessage::Exception);
    m_out.writeU32(0);
    m_out.writeText(text);
    m_out.writeU8(value.length() > 0 ? 1 : 0);
    if (value.length() > 0) m_out.writeBytes(value.data(), value.length());
    send(header);
    if (!m_breakOnFault) return;
    m_stopReason = kFault;
    m_suspendRequested = true;
    haltAfterFault();
}

void PlayerDebugger::reportActionWarning(ActionWarning kind, std::string_view text) {
    if (!m_connected) return;
    switch (kind) {
        case kTargetNotFound:
        case kUrlOpenFailed: {
            const int32_t header =
                begin(kind == kTargetNotFound ? PlayerMessage::TargetNotFound : PlayerMessage::UrlOpenFailed);
            m_out.writeText(text);
            send(header);
            break;
        }
        case kFault6:
        case kFault7:
            sendU32(kind == kFault6 ? PlayerMessage::FaultKind6 : PlayerMessage::FaultKind7, 0);
            break;
        case kConsoleError: {
            if (!m_consoleErrors) return;
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
            const int32_t header = begin(PlayerMessage::ConsoleError);
            m_out.writeText(text);
            send(header);
            break;
        }
        case kCallDepthLimit:
            sendEmpty(PlayerMessage::CallDepthLimit);
            break;
        case kFault2:
            sendEmpty(PlayerMessage::FaultKind2);
            break;
        case kPrototypeLimit:
            sendEmpty(PlayerMessage::PrototypeLimit);
            break;
        case kFault8:
            sendEmpty(PlayerMessage::FaultKind8);
            break;
    }
    // Faults of scripts the client runs never stop the player.
    PlayerVMDebugger* vm = m_host->vmDebugger();
    if (!m_breakOnFault || (vm && vm->inClientCall())) return;
    m_stopReason = kFault;
    m_suspendRequested = true;
    if (kind != kUrlOpenFailed && kind != kFault6) haltAfterFault();
}

bool PlayerDebugger::haltAfterFault() {
    // Legacy movies run no actions here, so only the script VM can stop at once.
    PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr;
    if (!vm) return false;
    vm->enterDebugger();
    return true;
}

void PlayerDebugger::readLocation(RequestReader& reader, uint32_t& scriptId, uint32_t& line) {
    if (m_wideLine) {
        scriptId = reader.u32();
        line = reader.u32();
        return;
    }
    const uint32_t packed = reader.u32();
    scriptId = packed & 0xFFFF;
    line = packed >> 16;
}

void PlayerDebugger::setBreakpoint(RequestReader& reader) {
    uint32_t scriptId, line;
    readLocation(reader, scriptId, line);
    PlayerVMDebugger* vm = m_host->vmDebugger();
    const bool accepted =
        (vm && vm->setBreakpointAt(scriptId, int32_t(line))) || acceptLegacyBreakpoint(scriptId, line);
    if (!accepted && !m_notifyOnFailure) return;
    const int32_t header = begin(PlayerMessage::BreakpointsSet);
    m_out.writeU32(accepted ? 1 : 0);
    if (accepted) writeLocation(scriptId, line);
    send(header);
}

void PlayerDebugger::removeBreakpoint(RequestReader& reader, bool all) {
    PlayerVMDebugger* vm = m_host->vmDebugger();
    if (all) {
        if (vm) vm->clearAllBreakpoints();
        return removeLegacyBreakpoints(nullptr);
    }
    uint32_t scriptId, line;
    readLocation(reader, scriptId, line);
    if (vm) vm->clearBreakpointAt(scriptId, int32_t(line));
    const uint32_t location = DebuggerMovie::packedLocation(scriptId, line);
    removeLegacyBreakpoints(&location);
}

void PlayerDebugger::step(DebuggerRequest request) {
    if (m_stoppedMovie < 0) return;
    if (PlayerVMDebugger* vm = m_host->vmDebugger()) {
        switch (request) {
            case DebuggerRequest::StepInto:
                vm->stepInto();
                break;
            case DebuggerRequest::StepOut:
                vm->stepOut();
                break;
            case DebuggerRequest::StepOver:
                vm->stepOver();
                break;
            default:
                vm->stepContinue();
                break;
        }
    }
    // A step of the script VM halts at its own rule; its movie keeps no step mode.
    m_stopReason = kNoStop;
    m_suspendRequested = request != DebuggerRequest::ContinueSaved;
    m_host->resumeFromDebugger();
}

void PlayerDebugger::continueRunning() {
    m_stoppedMovie = -1;
    m_stopReason = kNoStop;
    m_suspendRequested = false;
    m_host->resumeFromDebugger();
}

void PlayerDebugger::sendBreakReason() {
    const int32_t header = begin(PlayerMessage::BreakReason);
    m_out.writeU16(uint16_t(m_stopReason));
    m_out.writeU16(m_stoppedMovie >= 0 && size_t(m_stoppedMovie) < m_movies.size() ? uint16_t(m_stoppedMovie)
                                                                                   : kNoMovie);
    // Script-VM movies have no action offsets.
    m_out.writeU32(kNoOffset);
    m_out.writeU32(kNoOffset);
    m_out.writeU32(kNoOffset);
    send(header);
}

void PlayerDebugger::setBreakOnCaught(bool flag) {
    PlayerVMDebugger* vm = m_host->vmDebugger();
    if (!vm) return;
    vm->core()->passAllExceptionsToDebugger = flag;
    const int32_t header = begin(PlayerMessage::BreakOnCaughtState);
    m_out.writeU8(flag ? 1 : 0);
    send(header);
}

// A legacy frame is a running action block, and no action runs here: without a script
// VM every depth has no frame.
void PlayerDebugger::sendFrame(uint32_t depth) {
    const int32_t header = begin(PlayerMessage::Frame);
    if (PlayerVMDebugger* vm = m_host->vmDebugger())
        vm->dumpFrame(m_out, depth);
    else
        m_out.writeU32(0xFFFFFFFF);
    send(header);
}

}  // namespace coreplayer
