#include "avm1/natives/ClipLoadRecord.h"

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

ClipLoadRecord::ClipLoadRecord(coreplayer::CorePlayer* player, ScriptObject* loader, std::string targetPath,
                               int32_t level)
    : Zunder::GCRoot(player->heap(), this, sizeof(*this), false, true),
      m_player(player),
      m_targetPath(std::move(targetPath)),
      m_level(level) {
    m_loader.setObject(*player, loader);
}

ClipLoadRecord::~ClipLoadRecord() {
    if (m_movie) m_movie->release();
}

bool ClipLoadRecord::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_loader.trace(gc);
    return false;
}

coreplayer::SObject* ClipLoadRecord::targetClip() const {
    if (m_targetPath.empty()) return m_player->levelRoot(m_level);
    const int32_t level = m_player->parseLevelName(m_targetPath, false);
    if (level >= 0) return m_player->levelRoot(level);
    return m_player->findTargetClip(m_player->levelRoot(0), m_targetPath.c_str(), m_player->rootMovie);
}

// The listeners are the loader's; the clip goes first.
void ClipLoadRecord::broadcast(const char* event, std::initializer_list<ScriptAtom> arguments) {
    if (m_player->closing) return;
    ScriptObject* loader = objectOf(m_loader.get());
    if (!loader) return;
    ScriptAtom values[4] = {ScriptAtom::undefined(), ScriptAtom::undefined(), ScriptAtom::undefined(),
                            ScriptAtom::undefined()};
    if (coreplayer::SObject* clip = targetClip()) values[0] = m_player->movieClipValueOf(clip);
    uint32_t count = 1;
    for (ScriptAtom argument : arguments)
        if (count < 4) values[count++] = argument;
    m_player->broadcastMessage(loader, nullptr, m_player->nameOf(event), values, count);
}

void ClipLoadRecord::sendError(const char* code, int32_t httpStatus) {
    if (m_completed || m_failed) return;
    m_failed = true;
    ScriptAtom text = ScriptAtom::undefined();
    text.setCString(m_player->strings(), code, m_player->getEffectiveSwfVersion());
    broadcast("onLoadError", {text, ScriptAtom::fromInt(m_player->heap(), httpStatus)});
    m_loader.clear();
}

void ClipLoadRecord::requestRefused() {
    sendError("IllegalRequest", 0);
}

void ClipLoadRecord::loadLength(int64_t length, int32_t httpStatus) {
    if (length >= 0) m_bytesTotal = length;
    if (m_started || !(httpStatus == 0 || (httpStatus >= 200 && httpStatus <= 299))) return;
    m_started = true;
    broadcast("onLoadStart", {});
}

void ClipLoadRecord::loadData(const uint8_t* /*bytes*/, int32_t count, coreplayer::ScriptPlayer* movie) {
    m_bytesLoaded += count;
    if (!movie || movie->status != coreplayer::ScriptPlayer::kLoading) return;
    const int64_t total = m_bytesTotal >= 0 ? m_bytesTotal : m_bytesLoaded;
    ScriptAtom loaded, expected;
    loaded.setNumber(m_player->heap(), double(m_bytesLoaded));
    expected.setNumber(m_player->heap(), double(total));
    broadcast("onLoadProgress", {loaded, expected});
}

void ClipLoadRecord::loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* movie) {
    if (m_completed || m_failed) return;
    if (!success || httpStatus == 404 || !movie || movie->status != coreplayer::ScriptPlayer::kLoading) {
        sendError(m_started ? "LoadNeverCompleted" : "URLNotFound", httpStatus);
        return;
    }
    m_completed = true;
    m_movie = movie->getHandle();
    m_movie->retain();
    m_player->completedClipLoads.push_back(shared_from_this());
    broadcast("onLoadComplete", {ScriptAtom::fromInt(m_player->heap(), httpStatus)});
}

void ClipLoadRecord::sendLoadInit() {
    if (m_initSent) return;
    m_initSent = true;
    if (m_movie && m_movie->player) broadcast("onLoadInit", {});
    m_loader.clear();
}

}  // namespace avm1
