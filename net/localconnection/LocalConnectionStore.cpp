/*
 * Carries out the store's operations as byte work on one segment, whose registry and single
 * message slot sit at fixed offsets. Each operation on the live segment takes the lock and gives
 * its failure value without it; the two static functions work on the address they are given and
 * take none. Operations call one another while locked (posting looks up the target's version,
 * expiry removes registry entries), so the lock has to be recursive. The registry searches by name
 * share one walk, whose result says where an entry lies or where a new one may be appended.
 */
#include "net/localconnection/LocalConnectionStore.h"

#include <algorithm>
#include <cstring>

#include "net/localconnection/LocalConnectionSegment.h"

namespace net {

namespace {

// One past the registry's last byte: 40976 + 23552 = 64528, which is also the segment's size, so a
// walk bounded by it stays inside the segment.
constexpr size_t kLocalConnectionRegistryEnd = kLocalConnectionRegistryOffset + kLocalConnectionRegistrySize;

// Folds only 'A' to 'Z', whatever the locale; other bytes compare as they are.
char registryLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Requires equal lengths, so after a match the callers may step over the stored name with
// `name.size()`.
bool registryNameEquals(const char* text, size_t length, const std::string& name) {
    if (length != name.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (registryLower(text[i]) != registryLower(name[i])) return false;
    return true;
}

// The length of the NUL-terminated string at `position`, or npos when it runs past the
// registry's area.
size_t registryStringLength(const uint8_t* segment, size_t position) {
    // Reached when the previous string's NUL was the area's last byte; nothing is read then.
    if (position >= kLocalConnectionRegistryEnd) return std::string::npos;
    const void* nul = std::memchr(segment + position, 0, kLocalConnectionRegistryEnd - position);
    return nul ? size_t(static_cast<const uint8_t*>(nul) - (segment + position)) : std::string::npos;
}

// Whether the two strings at `position` are markers: "::" x NUL "::" y NUL.
bool registryHasMarkers(const uint8_t* segment, size_t position) {
    // Both markers together take exactly eight bytes, for example "::3" NUL "::4" NUL for version
    // 3 and sandbox 3. Testing the end first keeps the reads below in the area.
    if (position + 8 > kLocalConnectionRegistryEnd) return false;
    const uint8_t* m = segment + position;
    return m[0] == ':' && m[1] == ':' && m[2] != 0 && m[3] == 0 && m[4] == ':' && m[5] == ':' && m[6] != 0 &&
           m[7] == 0;
}

// Looser than registryHasMarkers: two colons are enough, so removal also takes markers whose text
// is longer or shorter than one character.
bool registryIsMarker(const uint8_t* segment, size_t position) {
    return position + 2 <= kLocalConnectionRegistryEnd && segment[position] == ':' &&
           segment[position + 1] == ':';
}

// The searcher cannot see an entry stored by an incompatible sandbox.
bool registrySandboxesExclude(int32_t searcher, int32_t stored) {
    // Only the pairs 1 with 0 and 1 with 2 exclude each other, in both directions; a searcher or
    // stored value outside 0 to 2 excludes nothing.
    if (searcher == 1) return stored == 0 || stored == 2;
    if (searcher == 0 || searcher == 2) return stored == 1;
    return false;
}

bool registryStartsWith(const char* text, size_t length, const std::string& prefix) {
    if (prefix.size() > length) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (registryLower(text[i]) != registryLower(prefix[i])) return false;
    return true;
}

bool registryEndsWith(const char* text, size_t length, const std::string& suffix) {
    // Without this test the start of the tail would lie before `text`.
    if (suffix.size() > length) return false;
    return registryStartsWith(text + length - suffix.size(), suffix.size(), suffix);
}

}  // namespace

// One zero byte empties the registry, because a walk stops at the first empty string; the bytes
// behind it and the message area keep their contents.
void LocalConnectionStore::initialiseSegment(uint8_t* memory) {
    const uint32_t one = 1, zero = 0;
    std::memcpy(memory + kLocalConnectionValidityOffset, &one, 4);
    std::memcpy(memory + kLocalConnectionSecondWordOffset, &one, 4);
    std::memcpy(memory + kLocalConnectionTimeStampOffset, &zero, 4);
    std::memcpy(memory + kLocalConnectionSizeOffset, &zero, 4);
    memory[kLocalConnectionRegistryOffset] = 0;
}

bool LocalConnectionStore::isValidSegment(const uint8_t* memory) {
    uint32_t validity;
    std::memcpy(&validity, memory + kLocalConnectionValidityOffset, 4);
    return validity == 1;
}

// The caller holds the lock and has a segment. Copying the bytes avoids any alignment demand on
// the address.
uint32_t LocalConnectionStore::word(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, segment + offset, 4);
    return value;
}

void LocalConnectionStore::setWord(size_t offset, uint32_t value) {
    std::memcpy(segment + offset, &value, 4);
}

// Walks the registry string by string; a candidate followed by markers is skipped when
// its stored sandbox is hidden from the searcher.
LocalConnectionStore::Found LocalConnectionStore::findListener(const std::string& name,
                                                               int32_t searcherSandboxType) const {
    size_t position = kLocalConnectionRegistryOffset;
    for (;;) {
        const size_t length = registryStringLength(segment, position);
        // No terminator inside the area: addListener must not append here, and `terminated` false
        // tells it so.
        if (length == std::string::npos) return {position, false, false};
        // Tested before the name comparison, so an empty name never matches. The position is the
        // terminator's, where addListener writes the next entry.
        if (length == 0) return {position, false, true};
        const char* text = reinterpret_cast<const char*>(segment + position);
        if (registryNameEquals(text, length, name)) {
            // From here byte 2 is the version and byte 6 the sandbox as a character: '2' gives 1,
            // which a searcher of type 0 or 2 does not see. The walk then goes on, so a later
            // entry of the same name can still match.
            const size_t after = position + length + 1;
            if (!registryHasMarkers(segment, after) ||
                !registrySandboxesExclude(searcherSandboxType, int32_t(segment[after + 6]) - '1'))
                return {position, true, true};
        }
        position += length + 1;
    }
}

uint32_t LocalConnectionStore::getListenerVersion(const std::string& name, int32_t sandboxType) {
    LocalConnectionLock lock(*this);
    if (!lock.held()) return 0;
    const Found found = findListener(name, sandboxType);
    if (!found.matched) return 0;
    const size_t after = found.position + name.size() + 1;
    if (!registryHasMarkers(segment, after)) return 1;
    // The digit '0' also ends up as 0, which callers read as no listener.
    const uint8_t digit = segment[after + 2];
    // A marker without a digit names no version this system can speak.
    return digit >= '0' && digit <= '9' ? uint32_t(digit - '0') : 0;
}

std::vector<std::string> LocalConnectionStore::listListeners(const std::string& prefix,
                                                             const std::string& suffix) {
    std::vector<std::string> names;
    LocalConnectionLock lock(*this);
    if (!lock.held()) return names;
    for (size_t position = kLocalConnectionRegistryOffset;;) {
        const size_t length = registryStringLength(segment, position);
        if (length == std::string::npos || length == 0) break;
        const char* text = reinterpret_cast<const char*>(segment + position);
        // Leaves out the marker strings, and any name with a colon as its first or second
        // character. The length test comes before `text[1]`; the first character exists because
        // the string is not empty.
        if (text[0] != ':' && !(length > 1 && text[1] == ':') && registryStartsWith(text, length, prefix) &&
            registryEndsWith(text, length, suffix))
            names.emplace_back(text, length);
        position += length + 1;
    }
    return names;
}

// The entry (its name and up to two marker strings after it) goes; the rest of the
// registry, terminator included, moves down over it.
bool LocalConnectionStore::removeListener(const std::string& name, int32_t sandboxType) {
    LocalConnectionLock lock(*this);
    if (!lock.held()) return false;
    const Found found = findListener(name, sandboxType);
    if (!found.matched) return false;
    // For the name "ab" with both markers the entry is 3 + 4 + 4 = 11 bytes. Each marker is
    // measured by its own NUL, and an entry without markers ends right after its name.
    size_t entryEnd = found.position + name.size() + 1;
    for (int marker = 0; marker < 2 && registryIsMarker(segment, entryEnd); ++marker) {
        const size_t length = registryStringLength(segment, entryEnd);
        if (length == std::string::npos) break;
        entryEnd += length + 1;
    }
    size_t registryEnd = entryEnd;
    for (;;) {
        const size_t length = registryStringLength(segment, registryEnd);
        // Without a terminator the whole rest of the area is moved.
        if (length == std::string::npos) {
            registryEnd = kLocalConnectionRegistryEnd;
            break;
        }
        registryEnd += length + 1;
        if (length == 0) break;
    }
    // Source and destination overlap, which memmove allows and memcpy does not.
    std::memmove(segment + found.position, segment + entryEnd, registryEnd - entryEnd);
    return true;
}

bool LocalConnectionStore::addListener(const std::string& name, int32_t searcherSandboxType,
                                       int32_t storedSandboxType, char version) {
    LocalConnectionLock lock(*this);
    // An empty name would read as the registry's end, and a NUL inside a name would split it into
    // two strings.
    if (!lock.held() || name.empty() || name.find('\0') != std::string::npos) return false;
    const Found found = findListener(name, searcherSandboxType);
    if (found.matched || !found.terminated) return false;
    // Name, its NUL, two four-byte markers and the new terminator: "ab" needs 12 bytes. The old
    // terminator's byte is reused as the entry's first.
    const size_t entrySize = name.size() + 1 + 4 + 4 + 1;
    if (found.position + entrySize > kLocalConnectionRegistryEnd) return false;
    uint8_t* at = segment + found.position;
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    // The first zero ends the name, the last two end the sandbox marker and the registry. Sandbox
    // type 3 is stored as '4'.
    const uint8_t markers[] = {0, ':', ':', uint8_t(version), 0, ':', ':', uint8_t('1' + storedSandboxType),
                               0, 0};
    std::memcpy(at, markers, sizeof markers);
    return true;
}

// The first value of the message is the target's name, as a string or a long string.
bool LocalConnectionStore::readTargetUnlocked(std::string& target, size_t bufferSize) const {
    // The size word is capped at the slot; a free slot gives 0 and fails both tests below.
    const size_t available =
        std::min<size_t>(word(kLocalConnectionSizeOffset), kLocalConnectionMessageCapacity);
    const uint8_t* bytes = segment + kLocalConnectionMessageOffset;
    size_t header, length;
    // The marker byte chooses a two-byte or a four-byte big-endian length: 02 00 05 announces five
    // bytes and needs eight available.
    if (available >= 3 && bytes[0] == 0x02) {
        header = 3;
        length = size_t(bytes[1]) << 8 | bytes[2];
    } else if (available >= 5 && bytes[0] == 0x0C) {
        header = 5;
        length = size_t(bytes[1]) << 24 | size_t(bytes[2]) << 16 | size_t(bytes[3]) << 8 | bytes[4];
    } else {
        return false;
    }
    // `available` is at least `header`, so the subtraction cannot wrap. The second test leaves
    // room for a NUL in the caller's buffer size.
    if (length > available - header || length + 1 > bufferSize) return false;
    target.assign(reinterpret_cast<const char*>(bytes + header), length);
    return true;
}

bool LocalConnectionStore::readMessageTarget(std::string& target, size_t bufferSize) {
    LocalConnectionLock lock(*this);
    return lock.held() && readTargetUnlocked(target, bufferSize);
}

// A message nobody can receive never stays in the slot: an unreadable target or one
// nobody registered for the sender's sandbox fails and is cleared.
LocalConnectionPost LocalConnectionStore::postMessage(const uint8_t* data, size_t size,
                                                      int32_t senderSwfVersion, uint32_t expectedVersion,
                                                      int32_t sandboxType) {
    LocalConnectionLock lock(*this);
    // A missing lock gives the same answer as an occupied slot.
    if (!lock.held() || word(kLocalConnectionSizeOffset) != 0) return LocalConnectionPost::kBusy;
    if (size == 0 || size > kLocalConnectionMessageCapacity) return LocalConnectionPost::kFailed;
    // The message goes into the slot before its target is checked, because readTargetUnlocked
    // parses it there. The lock hides this state from other players until the outcome is settled.
    setWord(kLocalConnectionTimeStampOffset, lockTime());
    setWord(kLocalConnectionSizeOffset, uint32_t(size));
    std::memcpy(segment + kLocalConnectionMessageOffset, data, size);
    std::string target;
    if (!readTargetUnlocked(target, kLocalConnectionTargetBufferSize)) {
        clearMessage();
        return LocalConnectionPost::kFailed;
    }
    const uint32_t version = getListenerVersion(target, sandboxType);
    if (version == 0) {
        clearMessage();
        return LocalConnectionPost::kFailed;
    }
    // Senders below version 9 are not held to the protocol version: any listener found will do.
    if (senderSwfVersion < 9 || version == expectedVersion) return LocalConnectionPost::kPosted;
    // On a mismatch, say version 3 found and 2 expected, senders from 11 on also free the slot;
    // for 9 and 10 the message stays pending though the answer is kFailed.
    if (senderSwfVersion >= 11) clearMessage();
    return LocalConnectionPost::kFailed;
}

void LocalConnectionStore::clearMessage() {
    LocalConnectionLock lock(*this);
    if (!lock.held()) return;
    setWord(kLocalConnectionTimeStampOffset, 0);
    setWord(kLocalConnectionSizeOffset, 0);
}

void LocalConnectionStore::removeAllOfName(const std::string& name) {
    // Type 3 is excluded by no stored sandbox, so each round removes the first entry of the name
    // until none is left.
    while (removeListener(name, 3)) {
    }
}

// A message older than the timeout is orphaned: its target's entries go, whatever their
// sandbox, and the slot is freed.
bool LocalConnectionStore::expireMessage() {
    LocalConnectionLock lock(*this);
    if (!lock.held() || word(kLocalConnectionSizeOffset) == 0) return false;
    // Unsigned subtraction survives the tick counter's wrap: a stamp of 0xFFFFFFF0 and a time of
    // 0x10 give 32. A stamp ahead of the clock gives a negative age and does not expire.
    const int32_t age = int32_t(lockTime() - word(kLocalConnectionTimeStampOffset));
    if (age <= int32_t(messageTimeout())) return false;
    std::string target;
    if (readTargetUnlocked(target, kLocalConnectionTargetBufferSize)) removeAllOfName(target);
    clearMessage();
    return true;
}

bool LocalConnectionStore::peekMessage(const uint8_t*& address, size_t& size) {
    address = nullptr;
    size = 0;
    LocalConnectionLock lock(*this);
    if (!lock.held()) return false;
    const uint32_t pending = word(kLocalConnectionSizeOffset);
    if (pending == 0) return false;
    // The address points into the segment and this function's lock ends on return, so the caller
    // needs its own outer lock for as long as it reads.
    address = segment + kLocalConnectionMessageOffset;
    // The raw size word, not capped: the caller must compare it with the slot's capacity before
    // reading that many bytes.
    size = pending;
    return true;
}

}  // namespace net
