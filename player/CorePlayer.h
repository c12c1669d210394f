#pragma once
// The player as the movie code sees it before the player core is built: the halt
// flag, the movie lists, the display list, the VM binding and the settings that movie
// tags change. Services of subsystems that are not built yet answer "absent": no
// sound, no debugger, no telemetry, no network for imports; the access check allows
// application content.
//
// One flag halts the player: `resourceLimitHit`. While it is set no timeline of the
// player advances; both setResourceLimitHit and signalResourceLimitHit write it.

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/core/ScriptRuntime.h"
#include "display/DisplayList.h"

namespace coreplayer {

class PlayerAvmCore;
struct SCharacter;
struct SoundInfo;
class ScriptPlayer;
class ScriptThread;

// The player is the legacy script runtime's player: it answers the runtime's
// resource-limit questions with its own flag.
class CorePlayer : public avm1::ScriptRuntime {
public:
    // The kind of the first movie whose EnableDebugger2 tag was honoured.
    enum class DebuggerMovieKind { None, Script3, Legacy };
    static constexpr int kUndecidedDebuggerMode = 2;

    virtual ~CorePlayer() = default;

    void setResourceLimitHit(bool hit) { resourceLimitHit = hit; }
    void signalResourceLimitHit() { setResourceLimitHit(true); }
    bool isAborted() const { return resourceLimitHit; }

    void registerScriptThread(ScriptThread* thread);
    void forgetScriptThread(ScriptThread* thread);

    // The VM binding; null until an embedder installs one.
    PlayerAvmCore* avmCore() const { return m_avmCore; }
    void setAvmCore(PlayerAvmCore* core) { m_avmCore = core; }

    // Asked about a movie whose FileAttributes bits 14-15 are set; the answer blocks the
    // movie when nonzero. This player blocks none.
    virtual int fileAttributesHook(ScriptPlayer*) { return 0; }
    // The access check of imports: application content may import.
    virtual bool checkImportUrlAccess(const char* url) { return url != nullptr; }
    // Requests the movie that an import names; -1 when it cannot be requested (no
    // network in this player).
    virtual int32_t requestImportMovie(const char* url, ScriptPlayer* importer) { return -1; }
    ScriptPlayer* findMovieByLayer(int32_t layer) const;

    // The legacy action runtime and the sound mixer are not built: their entry points
    // take the request and do nothing.
    virtual void queueActions(ScriptThread*, int32_t pos, int32_t length, int32_t fileOffset) {}
    virtual void queueInitActions(ScriptThread*, int32_t pos, int32_t length, int32_t fileOffset) {}
    virtual void startSound(ScriptThread*, SCharacter*, const SoundInfo&) {}
    // Told of every tag a timeline ran, after its handler.
    virtual void tagRan(ScriptThread*, uint16_t code, int32_t tagPos) {}
    ScriptPlayer* findLoadedMovie(const char* url) const;

    // Absent services.
    bool soundEnabled() const { return false; }
    bool canDebug() const { return false; }
    bool telemetryActive() const { return false; }

    void setMovieSize(int32_t width, int32_t height, int mode);
    // Starts the frame clock once; the first frame is due one frame period later.
    void startMovieClock() { movieClockStarted = true; }
    void setScriptTimeout(int32_t milliseconds) { scriptTimeoutMs = milliseconds; }

    bool resourceLimitHit = false;
    bool movieLoaded = false;  // the root movie has started
    bool movieClockStarted = false;
    // The MIME type a server gives movies, compared without regard to case.
    std::string movieMimeType = "application/x-swf-movie";
    ScriptPlayer* rootMovie = nullptr;
    std::vector<ScriptPlayer*> levelMovies;  // the root movie first
    std::vector<ScriptPlayer*> layerMovies;
    std::vector<ScriptThread*> scriptThreads;
    DisplayList displayList;
    int importNesting = 0;
    uint16_t maxRecursion = 0;
    int32_t scriptTimeoutMs = 0;
    int32_t frameRateTenths = 0;
    int32_t movieWidth = 0;
    int32_t movieHeight = 0;
    int debuggerMode = kUndecidedDebuggerMode;
    DebuggerMovieKind debuggerFirstKind = DebuggerMovieKind::None;
    bool debuggerEnabled = false;  // never set by content in this player
    bool disableAVM1Loading = false;
    int32_t rootInstanceCounter = 0;

private:
    PlayerAvmCore* m_avmCore = nullptr;
};

}  // namespace coreplayer
