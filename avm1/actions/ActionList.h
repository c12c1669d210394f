#pragma once
// A queue of legacy action blocks waiting to run. Records are appended at the tail and
// run in order by the player at fixed points of its frame. A record whose timeline
// goes is neutralised (no code, no target) but stays in place, so the list keeps its
// length and order; it then runs as nothing in its turn.
//
// Lists and records are collected objects of the player's collector. A list holds its
// records through barriered links and whoever holds the list keeps them; a record
// taken off a list stays alive while its taker holds it (the native stack is scanned)
// and is freed by the collector once nothing does. A list destroyed outside a sweep
// frees its records with it; one that dies in a sweep leaves them to the same sweep.

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/SharedDataPosition.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "net/security/SecurityDomain.h"

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;
class ScriptThread;
struct ScriptPlayerHandle;

// What the code runs with: its security domain, content version and whether the
// exact-settings rule applies, with the URL, script kind and sandbox of the content.
// The player's security context table gives movies theirs, and a queued action
// block runs with its own context or that of its target's movie.
struct SecurityContext {
    enum SandboxType : int32_t {
        kRemote = 0,
        kLocalWithFile = 1,
        kLocalWithNetwork = 2,
        kLocalTrusted = 3,
        kRuntime = 4,
        kApplication = 5,
    };
    // `Security.exactSettings` of content from version 8 on (true when the table makes
    // it); older content keeps its value on a domain (see `getExactSettings`). Once
    // locked the value no longer changes.
    uint8_t exactSettings = 0;
    uint8_t exactSettingsLocked = 0;
    int32_t swfVersion = 0;
    int32_t domain = 0;
    std::string url;
    bool script3 = false;
    int32_t sandboxType = kApplication;
    // The domains access decisions compare: the exact one always (once the table made
    // the context), the inexact one for content before version 7.
    net::SecurityDomain* exactDomain = nullptr;
    net::SecurityDomain* inexactDomain = nullptr;
    // Grants of content from version 8 on, and every wildcard grant.
    std::vector<net::SecurityGrant> grants;
    // A verdict that stands for every access to this content (0: none).
    uint32_t forcedAccessResult = 0;
    // Media whose data only a policy file opens to other domains.
    bool needsPolicyCheck = false;
    // Whether local-trusted content may reach application content.
    bool allowLocalTrustedToApp = false;
    // Made for the hosting page before any content of its URL came; the first load of
    // that URL claims it (SecurityContextTable::getContext).
    bool placeholder = false;
    // A clone (SecurityContextTable::cloneContext): no search of the table finds it, and
    // it runs in the domains of `cloneSource`, the context it was cloned from.
    bool hidden = false;
    SecurityContext* cloneSource = nullptr;
    // The loader's key: a search that asks for a key finds only contexts made with it.
    // Compared by identity, never followed; 0 for none.
    uintptr_t ownerKey = 0;

    // The movie whose content this is, while it lives: the context holds a counted
    // reference on its handle from the movie's request on (null for none, and once the
    // movie is gone). A new movie replaces the one before.
    ScriptPlayer* getScriptPlayer() const;
    void setMovieHandle(ScriptPlayerHandle* handle) { m_movieHandle.reset(handle); }

    // Whether access decisions compare the exact domain: content from version 7 on and
    // the settings site's.
    bool usesExactDomain() const { return swfVersion >= 7 || isSettingsSiteDomain(); }
    // The context itself, or for a clone the one it was cloned from.
    const SecurityContext* getCloneSource() const { return cloneSource ? cloneSource : this; }
    bool isSettingsSiteDomain() const { return exactDomain && exactDomain->isSettingsSite; }
    // The exact-settings value and its lock: the context's own from version 8 on, the
    // exact domain's for version 7, the inexact domain's for older content (the exact
    // one's on the settings site). A context without that domain keeps its own.
    bool getExactSettings() const { return *exactSettingsPair().value != 0; }
    // Ignored once locked.
    void setExactSettings(bool value) {
        Pair pair = exactSettingsPair();
        if (!*pair.locked) *pair.value = value ? 1 : 0;
    }
    bool isExactSettingsLocked() const { return *exactSettingsPair().locked != 0; }
    void lockExactSettings() { *exactSettingsPair().locked = 1; }

private:
    struct Pair {
        uint8_t* value;
        uint8_t* locked;
    };
    // A counted reference on a movie's handle; a copy counts once more.
    class MovieHandleReference {
    public:
        MovieHandleReference() = default;
        MovieHandleReference(const MovieHandleReference& other) { reset(other.m_handle); }
        MovieHandleReference& operator=(const MovieHandleReference& other) {
            reset(other.m_handle);
            return *this;
        }
        ~MovieHandleReference() { reset(nullptr); }
        void reset(ScriptPlayerHandle* handle);
        ScriptPlayerHandle* get() const { return m_handle; }

    private:
        ScriptPlayerHandle* m_handle = nullptr;
    };
    MovieHandleReference m_movieHandle;
    Pair exactSettingsPair() const {
        net::SecurityDomain* domain = nullptr;
        if (swfVersion == 7 || (swfVersion < 7 && isSettingsSiteDomain()))
            domain = exactDomain;
        else if (swfVersion < 7)
            domain = inexactDomain;
        if (domain) return {&domain->exactSettings, &domain->exactSettingsLocked};
        auto* self = const_cast<SecurityContext*>(this);
        return {&self->exactSettings, &self->exactSettingsLocked};
    }
};

// A purge of a departing timeline's queued records, asked for while the player gathers
// purges (CorePlayer::ActionPurgeBatch) and applied when the batch ends. Each scope
// takes what the one before it takes and more: the frame and priority lists' records
// but the timeline's own clip-event handlers, all of those lists' records, the records
// of every list. A mark of an earlier batch than the one being applied means nothing.
struct ActionPurgeMark {
    enum Scope : uint8_t { kNone, kFrameListsSparingOwnHandlers, kFrameLists, kAllLists };
    uint32_t batch = 0;
    Scope scope = kNone;
};

// One queued block. Its timeline is cleared by removeTarget when the timeline goes; its
// security context belongs to the player's context table; its code's buffer is its own
// to hold until the record is neutralised or freed.
class ActionRecord final : public Zunder::GCTraceableObject {
public:
    static ActionRecord* create(Zunder::GC* gc) { return new (gc) ActionRecord; }
    ~ActionRecord() override;
    ActionRecord(const ActionRecord&) = delete;
    ActionRecord& operator=(const ActionRecord&) = delete;

    Zunder::GCMember<ScriptThread> target;
    SecurityContext* securityContext = nullptr;
    Zunder::GCMember<ActionRecord> next;
    // An object handed to the interpreter with the code.
    Zunder::GCMember<Zunder::GCTraceableObject> extra;
    int32_t position = 0;
    int32_t startPosition = 0;
    // The code's place in its movie's buffer, which moves its bytes as the movie's chunks
    // arrive: read through `code.bytes()` at use. The record holds a reference on the
    // buffer, so its code stays readable when its movie is replaced or unloaded before
    // the record runs. Names no bytes for a record without code (a handler or construct
    // record) and once neutralised.
    Zunder::HeldDataPosition code;
    uint64_t argument = 0;
    uint32_t offset = 0;
    int32_t eventIndex = -1;
    uint32_t length = 0;
    uint8_t exactDomain = 0;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names target, next and extra.

private:
    ActionRecord() = default;
};

class ActionList final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kToEndOfBlock = 0x7FFFFFFF;

    static ActionList* create(Zunder::GC* gc) { return new (gc) ActionList; }
    ~ActionList() override;
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    void queueActions(CorePlayer* player, Zunder::SharedDataPosition code, int32_t position,
                      ScriptThread* target, int32_t eventIndex, SecurityContext* securityContext,
                      Zunder::GCTraceableObject* extra, uint32_t length, uint64_t argument);
    void removeTarget(ScriptThread* timeline, bool spareOwnHandlers);
    // Neutralises, in one pass, every record whose timeline carries a mark of `batch`
    // that reaches this list (`isFrameList`: the frame or priority list).
    void applyPurgeMarks(uint32_t batch, bool isFrameList);
    void extractTarget(ScriptThread* timeline, ActionList& destination, bool keepHead);
    static void prependAll(ActionList& destination, ActionList& source);
    void detachAll() { head = tail = nullptr; }
    // Takes the first record off the list for the caller to run; the record lives while
    // the caller holds it.
    ActionRecord* takeFirst();
    int32_t count() const;

    Zunder::GCMember<ActionRecord> head;
    Zunder::GCMember<ActionRecord> tail;
    uint8_t closed = 0;
    // Records looked at by the purges of departing timelines, over the list's life.
    uint64_t recordsVisitedByPurges = 0;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names head and tail.

private:
    ActionList() = default;
    void append(ActionRecord* record);
    static void neutralise(ActionRecord* record);
};

// What a timeline set aside of the player's four lists while it waits for a movie its
// import tag names: one list for each of the player's, in the player's running order
// (CorePlayer::initActionList ... priorityActionList). The timeline makes it on its
// first wait and destroys it with itself; it is never shared.
class DeferredActionLists final : public Zunder::GCTraceableObject {
public:
    static constexpr int kListCount = 4;

    static DeferredActionLists* create(Zunder::GC* gc) { return new (gc) DeferredActionLists(gc); }
    ~DeferredActionLists() override;
    DeferredActionLists(const DeferredActionLists&) = delete;
    DeferredActionLists& operator=(const DeferredActionLists&) = delete;

    Zunder::GCMember<ActionList> lists[kListCount];

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names the lists.

private:
    explicit DeferredActionLists(Zunder::GC* gc);
};

}  // namespace coreplayer
