// The legacy movies under the debugger: their debug-information files, the scripts and
// breakpoints those announce, the movie events of the client's movie list and the
// requests for a movie's raw bytes and its functions.

#include <algorithm>
#include <string>
#include <utility>

#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "net/url/UrlResolution.h"

namespace coreplayer {

namespace {

constexpr uint16_t kEveryMovie = 65535;

// A missing identity counts as zero. `checkSynced` skips such a movie, having nothing to compare.
bool identityIsZero(const std::optional<SwdFile::Identity>& identity) {
    return !identity ||
           std::all_of(identity->begin(), identity->end(), [](uint8_t byte) { return byte == 0; });
}

}  // namespace

// Script VM movies and emptied slots never match, so an identity that comes back after its unload
// is given a new slot at the end.
int32_t PlayerDebugger::findMovie(uint64_t identity) const {
    for (size_t i = 0; i < m_movies.size(); ++i)
        if (!m_movies[i].scriptVM && m_movies[i].present && m_movies[i].identity == identity)
            return int32_t(i);
    return -1;
}

// Appending may move the whole vector: a reference to another movie taken before this call must
// not be used after it. Slot indexes stay valid.
DebuggerMovie& PlayerDebugger::legacyMovie(uint64_t identity) {
    if (const int32_t index = findMovie(identity); index >= 0) return m_movies[size_t(index)];
    DebuggerMovie& movie = m_movies.emplace_back();
    movie.identity = identity;
    return movie;
}

// The id is drawn from the shared counter only when the file's index is new to this movie.
// Scripts, lines and preset breakpoints naming the same index therefore agree on one id, whichever
// comes first, and a second file for the movie reuses it.
uint32_t PlayerDebugger::scriptIdFor(DebuggerMovie& movie, uint32_t swdIndex) {
    const auto [entry, added] = movie.scriptIds.try_emplace(swdIndex, 0);
    if (added) entry->second = uint32_t(nextScriptId());
    return entry->second;
}

uint16_t PlayerDebugger::movieLoaded(uint64_t identity, std::string url, std::vector<uint8_t> bytes,
                                     const std::optional<SwdFile::Identity>& buildIdentity) {
    // Must be read before `legacyMovie`, which lists the movie and would make the answer true
    // every time.
    const bool listed = findMovie(identity) >= 0;
    DebuggerMovie& movie = legacyMovie(identity);
    // The movie lives inside the vector, so its distance from the first element is its slot.
    const uint16_t index = uint16_t(&movie - m_movies.data());
    movie.url = std::move(url);
    movie.swf = std::move(bytes);
    movie.buildIdentity = buildIdentity;
    movie.loaded = true;
    // The movie and its debug information may arrive in either order. When the information came
    // first, `parseDebugInfo` asked for a stop and left the connecting to this place, once the
    // last such movie has loaded. Without a password no connection is tried here, so the hold is
    // released instead.
    if (movie.hasDebugInfo && !m_connected && allDebugInfoLoaded()) {
        if (!m_password) {
            if (m_host) m_host->releaseDebuggerHold();
        } else {
            connect(false);
        }
    }
    if (!listed && m_swfLoadMessages && m_connected) sendMovieInfo(index);
    return index;
}

// Movies without debug information do not delay the answer, and an empty list gives true.
bool PlayerDebugger::allDebugInfoLoaded() const {
    return std::all_of(m_movies.begin(), m_movies.end(),
                       [](const DebuggerMovie& movie) { return !movie.hasDebugInfo || movie.loaded; });
}

bool PlayerDebugger::debugInfoWanted(uint64_t identity) const {
    return !m_waiting.count(identity) && !hasDebugInfo(identity);
}

bool PlayerDebugger::hasDebugInfo(uint64_t identity) const {
    const int32_t index = findMovie(identity);
    return index >= 0 && m_movies[size_t(index)].hasDebugInfo;
}

bool PlayerDebugger::parseDebugInfo(uint64_t identity, const uint8_t* data, size_t length) {
    // The fetch ends here even when the file is then rejected, so `debugInfoWanted` can turn true
    // again for this movie.
    m_waiting.erase(identity);
    std::optional<SwdFile> file = SwdFile::parse(data, length);
    if (!file) return false;
    DebuggerMovie& movie = legacyMovie(identity);
    const uint16_t index = uint16_t(&movie - m_movies.data());
    movie.swd.assign(data, data + length);
    movie.hasDebugInfo = true;
    // A new file may bring a new mismatch, so `NotSynced` may be sent once more.
    m_notSyncedSent = false;
    // Scripts of an earlier file stay in front; only those from this position on are announced
    // below.
    const size_t firstScript = movie.scripts.size();
    for (SwdFile::Script& script : file->scripts)
        movie.scripts.push_back({scriptIdFor(movie, script.index), script.bitmap, std::move(script.name),
                                 std::move(script.text)});
    // The keys of this table are the only places `acceptLegacyBreakpoint` takes a breakpoint at.
    for (const SwdFile::Line& line : file->lines)
        movie.lines[DebuggerMovie::packedLocation(scriptIdFor(movie, line.scriptIndex), line.line)] =
            line.offset;
    for (const uint32_t preset : file->breakpoints) {
        const uint32_t location =
            DebuggerMovie::packedLocation(scriptIdFor(movie, preset & 0xFFFF), preset >> 16);
        if (std::find(movie.breakpoints.begin(), movie.breakpoints.end(), location) ==
            movie.breakpoints.end())
            movie.breakpoints.push_back(location);
    }
    if (file->identity) movie.swdIdentity = file->identity;
    for (SwdFile::RegisterMap& map : file->registerMaps) movie.registerMaps.push_back(std::move(map));
    if (m_connected) {
        if (m_swfLoadMessages && !movie.infoSent) {
            sendMovieInfo(index);
            movie.infoSent = true;
        }
        // Tested again so that nothing more is built if the connection ended during the send
        // above. The scripts go first because the breakpoints name their ids.
        if (m_connected) {
            sendScripts(index, firstScript);
            sendBreakpointList(m_movies[index].breakpoints);
            sendEmpty(PlayerMessage::AskBreakpoints);
            checkSynced();
        }
    }
    // A connection was tried and there is no client now, so a stop would have nobody to serve.
    if (m_connectAttempted && !m_connected) return true;
    // The client may set breakpoints in the new scripts before they run.
    m_stopReason = kNewDebugInfo;
    if (m_host) m_host->requestDebuggerStop();
    if (m_connectAttempted) return true;
    // The first attempt waits until each movie with debug information has loaded; otherwise
    // `movieLoaded` makes it later.
    if (allDebugInfoLoaded() && m_password) connect(false);
    return true;
}

bool PlayerDebugger::movieUnloaded(uint64_t identity) {
    m_waiting.erase(identity);
    const int32_t index = findMovie(identity);
    if (index < 0) return false;
    DebuggerMovie& movie = m_movies[size_t(index)];
    // The withdrawals are built from the movie's own lists, so they must go out before the slot is
    // cleared.
    if (movie.hasDebugInfo) {
        if (isConnected())
            for (const DebuggerMovie::Script& script : movie.scripts)
                sendU32(PlayerMessage::RemoveScript, script.id);
        if (!movie.breakpoints.empty() && m_connected) {
            const int32_t header = begin(PlayerMessage::BreakpointsRemoved);
            m_out.writeU32(uint32_t(movie.breakpoints.size()));
            for (const uint32_t location : movie.breakpoints)
                writeLocation(location & 0xFFFF, location >> 16);
            send(header);
        }
    }
    // The slot stays, empty, so the other movies keep their indexes.
    movie = DebuggerMovie();
    // This flag makes `findMovie` pass over the slot and cuts its record down to the index and a
    // zero identity.
    movie.present = false;
    if (m_swfLoadMessages && m_connected) sendMovieInfo(uint16_t(index));
    return true;
}

// An empty list is still sent, with a count of 0.
void PlayerDebugger::sendBreakpointList(const std::vector<uint32_t>& locations) {
    if (!m_connected) return;
    const int32_t header = begin(PlayerMessage::BreakpointsSet);
    m_out.writeU32(uint32_t(locations.size()));
    for (const uint32_t location : locations) writeLocation(location & 0xFFFF, location >> 16);
    send(header);
}

// Stops at the first movie whose two identities differ. Later calls still return false, but the
// message is not repeated until another file is parsed. Without a client nothing is compared and
// the answer is true.
bool PlayerDebugger::checkSynced() {
    if (!m_connected) return true;
    for (const DebuggerMovie& movie : m_movies) {
        if (!movie.hasDebugInfo || identityIsZero(movie.buildIdentity) || identityIsZero(movie.swdIdentity) ||
            *movie.buildIdentity == *movie.swdIdentity)
            continue;
        if (!std::exchange(m_notSyncedSent, true)) sendEmpty(PlayerMessage::NotSynced);
        return false;
    }
    return true;
}

bool PlayerDebugger::acceptLegacyBreakpoint(uint32_t scriptId, uint32_t line) {
    const uint32_t location = DebuggerMovie::packedLocation(scriptId, line);
    for (DebuggerMovie& movie : m_movies) {
        // Only a line that begins an action takes a breakpoint.
        if (!movie.hasDebugInfo || !movie.lines.count(location)) continue;
        // Setting the same breakpoint twice succeeds both times and leaves one entry.
        if (std::find(movie.breakpoints.begin(), movie.breakpoints.end(), location) ==
            movie.breakpoints.end())
            movie.breakpoints.push_back(location);
        return true;
    }
    return false;
}

// A null location clears every movie's breakpoints; otherwise just that location is removed
// wherever it is listed.
void PlayerDebugger::removeLegacyBreakpoints(const uint32_t* location) {
    for (DebuggerMovie& movie : m_movies) {
        if (!location) {
            movie.breakpoints.clear();
            continue;
        }
        movie.breakpoints.erase(std::remove(movie.breakpoints.begin(), movie.breakpoints.end(), *location),
                                movie.breakpoints.end());
    }
}

void PlayerDebugger::sendMovieInfo(uint16_t index) {
    const int32_t header = begin(PlayerMessage::SwfInfo);
    if (index == kEveryMovie) {
        // The count and the loop share the bound of 65534, so the number announced matches the
        // records that follow.
        m_out.writeU16(uint16_t(std::min<size_t>(m_movies.size(), kEveryMovie - 1)));
        for (size_t i = 0; i < m_movies.size() && i < kEveryMovie - 1; ++i) writeMovieRecord(uint16_t(i));
    } else if (index < m_movies.size()) {
        m_out.writeU16(1);
        writeMovieRecord(index);
    } else {
        // An index past the list is still answered, with a count of 0.
        m_out.writeU16(0);
    }
    send(header);
}

void PlayerDebugger::writeMovieRecord(uint16_t index) {
    const DebuggerMovie& movie = m_movies[index];
    m_out.writeU32(index);
    m_out.writeU64(movie.present ? movie.identity : 0);
    if (!movie.present) return;
    // The flag is inverted: 1 stands for a movie without debug information.
    m_out.writeU8(movie.hasDebugInfo ? 0 : 1);
    m_out.writeU8(movie.scriptVM ? 1 : 0);
    m_out.writeU16(0);
    m_out.writeU32(uint32_t(movie.swf.size()));
    m_out.writeU32(uint32_t(movie.swd.size()));
    m_out.writeU32(uint32_t(movie.scripts.size()));
    m_out.writeU32(uint32_t(movie.lines.size()));
    m_out.writeU32(uint32_t(movie.breakpoints.size()));
    // The URL's port, host, whole text and resource path.
    const net::UrlResolution url(movie.url);
    m_out.writeU32(uint32_t(url.port()));
    m_out.writeText(url.host());
    m_out.writeText(url.url());
    m_out.writeText(url.resourcePath());
    // Pairs each script index of the debug-information file with the id the client knows it by.
    m_out.writeU32(uint32_t(movie.scriptIds.size()));
    for (const auto& [swdIndex, id] : movie.scriptIds) {
        m_out.writeU64(swdIndex);
        m_out.writeU32(id);
    }
}

// Any code but `SwfData` selects the debug-information file. An unknown slot or empty bytes give a
// message without a payload.
void PlayerDebugger::sendMovieBytes(PlayerMessage code, uint16_t index) {
    const int32_t header = begin(code);
    if (index < m_movies.size()) {
        const std::vector<uint8_t>& bytes =
            code == PlayerMessage::SwfData ? m_movies[index].swf : m_movies[index].swd;
        if (!bytes.empty()) m_out.writeBytes(bytes.data(), int32_t(bytes.size()));
    }
    send(header);
}

void PlayerDebugger::sendFunctionNames(uint32_t scriptId, int32_t line) {
    const int32_t header = begin(PlayerMessage::FunctionNames);
    m_out.writeU32(scriptId);
    const auto owner = std::find_if(m_movies.begin(), m_movies.end(), [scriptId](const DebuggerMovie& movie) {
        return std::any_of(movie.scripts.begin(), movie.scripts.end(),
                           [scriptId](const DebuggerMovie::Script& script) { return script.id == scriptId; });
    });
    PlayerVMDebugger* vm = m_host ? m_host->vmDebugger() : nullptr;
    // A legacy movie's functions are not known by line.
    if (owner == m_movies.end() || !owner->scriptVM || !vm) {
        // The script id is already written, so the reply stays complete with a count of 0.
        m_out.writeU32(0);
        return send(header);
    }
    // The count precedes the entries in the message but is known only after they are produced, so
    // they are collected in a recorder of their own and appended after it.
    DataRecorder entries;
    m_out.writeU32(vm->functionNames(entries, scriptId, line));
    m_out.writeBytes(entries.data(), entries.length());
    send(header);
}

}  // namespace coreplayer
