#pragma once
// A queue of legacy action blocks waiting to run. Records are appended at the tail and
// run in order by the player at fixed points of its frame. A record whose timeline
// goes is neutralised (no code, no target) but stays in place, so the list keeps its
// length and order; it then runs as nothing in its turn.

#include <cstdint>
#include <string>

namespace coreplayer {

class CorePlayer;
class ScriptThread;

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
    uint8_t exactSettings = 0;
    int32_t swfVersion = 0;
    int32_t domain = 0;
    std::string url;
    bool script3 = false;
    int32_t sandboxType = kApplication;
};

struct ActionRecord {
    ScriptThread* target = nullptr;
    SecurityContext* securityContext = nullptr;
    ActionRecord* next = nullptr;
    void* extra = nullptr;
    int32_t position = 0;
    int32_t startPosition = 0;
    const uint8_t* code = nullptr;
    uint64_t argument = 0;
    uint32_t offset = 0;
    int32_t eventIndex = -1;
    uint32_t length = 0;
    uint8_t exactDomain = 0;
};

class ActionList {
public:
    static constexpr uint32_t kToEndOfBlock = 0x7FFFFFFF;

    ActionList() = default;
    ~ActionList();
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    void queueActions(CorePlayer* player, const uint8_t* code, int32_t position, ScriptThread* target,
                      int32_t eventIndex, SecurityContext* securityContext, void* extra, uint32_t length,
                      uint64_t argument);
    void removeTarget(ScriptThread* timeline, bool spareOwnHandlers);
    void extractTarget(ScriptThread* timeline, ActionList& destination, bool keepHead);
    static void prependAll(ActionList& destination, ActionList& source);
    void detachAll() { head = tail = nullptr; }
    // Takes the first record off the list; the caller runs and deletes it.
    ActionRecord* takeFirst();
    int32_t count() const;

    ActionRecord* head = nullptr;
    ActionRecord* tail = nullptr;
    uint8_t closed = 0;

private:
    void append(ActionRecord* record);
};

}  // namespace coreplayer
