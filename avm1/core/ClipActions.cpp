/*
 * Keeps a clip's action bytes as a place in the movie's buffer and parses them anew at each use.
 * The movie must be set before add, which reads the all-events field and points the record at the
 * blocks behind it. Both fire and hasLoadOrUnloadBlockAt walk those blocks through nextBlock until
 * flags of 0 or malformed data end the walk. The SWF version stored by add sets the flags' width
 * in these walks.
 */
#include "avm1/core/ClipActions.h"

#include "avm1/core/ClipEventFlags.h"

namespace avm1 {

// Once a read fails, each later one gives 0 too, so several reads can share one check of the
// error. A failed read leaves the position where it was. The bytes 34 12 (hex) read as 0x1234.
uint32_t ClipActionReader::readUnsigned(int bytes) {
    if (error || remaining() < size_t(bytes)) {
        error = true;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(position[i]) << (8 * i);
    position += bytes;
    return value;
}

uint32_t readEventFlags(ClipActionReader& reader) {
    return reader.readUnsigned(reader.swfVersion >= 6 ? 4 : 2);
}

// The record stays linked, so eventMask still answers from it; a later add does nothing until a
// movie is set again.
void ClipActions::clear() {
    m_movie = nullptr;
    m_securityContext = nullptr;
}

void ClipActions::add(ClipActionPlayer& player, Zunder::SharedDataPosition data, uint32_t length,
                      int32_t baseOffset, int swfVersion, coreplayer::SecurityContext* securityContext) {
    if (!m_movie) return;
    m_swfVersion = swfVersion;
    m_securityContext = securityContext ? securityContext : player.rootSecurityContextOf(m_movie);
    const uint8_t* bytes = data.bytes();
    ClipActionReader reader{bytes, bytes + length, swfVersion};
    // A field cut short gives flags 0 and consumes nothing, and fire then passes over the record.
    const uint32_t allEvents = readEventFlags(reader);
    const uint32_t consumed = uint32_t(reader.position - bytes);
    m_first.data = data;
    m_first.actions = data.advancedBy(int32_t(consumed));
    m_first.length = length - consumed;
    m_first.eventFlags = allEvents;
    // With a base of 100 and a 4-byte flags field this is 104; a block whose actions start 8 bytes
    // into the record is queued with offset 112.
    m_first.offset = int32_t(consumed) + baseOffset;
    m_first.next = nullptr;
    m_head = &m_first;
    m_tail = &m_first;
}

uint32_t ClipActions::eventMask() const {
    uint32_t mask = 0;
    for (const ClipActionRecord* record = m_head; record; record = record->next) mask |= record->eventFlags;
    return mask;
}

// A block's size covers its key code byte, and no block may run past its record.
bool ClipActions::nextBlock(ClipActionReader& reader, Block& block, bool& malformed) {
    auto stopMalformed = [&] {
        malformed = true;
        return false;
    };
    malformed = false;
    block.eventFlags = readEventFlags(reader);
    if (reader.error) return stopMalformed();
    if (block.eventFlags == 0) return false;
    // Read as signed, so a size with its top bit set counts as malformed, not as a huge length.
    int64_t size = int32_t(reader.readUnsigned(4));
    if (reader.error || size < 0 || uint64_t(size) > reader.remaining()) return stopMalformed();
    // Taken before the key code is read, because the size counts that byte: size 5 with key press
    // leaves 4 action bytes, and size 0 is malformed.
    block.end = reader.position + size;
    block.keyCode = 0;
    if (block.eventFlags & kClipEventKeyPress) {
        block.keyCode = uint8_t(reader.readUnsigned(1));
        if (reader.error || --size < 0) return stopMalformed();
    }
    block.actions = reader.position;
    reader.position = block.end;
    return true;
}

bool ClipActions::fire(ClipActionPlayer& player, uint32_t flag, uint8_t keyCode, bool initFlag,
                       ClipActionQueue* target) {
    ClipActionQueue* queue = target;
    if (!queue) {
        if (flag == kClipEventInitialize)
            queue = player.initializeActionList();
        else if (initFlag)
            queue = player.secondActionList();
        else
            queue = player.firstActionList();
    }
    bool matched = false;
    for (ClipActionRecord* record = m_head; record; record = record->next) {
        if (!(record->eventFlags & flag)) continue;
        const uint8_t* recordStart = record->actions.bytes();
        const uint8_t* recordEnd = recordStart + record->length;
        ClipActionReader reader{recordStart, recordEnd, m_swfVersion};
        Block block;
        bool malformed = false;
        while (nextBlock(reader, block, malformed)) {
            if (!(block.eventFlags & flag)) continue;
            if (flag == kClipEventKeyPress && block.keyCode != keyCode) continue;
            matched = true;
            if (queue) {
                const int32_t inRecord = int32_t(block.actions - recordStart);
                queue->push({m_movie, record->actions.advancedBy(inRecord), record->offset + inRecord,
                             m_securityContext, uint32_t(recordEnd - block.actions)});
            }
        }
        // Blocks ahead of the malformed one stay queued, and the walk goes on to the next record.
        if (malformed) player.setResourceLimitHit(true);
    }
    return matched;
}

bool ClipActions::hasLoadOrUnloadBlockAt(Zunder::SharedDataPosition actions, int eventIndex) const {
    // A single event is settled by its index, 0 for load and 2 for unload; -1 gives no single
    // event, so the blocks are searched for the place.
    if (eventIndex != -1) return eventIndex == 0 || eventIndex == 2;
    for (const ClipActionRecord* record = m_head; record; record = record->next) {
        if (!(record->eventFlags & (kClipEventLoad | kClipEventUnload))) continue;
        const uint8_t* recordStart = record->actions.bytes();
        ClipActionReader reader{recordStart, recordStart + record->length, m_swfVersion};
        Block block;
        bool malformed = false;
        while (nextBlock(reader, block, malformed)) {
            if (record->actions.advancedBy(int32_t(block.actions - recordStart)) == actions) return true;
        }
    }
    return false;
}

}  // namespace avm1
