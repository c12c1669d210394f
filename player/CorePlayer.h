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
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/ClipActionPlayer.h"
#include "avm1/core/ScriptRuntime.h"
#include "display/list/ActionContext.h"
#include "display/list/ActionList.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "display/list/NewScriptThreadList.h"
#include "display/list/ScriptThreadList.h"
#include "display/list/ValueStack.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "geom/ContentVersionSource.h"
#include "net/SecurityContextTable.h"

namespace coreplayer {

class PlayerAvmCore;
struct PlaceInfo;
struct SCharacter;
struct SObject;
struct SoundInfo;
class ScriptPlayer;
class ScriptThread;

// A script error raised by a change of the display tree, by its error number; the
// script API turns it into the error object of that number.
struct DisplayTreeError {
    static constexpr int32_t kRemovalInProgress = 2094;
    static constexpr int32_t kAddedIntoOwnSubtree = 2150;
    int32_t errorId;
};

// The player is the legacy script runtime's player: it answers the runtime's
// resource-limit questions with its own flag, and gives clip actions their movie's
// security context.
class CorePlayer : public avm1::ScriptRuntime, public avm1::ClipActionPlayer, public Zunder::ContentVersionSource {
public:
    // The kind of the first movie whose EnableDebugger2 tag was honoured.
    enum class DebuggerMovieKind { None, Script3, Legacy };
    static constexpr int kUndecidedDebuggerMode = 2;

    CorePlayer() = default;
    virtual ~CorePlayer();

    void setResourceLimitHit(bool hit) override { resourceLimitHit = hit; }
    void signalResourceLimitHit() { setResourceLimitHit(true); }
    bool isAborted() const { return resourceLimitHit; }

    // Timeline registries (ActionList.h has the queues they are purged from).
    void registerScriptThread(ScriptThread* thread);
    void unregisterScriptThread(ScriptThread* thread);
    void forgetScriptThread(ScriptThread* thread);
    void purgeActionsOf(ScriptThread* thread);
    // Neutralises the queued actions of a dying timeline in the priority and frame
    // lists; with unload work its own clip handlers are spared.
    void removeActionTarget(ScriptThread* thread, bool spareOwnHandlers);
    // The stack of running action contexts. A pop releases the context's slots and
    // frees it.
    void pushActionContext(ActionContext* context);
    void popActionContext();
    // One frame of every timeline, newest first: the frame loop's timeline step.
    void advanceTimelines();
    SecurityContext* securityContextOf(ScriptThread*) { return &m_securityContext; }
    SecurityContext* rootSecurityContextOf(ScriptPlayer* movie) override;
    // Clip-event handlers are queued by clip-event dispatch, which is not built: no
    // list takes them yet.
    avm1::ClipActionQueue* firstActionList() override { return nullptr; }
    avm1::ClipActionQueue* secondActionList() override { return nullptr; }
    avm1::ClipActionQueue* initializeActionList() override { return nullptr; }

    // Placing and removing display objects.
    SObject* placeObject(SObject* parent, const PlaceInfo& info);
    SObject* moveObject(SObject* parent, const PlaceInfo& info);
    // True when the object at the depth (or the one whose timeline is given) was
    // removed and freed.
    bool removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline = nullptr);
    // `link` designates the object: its parent's first-child slot or its predecessor's
    // next slot. True when the object was destroyed and freed.
    bool removeChildAt(SObject** link);
    void deferRemoval(SObject* parent, SObject* object);
    void addChildAt(SObject* child, SObject* parent, int32_t index, bool dispatch);
    void removeObject(SObject* object, bool dispatch);
    void swapDepths(SObject* parent1, int32_t depth1, SObject* parent2, int32_t depth2);
    void sendInitEvents(SObject* object);
    void assignInstanceName(SObject* object);
    static bool placementEquals(const Zunder::MATRIX& a, const Zunder::MATRIX& b,
                                const Zunder::ColorTransform& ca, const Zunder::ColorTransform& cb);
    // The legacy clip properties that live on the display object: 0 _x, 1 _y, 2 _xscale,
    // 3 _yscale, 6 _alpha, 7 _visible, 8 _width, 9 _height, 10 _rotation.
    void setClipPropertyByIndex(SObject* object, int index, double value);

    // Event delivery to the script side of a display object ("added", "addedToStage",
    // "removed", "removedFromStage"); the script display objects do not exist yet, so
    // nothing receives them here.
    virtual void dispatchDisplayEvent(SObject* object, const char* type, bool bubbles) {}
    // A clip event of a legacy timeline; true when handlers were queued. Clip actions are
    // read and held by their sprite's timeline, but nothing queues them yet.
    virtual bool clipEventDispatched(ScriptThread* thread, uint32_t event) { return false; }

    int32_t getEffectiveSwfVersion() const;
    bool isSwf8OrLater() const override { return getEffectiveSwfVersion() >= 8; }
    uintptr_t sharedAuxiliaryDefault() const {
        return reinterpret_cast<uintptr_t>(m_sharedAuxiliary.get()) | 1;
    }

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
    virtual void queueActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset);
    virtual void queueInitActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset);
    virtual void startSound(ScriptThread*, SCharacter*, const SoundInfo&) {}
    // Told of every tag a timeline ran, after its handler.
    virtual void tagRan(ScriptThread*, uint16_t code, int32_t tagPos) {}
    ScriptPlayer* findLoadedMovie(const char* url) const;

    // Variables from text (a URL's query, the host's variables): '&'-separated
    // name=value pairs, URL-decoded, each set as a variable of the movie, up to a '#'
    // when asked.
    void decodeQueryVariables(ScriptPlayer* movie, const std::string& text, bool stopAtHash);
    // Where a decoded variable goes: the movie's clip variables and parameters, which
    // the movie keeps as a name list until script objects exist.
    virtual void setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value);
    // A variables text that names a click tag, for the player's click-tag listeners.
    virtual void clickTagReceived(const std::string& text) {}
    // The host's variables for the root movie, used once: null when there are none.
    virtual const char* getHostVariables() { return hostVariables.empty() ? nullptr : hostVariables.c_str(); }
    virtual void releaseHostVariables() { hostVariables.clear(); }
    // Whether the host decodes variables through the system code page.
    virtual bool hostUsesCodePage() const { return false; }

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
    NewScriptThreadList scriptThreads;
    ScriptThreadList timelineLists[2];
    // In running order: init actions, construct actions, frame actions, and the
    // priority list, which goes in front of the frame list before it runs.
    ActionList initActionList;
    ActionList constructList;
    ActionList frameActionList;
    ActionList priorityActionList;
    SecurityContext* runningSecurityContext = nullptr;
    ActionContext* actionContextTop = nullptr;
    uint16_t actionContextDepth = 0;
    ValueStack registerStack;
    ValueStack scopeSlotStack;
    bool exactSettingsRuleOff = false;
    int32_t instanceCounter = 0;
    ScriptThread* unloadingTimeline = nullptr;
    bool removalSuppressed = false;
    bool deferredRemoval = false;
    bool hasSurfaces = false;
    bool initPassRunning = false;
    // Display lists beyond the main one.
    DisplayListManager displayListManager;
    // Objects taken off the tree that scripts may still reach; freed with the player.
    std::vector<SObject*> detachedObjects;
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
    // The configuration's "DisableAVM1Loading" value: 0 leaves the decision to the
    // setting above; 1 refuses legacy content outside application and runtime content.
    int32_t disableAVM1LoadingOption = 0;
    std::string hostVariables;
    SecurityContextTable securityContexts;
    int32_t rootInstanceCounter = 0;

private:
    SecurityContext m_securityContext;
    std::unique_ptr<SObjectAuxiliaryData> m_sharedAuxiliary = std::make_unique<SObjectAuxiliaryData>();
    PlayerAvmCore* m_avmCore = nullptr;

public:
    // Last, so that the display tree goes before the registries its timelines leave.
    DisplayList displayList{this};
};

}  // namespace coreplayer
