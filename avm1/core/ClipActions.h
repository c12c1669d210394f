#pragma once
// The clip actions of one placed clip. A record covers the clip-action blocks of one
// place-object record, from the first block after the all-events field to the end of
// the tag; each block is its event flags, a 32-bit size, a key code byte when the
// flags include key press (counted in the size) and its action bytes. A block whose
// flags are 0 ends the record.
//
// The object keeps one record, embedded in it: a later `add` refills it. The bytes
// belong to the movie, whose buffer moves them as later chunks arrive: a record keeps
// their places in the buffer and finds the bytes at each use. The holder lives inside the timeline of its
// clip, a collected object whose trace names the holder's movie (a barriered member); security contexts are
// not collected objects, and the holder names its own without owning it.

#include <cstddef>
#include <cstdint>

#include "avm1/core/ClipActionPlayer.h"
#include "base/containers/SharedDataPosition.h"
#include "base/memory/GCMember.h"

namespace avm1 {

struct ClipActionRecord {
    Zunder::SharedDataPosition data;
    Zunder::SharedDataPosition actions;
    uint32_t length = 0;
    uint32_t eventFlags = 0;
    int32_t offset = 0;
    ClipActionRecord* next = nullptr;
};

// Little-endian reads over clip-action bytes; a read past the end sets `error` and
// gives 0.
struct ClipActionReader {
    const uint8_t* position;
    const uint8_t* end;
    int swfVersion;
    bool error = false;

    uint32_t readUnsigned(int bytes);
    size_t remaining() const { return size_t(end - position); }
};

uint32_t readEventFlags(ClipActionReader& reader);

class ClipActions {
public:
    ClipActions() = default;
    ClipActions(const ClipActions&) = delete;
    ClipActions& operator=(const ClipActions&) = delete;

    void setMovie(coreplayer::ScriptPlayer* movie) { m_movie = movie; }
    // Names the movie for the collector; the holder's owner calls it from its trace.
    void gcTrace(Zunder::GC* gc) const { gc->traceObjectPointer(m_movie); }
    void clear();
    void add(ClipActionPlayer& player, Zunder::SharedDataPosition data, uint32_t length, int32_t baseOffset,
             int swfVersion, coreplayer::SecurityContext* securityContext);
    uint32_t eventMask() const;
    // Queues every block that matches the event; answers whether any did.
    bool fire(ClipActionPlayer& player, uint32_t flag, uint8_t keyCode, bool initFlag,
              ClipActionQueue* target);
    // `actions`: the place of a queued block's first action (ClipActionEntry::actions).
    bool hasLoadOrUnloadBlockAt(Zunder::SharedDataPosition actions, int eventIndex) const;

    coreplayer::ScriptPlayer* movie() const { return m_movie; }
    coreplayer::SecurityContext* securityContext() const { return m_securityContext; }
    int swfVersion() const { return m_swfVersion; }

private:
    struct Block {
        uint32_t eventFlags;
        const uint8_t* actions;
        uint8_t keyCode;
        const uint8_t* end;
    };
    // The next block of a record, false at the record's end; malformed data also end
    // it and set `malformed`.
    static bool nextBlock(ClipActionReader& reader, Block& block, bool& malformed);

    ClipActionRecord* m_head = nullptr;
    ClipActionRecord* m_tail = nullptr;
    Zunder::GCMember<coreplayer::ScriptPlayer> m_movie;
    coreplayer::SecurityContext* m_securityContext = nullptr;
    ClipActionRecord m_first;
    int32_t m_swfVersion = 0;
};

}  // namespace avm1
