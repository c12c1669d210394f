#pragma once
// What ties one MovieClipLoader load to its loader object: the target (a "/" path or a
// level number) and the loader, counted by this root while the load is in flight. The
// loader's listeners hear the load's events, each with the target clip (found again by
// the target when the event comes; undefined when it is gone) as the first argument:
//
//   "onLoadStart"     the first length report of a successful response;
//   "onLoadProgress"  after each block, with the bytes loaded and the bytes expected;
//   "onLoadComplete"  the successful end, with the HTTP status;
//   "onLoadInit"      once, at the first frame step after the completion that finds the
//                     loaded movie's first frame played;
//   "onLoadError"     a failed load or a 404 answer, with "LoadNeverCompleted" once
//                     started, else "URLNotFound", and the status; a request refused by
//                     its checks with "IllegalRequest" and 0. Never after "onLoadComplete".
//
// Nothing is told while the player closes.

#include <cstdint>
#include <memory>
#include <string>

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCRoot.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

class ScriptObject;

class ClipLoadRecord final : public coreplayer::UrlRequestTarget,
                             public Zunder::GCRoot,
                             public std::enable_shared_from_this<ClipLoadRecord> {
public:
    // `targetPath` empty for a level target.
    ClipLoadRecord(coreplayer::CorePlayer* player, ScriptObject* loader, std::string targetPath,
                   int32_t level);
    ~ClipLoadRecord() override;

    void requestRefused() override;
    void loadLength(int64_t length, int32_t httpStatus) override;
    void loadData(const uint8_t* bytes, int32_t count, coreplayer::ScriptPlayer* movie) override;
    void loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* movie) override;
    // The frame step after the completion, once the timelines have played: "onLoadInit",
    // unless the loaded movie went meanwhile.
    void sendLoadInit();

    const std::string& targetPath() const { return m_targetPath; }
    int32_t level() const { return m_level; }

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names m_loader.

private:
    coreplayer::SObject* targetClip() const;
    void broadcast(const char* event, std::initializer_list<ScriptAtom> arguments);
    void sendError(const char* code, int32_t httpStatus);

    coreplayer::CorePlayer* const m_player;
    RCScriptAtom m_loader;
    std::string m_targetPath;
    int32_t m_level;
    bool m_started = false;
    bool m_completed = false;
    bool m_failed = false;
    bool m_initSent = false;
    int64_t m_bytesLoaded = 0;
    int64_t m_bytesTotal = -1;
    coreplayer::ScriptPlayerHandle* m_movie = nullptr;  // retained from the completion on
};

}  // namespace avm1
