// A legacy movie under a debugger runtime's debugger: where its debug-information file
// lies, the fetch of it (`CorePlayerDebugger::fetchDebugInfo`), and its arrival and its
// departure told to the player's debugger.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "devtools/debugger/PlayerDebugger.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"

namespace coreplayer {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    // An empty prefix matches nothing, so an empty settings page URL does not rule out every
    // movie.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::optional<std::string> ScriptPlayer::debugInfoUrlFor(const std::string& movieUrl,
                                                         const std::string& settingsPageUrl) {
    if (movieUrl.empty() || startsWith(movieUrl, "res://RESOURCE_ID_") ||
        startsWith(movieUrl, settingsPageUrl))
        return std::nullopt;
    // Without a '?', find gives npos and the minimum becomes the full size, so the tail appended
    // at the end is empty.
    const size_t query = std::min(movieUrl.find('?'), movieUrl.size());
    std::string path = movieUrl.substr(0, query);
    // The comparison is case-sensitive and sees only the part before the query: "a/m.swf?x=1"
    // gives "a/m.swd?x=1", and "a/m?x=1" gives "a/m.swd?x=1".
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".swf") == 0)
        path.back() = 'd';
    else
        path += ".swd";
    return path + movieUrl.substr(query);
}

// The number is the handle's address, so arrival and departure name the same movie only while it
// keeps the same handle.
uint64_t ScriptPlayer::debuggerIdentity() {
    return uint64_t(reinterpret_cast<uintptr_t>(getHandle()));
}

void ScriptPlayer::requestDebugInfo() {
    if (isAS3 || !player) return;
    if (CorePlayerDebugger* front = player->debuggerFront()) front->fetchDebugInfo(*this);
}

void ScriptPlayer::reportLoadedToDebugger() {
    CorePlayerDebugger* front = player ? player->existingDebugger() : nullptr;
    if (!front || isAS3 || contentKind != kMovieContent) return;
    std::vector<uint8_t> bytes;
    // Clamped to the buffer's length, so the copy below stays inside the buffer whatever
    // bytesAvailable says.
    const int32_t kept = std::min(bytesAvailable, parser.bufferLength());
    if (parser.buffer && kept > 0) bytes.assign(parser.bytesAt(0), parser.bytesAt(0) + kept);
    std::optional<SwdFile::Identity> build;
    // An all-zero debugId counts as none, and the debugger then gets an empty optional.
    if (std::any_of(std::begin(debugId), std::end(debugId), [](uint8_t byte) { return byte != 0; })) {
        build.emplace();
        std::copy(std::begin(debugId), std::end(debugId), build->begin());
    }
    front->debugger().movieLoaded(debuggerIdentity(), url, std::move(bytes), build);
}

void ScriptPlayer::withdrawFromDebugger() {
    // A movie without a handle is skipped, so this must run before the movie lets its handle go.
    CorePlayerDebugger* front = player && handle ? player->existingDebugger() : nullptr;
    if (front) front->debugger().movieUnloaded(debuggerIdentity());
}

}  // namespace coreplayer
