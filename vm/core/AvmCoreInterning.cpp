// The core's intern tables of strings and namespaces, the operations that intern from
// every kind of source, and the API-version rules of namespaces.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Conv.h"

namespace Quenvar {

namespace {

constexpr uintptr_t kEmptyEntry = 0;
constexpr uintptr_t kDeletedEntry = 1;
constexpr int32_t kFirstProbeStep = 7;
// A table of this many words or more is too large to allocate.
constexpr int64_t kTableSizeLimit = int64_t(1) << 29;
// The string table's size at start, and the least a purge shrinks it to.
constexpr int32_t kSmallestStringTable = 1024;
// A purge that rebuilds the string table leaves room for what it held and this share
// of that again.
constexpr uint32_t kPurgeRoomShare = 8;
// Texts up to this many bytes of UTF-16 are decoded on the native stack.
constexpr int32_t kStackDecodeBytes = 4000;
// Entries a purge or a rebuild looks at before it touches their strings.
constexpr uint32_t kTableBatch = 64;

constexpr uint32_t kSeriesCount = 2;

// Row i: the rank of API version i in series 0 and in series 1.
constexpr auto makeApiVersionTable() {
    struct Table {
        uint32_t rows[AvmCore::kApiVersionCount][kSeriesCount];
    } table{};
    constexpr uint32_t last = AvmCore::kLatestApiVersion;
    constexpr uint32_t firstRows[10][2] = {{0, 0}, {1, last}, {3, 2}, {3, last}, {4, last},
                                           {6, 5}, {6, last}, {8, 7}, {8, last}, {9, last}};
    for (uint32_t i = 0; i < 10; ++i) {
        table.rows[i][0] = firstRows[i][0];
        table.rows[i][1] = firstRows[i][1];
    }
    for (uint32_t i = 10; i < last; ++i) {
        table.rows[i][0] = i % 2 == 0 ? i + 1 : i;
        table.rows[i][1] = i % 2 == 0 ? i : last;
    }
    table.rows[last][0] = table.rows[last][1] = last;
    return table;
}
constexpr auto kApiVersionRows = makeApiVersionTable();

// Whether a string table of `size` entries holding `entries` strings and deleted
// markers is rebuilt before the next string goes in: it would pass 80 percent.
bool stringTableFull(uint64_t entries, int32_t size) {
    return entries * 5 + 5 > uint64_t(size) * 4;
}

// The smallest string table, no larger than `size` entries, that takes `held` strings
// and one more without being full.
int32_t stringTableSizeFor(uint32_t held, int32_t size) {
    int32_t fitting = kSmallestStringTable;
    while (fitting < size && stringTableFull(held, fitting)) fitting *= 2;
    return fitting;
}

// A zeroed table; with `mayFail`, null when no memory can be had.
uintptr_t* allocTable(int64_t size, bool mayFail = false) {
    if (size >= kTableSizeLimit) Zunder::GCHeap::signalObjectTooLarge();
    return static_cast<uintptr_t*>(
        Zunder::systemAlloc(size_t(size) * sizeof(uintptr_t),
                            Zunder::kSystemAllocZero | (mayFail ? Zunder::kSystemAllocMayFail : 0)));
}

// A string entry keeps 16 bits of its string's hash above the 48 bits of the address,
// so a probe passes strings of another hash without reading them.
constexpr uint32_t kHashTagShift = 48;
constexpr uintptr_t kAddressBits = (uintptr_t(1) << kHashTagShift) - 1;
static_assert(sizeof(uintptr_t) == 8, "string entries keep a hash tag above a 48-bit address");

uintptr_t hashTag(int32_t hash) {
    return uintptr_t(uint16_t(uint32_t(hash) ^ (uint32_t(hash) >> 16)));
}

uintptr_t stringEntry(String* string, int32_t hash) {
    const auto address = reinterpret_cast<uintptr_t>(string);
    assert(!(address & ~kAddressBits) && "string addresses fit in 48 bits");
    return address | (hashTag(hash) << kHashTagShift);
}

String* entryString(uintptr_t entry) {
    return reinterpret_cast<String*>(entry & kAddressBits);
}
Namespace* entryNamespace(uintptr_t entry) {
    return reinterpret_cast<Namespace*>(entry);
}

bool isBlack(const void* object) {
    return Zunder::isBlack(Zunder::GC::stateOf(object));
}

// The decimal text of `value` (with its sign) at the end of `buffer`; answers its start.
char* decimalText(int64_t value, char (&buffer)[24], int32_t& length) {
    char* end = buffer + sizeof buffer;
    char* first = end;
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--first = '-';
    length = int32_t(end - first);
    return first;
}

// The string table as one lookup left it, with the slot an insertion takes. Making
// the new string may collect, which turns entries into deleted markers and may
// rebuild the table; any change to the table moves one of these, and then the slot
// is looked for again.
struct StringTableWalk {
    uint32_t slot;
    int32_t hash;
    const uintptr_t* strings;
    int32_t size;
    uint32_t count;
    uint32_t deletedCount;

    StringTableWalk(const AvmCore& core, uint32_t slot, int32_t hash)
        : slot(slot),
          hash(hash),
          strings(core.strings),
          size(core.stringTableSize),
          count(core.stringCount),
          deletedCount(core.deletedStringCount) {}
    bool stillHolds(const AvmCore& core) const {
        return strings == core.strings && size == core.stringTableSize && count == core.stringCount &&
               deletedCount == core.deletedStringCount;
    }
};

void placeString(AvmCore& core, String* string, int32_t hash, uint32_t slot) {
    if (core.strings[slot] == kDeletedEntry) --core.deletedStringCount;
    string->incrementRef();
    string->setInterned();
    core.strings[slot] = stringEntry(string, hash);
    core.stringHashes[slot] = uint32_t(hash);
    ++core.stringCount;
}

// Adds a new string where the lookup that missed it would put it, when the table is
// still as that lookup left it; else as `addString` does.
template <class AddString>
String* addStringAfterWalk(AvmCore& core, String* string, const StringTableWalk& walk,
                           AddString&& addString) {
    if (string->isInterned() || !walk.stillHolds(core)) return addString(string);
    placeString(core, string, walk.hash, walk.slot);
    return string;
}

// Each unmarked string becomes a deleted marker and its reference is released. The
// sweep destroys it, so it does not enter the zero-count table on the way.
void dropUnmarkedStrings(AvmCore& core, const uint32_t* slots, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        String* string = entryString(core.strings[slots[k]]);
        core.strings[slots[k]] = kDeletedEntry;
        --core.stringCount;
        ++core.deletedStringCount;
        string->decrementRefOfUnmarked();
    }
}

// The table is walked in batches: a batch's strings are picked out, then the unmarked
// ones among them, whose headers are fetched; they are dropped once the next batch has
// been picked over, so those fetches have had time to arrive. Picking does not branch
// on what it reads, which follows no pattern a predictor could learn, so the loads of
// mark states scattered over the heap overlap instead of following one another.
void purgeUnmarkedStrings(AvmCore& core) {
    const uintptr_t* strings = core.strings;
    uint32_t picked[kTableBatch];
    uint32_t unmarked[2][kTableBatch];
    uint32_t pending = 0;
    for (int32_t start = 0, batch = 0; start < core.stringTableSize; start += kTableBatch, batch ^= 1) {
        const int32_t end = std::min(start + int32_t(kTableBatch), core.stringTableSize);
        uint32_t stringsFound = 0;
        for (int32_t i = start; i < end; ++i) {
            picked[stringsFound] = uint32_t(i);
            stringsFound += uint32_t(strings[i] > kDeletedEntry);
        }
        uint32_t found = 0;
        for (uint32_t k = 0; k < stringsFound; ++k) {
            String* string = entryString(strings[picked[k]]);
            unmarked[batch][found] = picked[k];
            found += uint32_t(!isBlack(string));
            __builtin_prefetch(string, 1);
        }
        dropUnmarkedStrings(core, unmarked[batch ^ 1], pending);
        pending = found;
    }
    const int32_t batches = (core.stringTableSize + int32_t(kTableBatch) - 1) / int32_t(kTableBatch);
    dropUnmarkedStrings(core, unmarked[(batches - 1) & 1], pending);
}

// The hashes beside a string table of `size` entries; with `mayFail`, null when no
// memory can be had.
uint32_t* allocHashes(int64_t size, bool mayFail = false) {
    return static_cast<uint32_t*>(
        Zunder::systemAlloc(size_t(size) * sizeof(uint32_t), mayFail ? Zunder::kSystemAllocMayFail : 0));
}

// Places every string entry of `from` (`fromSize` entries, their hashes beside them in
// `fromHashes`) at the first empty entry of its path in `to`, an empty table of `toSize`
// entries, in their order, with its hash; the entries' references move with them. A
// batch's new slots are fetched before they are read, so the misses of a large table
// overlap.
void placeStrings(const uintptr_t* from, const uint32_t* fromHashes, int32_t fromSize, uintptr_t* to,
                  uint32_t* toHashes, int32_t toSize) {
    const uint32_t mask = uint32_t(toSize) - 1;
    uintptr_t batch[kTableBatch];
    uint32_t hashes[kTableBatch];
    uint32_t slots[kTableBatch];
    for (int32_t i = 0; i < fromSize;) {
        uint32_t count = 0;
        for (; i < fromSize && count < kTableBatch; ++i) {
            if (from[i] <= kDeletedEntry) continue;
            batch[count] = from[i];
            hashes[count] = fromHashes[i];
            slots[count] = AvmCore::stringHomeSlot(int32_t(fromHashes[i]), toSize);
            __builtin_prefetch(to + slots[count], 1);
            ++count;
        }
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t index = slots[k];
            for (uint32_t step = kFirstProbeStep; to[index] != kEmptyEntry; ++step)
                index = (index + step) & mask;
            to[index] = batch[k];
            toHashes[index] = hashes[k];
        }
    }
}

}  // namespace

const uint32_t AvmCore::apiVersionTable[kApiVersionCount][2] = {
#define ROW(i) \
    { kApiVersionRows.rows[i][0], kApiVersionRows.rows[i][1] }
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19),
    ROW(20), ROW(21), ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29),
    ROW(30), ROW(31), ROW(32), ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39),
    ROW(40), ROW(41), ROW(42), ROW(43), ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49),
    ROW(50), ROW(51), ROW(52), ROW(53), ROW(54), ROW(55), ROW(56), ROW(57), ROW(58), ROW(59),
    ROW(60), ROW(61), ROW(62), ROW(63), ROW(64), ROW(65), ROW(66), ROW(67), ROW(68),
#undef ROW
};

// ---------------------------------------------------------------------------------
// Tables

void AvmCore::initInternTables() {
    strings = allocTable(stringTableSize);
    stringHashes = allocHashes(stringTableSize);
    namespaces = allocTable(namespaceTableSize);
}

// Gives back the references the tables hold and frees the tables.
void AvmCore::destroyInternTables() {
    if (strings) {
        for (int32_t i = 0; i < stringTableSize; ++i)
            if (strings[i] > kDeletedEntry) entryString(strings[i])->decrementRef();
        Zunder::systemFree(strings);
        Zunder::systemFree(stringHashes);
        strings = nullptr;
        stringHashes = nullptr;
    }
    stringCount = deletedStringCount = 0;
    if (namespaces) {
        for (int32_t i = 0; i < namespaceTableSize; ++i)
            if (namespaces[i]) entryNamespace(namespaces[i])->decrementRef();
        Zunder::systemFree(namespaces);
        namespaces = nullptr;
    }
    namespaceCount = 0;
    namespaceTableSize = 0;
}

// The slot of the string `matches` accepts, else the slot an insertion takes: the first
// deleted marker on the probe path, or the empty entry that ended it.
//
// Position k of the path is (home + 7 + 8 + ... (k steps)) & mask with a mask of all ones
// below a power of two, so masking only the running sum gives the same positions and the
// sum does not wait for the mask. The search looks only for the empty entry or the equal
// string; a path that ends at an empty entry is walked again from its start up to there
// for its first deleted marker, which in a table that has markers lies near the start,
// and whose lines the search has just fetched.
template <class Matches>
uint32_t AvmCore::findStringSlot(int32_t hash, Matches&& matches) {
    if (stringTableFull(stringCount + uint64_t(deletedStringCount), stringTableSize))
        rebuildStringTable(uint64_t(stringCount) * 2 > uint64_t(stringTableSize) ? stringTableSize * 2
                                                                                 : stringTableSize);
    const uint32_t mask = uint32_t(stringTableSize) - 1;
    const uintptr_t tag = hashTag(hash);
    const uint32_t home = stringHomeSlot(hash, stringTableSize);
    uint32_t offset = home;
    uint32_t end;
    for (uint32_t step = kFirstProbeStep;; ++step) {
        const uint32_t index = offset & mask;
        const uintptr_t entry = strings[index];
        if (entry == kEmptyEntry) {
            end = index;
            break;
        }
        // A deleted marker has tag 0: it passes here only with strings of that tag.
        if ((entry >> kHashTagShift) == tag) {
            if (entry > kDeletedEntry && matches(entryString(entry))) return index;
        }
        offset += step;
    }
    if (deletedStringCount == 0) return end;
    offset = home;
    for (uint32_t step = kFirstProbeStep;; ++step) {
        const uint32_t index = offset & mask;
        if (index == end || strings[index] == kDeletedEntry) return index;
        offset += step;
    }
}

// Places every live string again in a table of `newSize` entries, dropping the deleted
// markers; the strings keep their order. At the same size the table is reused: its
// strings are set aside and it is cleared, so that no new pages are faulted in (a large
// table is rebuilt so after every purge that leaves many markers). With `mayFail` (in a
// purge, where asking the heap to free memory would collect again) a rebuild that gets
// no memory leaves the table as it is and answers false.
bool AvmCore::rebuildStringTable(int32_t newSize, bool mayFail) {
    if (newSize == stringTableSize) {
        const size_t asideCount = size_t(stringCount) + 1;
        auto* aside = static_cast<uintptr_t*>(Zunder::systemAlloc(
            (sizeof(uintptr_t) + sizeof(uint32_t)) * asideCount, mayFail ? Zunder::kSystemAllocMayFail : 0));
        if (!aside) return false;
        auto* asideHashes = reinterpret_cast<uint32_t*>(aside + asideCount);
        int32_t setAside = 0;
        for (int32_t i = 0; i < stringTableSize; ++i) {
            if (strings[i] <= kDeletedEntry) continue;
            aside[setAside] = strings[i];
            asideHashes[setAside++] = stringHashes[i];
        }
        std::memset(strings, 0, sizeof(uintptr_t) * size_t(stringTableSize));
        placeStrings(aside, asideHashes, setAside, strings, stringHashes, stringTableSize);
        Zunder::systemFree(aside);
    } else {
        uintptr_t* fresh = allocTable(newSize, mayFail);
        if (!fresh) return false;
        uint32_t* freshHashes = allocHashes(newSize, mayFail);
        if (!freshHashes) {
            Zunder::systemFree(fresh);
            return false;
        }
        placeStrings(strings, stringHashes, stringTableSize, fresh, freshHashes, newSize);
        Zunder::systemFree(strings);
        Zunder::systemFree(stringHashes);
        strings = fresh;
        stringHashes = freshHashes;
        stringTableSize = newSize;
    }
    deletedStringCount = 0;
    return true;
}

// Adds a string known to be absent from the table.
String* AvmCore::addString(String* string) {
    // A creator may hand back one of the core's own strings, which is in the table.
    if (string->isInterned()) return string;
    const int32_t hash = string->hashCode();
    placeString(*this, string, hash, findStringSlot(hash, [](String*) { return false; }));
    return string;
}

// Before a sweep, every interned string and namespace the mark did not reach leaves its
// table, so the tables never keep garbage alive. A string's place becomes a deleted
// marker, and too many markers (more than a quarter of the table, and no fewer than the
// live strings) rebuild the table at the size that what it held before needs, and an
// eighth more (the strings that die before the next sweep are about as many as those
// that died before this one, as far as the table can tell; a table that just held them
// would pass four fifths with a few more, double, and shrink again at the next purge);
// the namespace table, which has no markers, is rebuilt.
void AvmCore::presweep() {
    if (sampler) sampler->presweep();
    regexpCache.purge();
    if (strings) {
        const uint32_t held = stringCount;
        purgeUnmarkedStrings(*this);
        // The rebuild places every live string again: it is worth that when it drops at
        // least as many markers as it places strings.
        if (tooManyDeletedStrings() && deletedStringCount >= stringCount)
            rebuildStringTable(stringTableSizeFor(held + held / kPurgeRoomShare, stringTableSize), true);
    }
    if (namespaces) {
        bool removed = false;
        for (int32_t i = 0; i < namespaceTableSize; ++i) {
            const uintptr_t entry = namespaces[i];
            if (!entry || isBlack(entryNamespace(entry))) continue;
            namespaces[i] = kEmptyEntry;
            --namespaceCount;
            removed = true;
            entryNamespace(entry)->decrementRefOfUnmarked();
        }
        // Removal breaks probe paths, so the survivors are placed again.
        if (removed) rebuildNamespaceTable(namespaceTableSize);
    }
}

// ---------------------------------------------------------------------------------
// Interning strings

// The table's equal string, or this one, which joins the table.
String* AvmCore::internString(String* string) {
    if (!string || string->isInterned()) return string;
    const int32_t hash = string->hashCode();
    const uint32_t slot = findStringSlot(hash, [&](String* entry) { return entry->equals(string); });
    if (strings[slot] > kDeletedEntry) return entryString(strings[slot]);
    const StringTableWalk walk(*this, slot, hash);
    // An interned string lives long; a short one must not keep a long master alive.
    string->detachFromMaster();
    return addStringAfterWalk(*this, string, walk, [this](String* added) { return addString(added); });
}

// Looks the bytes up without making a string; only a new entry is made. A negative
// length means up to the terminating zero.
String* AvmCore::internStringLatin1(const char* bytes, int32_t length) {
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = String::cStringLength(bytes);
    const int32_t hash = String::hashLatin1(bytes, length);
    const uint32_t slot =
        findStringSlot(hash, [&](String* entry) { return entry->equalsLatin1(bytes ? bytes : "", length); });
    if (strings[slot] > kDeletedEntry) return entryString(strings[slot]);
    const StringTableWalk walk(*this, slot, hash);
    return addStringAfterWalk(*this, String::createLatin1(this, bytes, length, String::k8Bit, false), walk,
                              [this](String* added) { return addString(added); });
}

// As internStringLatin1, for text that outlives the core: a new entry borrows it.
String* AvmCore::internConstantStringLatin1(const char* text) {
    const int32_t length = String::cStringLength(text);
    const int32_t hash = String::hashLatin1(text, length);
    const uint32_t slot =
        findStringSlot(hash, [&](String* entry) { return entry->equalsLatin1(text, length); });
    if (strings[slot] > kDeletedEntry) return entryString(strings[slot]);
    const StringTableWalk walk(*this, slot, hash);
    return addStringAfterWalk(*this, String::createLatin1(this, text, length, String::k8Bit, true), walk,
                              [this](String* added) { return addString(added); });
}

String* AvmCore::internStringUTF8(const uint8_t* bytes, int32_t length, bool constant, bool strict) {
    String* decoded = String::createUTF8(this, bytes, length, String::kNarrowest, constant, strict);
    return decoded ? internString(decoded) : nullptr;
}

String* AvmCore::internStringUTF16(const char16_t* units, int32_t length) {
    if (!units)
        length = 0;
    else if (length < 0)
        length = String::utf16Length(units);
    const int32_t hash = String::hashUTF16(units, length);
    const uint32_t slot = findStringSlot(hash, [&](String* entry) {
        return entry->length() == length && (length == 0 || entry->equalsUTF16(units, length));
    });
    if (strings[slot] > kDeletedEntry) return entryString(strings[slot]);
    const StringTableWalk walk(*this, slot, hash);
    return addStringAfterWalk(*this,
                              String::createUTF16(this, units, length, String::kNarrowest, false, false),
                              walk, [this](String* added) { return addString(added); });
}

// Looks the units up in place; a new entry is the substring, detached from its master.
String* AvmCore::internSubstring(String* string, int32_t start, int32_t end) {
    if (!string) return nullptr;
    start = std::clamp(start, 0, string->length());
    end = std::clamp(end, 0, string->length());
    if (start == 0 && end == string->length()) return internString(string);
    if (end <= start) return internString(emptyString);
    const int32_t count = end - start;
    uint32_t slot;
    int32_t hash;
    if (string->is8Bit()) {
        const char* units = reinterpret_cast<const char*>(string->chars8()) + start;
        hash = String::hashLatin1(units, count);
        slot = findStringSlot(hash, [&](String* entry) { return entry->equalsLatin1(units, count); });
    } else {
        const char16_t* units = string->chars16() + start;
        hash = String::hashUTF16(units, count);
        slot = findStringSlot(hash, [&](String* entry) { return entry->equalsUTF16(units, count); });
    }
    if (strings[slot] > kDeletedEntry) return entryString(strings[slot]);
    const StringTableWalk walk(*this, slot, hash);
    String* part = string->substring(start, end);
    if (part->isInterned()) return part;
    part->detachFromMaster();
    return addStringAfterWalk(*this, part, walk, [this](String* added) { return addString(added); });
}

String* AvmCore::internInt(int32_t value) {
    char buffer[24];
    int32_t length = 0;
    const char* text = decimalText(value, buffer, length);
    return internStringLatin1(text, length);
}

// Values from 2^31 up take the double path, whose text is the same decimal.
String* AvmCore::internUint32(uint32_t value) {
    if (value < 0x80000000u) return internInt(int32_t(value));
    return internDouble(double(value));
}

String* AvmCore::internDouble(double value) {
    NumberChars chars;
    MathUtils::formatDouble(value, MathUtils::DTOSTR_NORMAL, 15, false, chars);
    return internStringLatin1(chars.data(), chars.length());
}

// The interned string form of a value, the key form of property names.
String* AvmCore::internAtom(Atom atom) {
    if (isNullAtom(atom)) return nullString;
    switch (atomKind(atom)) {
        case kAtomTagObject:
            return internString(objectModel->objectToString(atomObject(atom)));
        case kAtomTagString:
            return internString(atomString(atom));
        case kAtomTagNamespace:
            return atomNamespace(atom)->getURI();
        case kAtomTagUndefined:
            return undefinedString;
        case kAtomTagBoolean:
            return booleanStrings[atomBoolean(atom) ? 1 : 0];
        case kAtomTagInteger: {
            const int64_t value = atomInteger(atom);
            if (value >= INT32_MIN && value <= INT32_MAX) return internInt(int32_t(value));
            return internDouble(double(value));
        }
        default:
            return internDouble(atomDouble(atom));
    }
}

String* AvmCore::internStringAtom(Atom atom) {
    return internString(atomString(atom));
}

// Whether the decimal text of `value` is interned, without interning it.
bool AvmCore::findInternedUint32(uint32_t value, String*& string) {
    uint32_t slot;
    if (value < 0x80000000u) {
        char buffer[24];
        int32_t length = 0;
        const char* text = decimalText(value, buffer, length);
        slot = findStringSlot(String::hashUInt(value),
                              [&](String* entry) { return entry->equalsLatin1(text, length); });
    } else {
        NumberChars chars;
        MathUtils::formatDouble(double(value), MathUtils::DTOSTR_NORMAL, 15, false, chars);
        slot = findStringSlot(String::hashLatin1(chars.data(), chars.length()), [&](String* entry) {
            return entry->equalsLatin1(chars.data(), chars.length());
        });
    }
    if (strings[slot] <= kDeletedEntry) return false;
    string = entryString(strings[slot]);
    return true;
}

// The interned string with these UTF-8 bytes' text, or null; the bytes are decoded on
// the stack when small, on the scratch stack otherwise.
String* AvmCore::findInternedStringUTF8(const uint8_t* bytes, int32_t length) {
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = String::cStringLength(reinterpret_cast<const char*>(bytes));
    const int32_t units = length ? Utf8Conv::toUtf16(bytes, length, nullptr, 0, false) : 0;
    char16_t onStack[kStackDecodeBytes / sizeof(char16_t)];
    char16_t* decoded = onStack;
    Zunder::GC::ScratchMarker marker;
    if (int64_t(units) * int64_t(sizeof(char16_t)) > kStackDecodeBytes)
        decoded = static_cast<char16_t*>(gc->pushScratch(size_t(units) * sizeof(char16_t), marker));
    if (units) Utf8Conv::toUtf16(bytes, length, decoded, units, false);
    const uint32_t slot = findStringSlot(String::hashUTF16(decoded, units), [&](String* entry) {
        return entry->length() == units && (units == 0 || entry->equalsUTF16(decoded, units));
    });
    return strings[slot] > kDeletedEntry ? entryString(strings[slot]) : nullptr;
}

// ---------------------------------------------------------------------------------
// New strings

String* AvmCore::newConstantStringLatin1(const char* text) {
    return String::createLatin1(this, text, -1, String::k8Bit, true);
}

String* AvmCore::newStringLatin1(const char* bytes, int32_t length) {
    return String::createLatin1(this, bytes, length, String::k8Bit, false);
}

String* AvmCore::newStringUTF8(const uint8_t* bytes, int32_t length, bool strict) {
    return String::createUTF8(this, bytes, length, String::kNarrowest, false, strict);
}

String* AvmCore::newStringUTF8FromCString(const char* text) {
    if (!text) return emptyString;
    return newStringUTF8(reinterpret_cast<const uint8_t*>(text), -1, false);
}

String* AvmCore::newStringUTF16(const char16_t* units, int32_t length) {
    return String::createUTF16(this, units, length, String::kNarrowest, false, false);
}

// A string from units of the other byte order when `bigEndian` says so.
String* AvmCore::newStringUTF16Swapped(const char16_t* units, int32_t length, bool bigEndian) {
    if (!bigEndian || !units) return newStringUTF16(units, length);
    if (length < 0) length = String::utf16Length(units);
    if (length == 0) return emptyString;
    Zunder::GC::ScratchMarker marker;
    auto* swapped = static_cast<char16_t*>(gc->pushScratch(size_t(length) * sizeof(char16_t), marker));
    for (int32_t i = 0; i < length; ++i) swapped[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    return newStringUTF16(swapped, length);
}

String* AvmCore::concatStrings(String* left, String* right) {
    return String::concatStrings(left ? left : nullString, right ? right : nullString);
}

String* AvmCore::intToString(int32_t value) {
    char buffer[24];
    int32_t length = 0;
    const char* text = decimalText(value, buffer, length);
    return newStringLatin1(text, length);
}

String* AvmCore::uintToString(uint32_t value) {
    char buffer[24];
    int32_t length = 0;
    const char* text = decimalText(value, buffer, length);
    return newStringLatin1(text, length);
}

// ---------------------------------------------------------------------------------
// Namespaces

// Namespaces are equal when their URI, kind and API version rank are; the prefix does
// not count.
uint32_t AvmCore::findNamespaceSlot(uintptr_t uriAndKind, ApiVersionRank rank) const {
    const uint32_t mask = uint32_t(namespaceTableSize) - 1;
    uint32_t index = uint32_t(uriAndKind >> 3) & mask;
    for (uint32_t step = kFirstProbeStep;; ++step) {
        const uintptr_t entry = namespaces[index];
        if (!entry) return index;
        const Namespace* ns = entryNamespace(entry);
        if (ns->getUriAndKind() == uriAndKind && ns->getApiVersionRank() == rank) return index;
        index = (index + step) & mask;
    }
}

void AvmCore::rebuildNamespaceTable(int32_t newSize) {
    uintptr_t* old = namespaces;
    const int32_t oldSize = namespaceTableSize;
    namespaces = allocTable(newSize);
    namespaceTableSize = newSize;
    for (int32_t i = 0; i < oldSize; ++i) {
        if (!old[i]) continue;
        const Namespace* ns = entryNamespace(old[i]);
        namespaces[findNamespaceSlot(ns->getUriAndKind(), ns->getApiVersionRank())] = old[i];
    }
    Zunder::systemFree(old);
}

// Namespaces private to a block are never interned: each is its own.
Namespace* AvmCore::internNamespace(Namespace* ns) {
    if (!ns || ns->isPrivateToBlock()) return ns;
    if (uint64_t(namespaceCount) * 5 >= uint64_t(namespaceTableSize) * 4)
        rebuildNamespaceTable(namespaceTableSize * 2);
    const uint32_t slot = findNamespaceSlot(ns->getUriAndKind(), ns->getApiVersionRank());
    if (namespaces[slot]) return entryNamespace(namespaces[slot]);
    ns->incrementRef();
    namespaces[slot] = reinterpret_cast<uintptr_t>(ns);
    ++namespaceCount;
    return ns;
}

Namespace* AvmCore::findNamespace(uintptr_t uriAndKind, ApiVersionRank rank) {
    return entryNamespace(namespaces[findNamespaceSlot(uriAndKind, rank)]);
}

ApiVersionRank AvmCore::rankOf(ApiVersion version) const {
    const int32_t row = std::clamp(version.value, 0, kLatestApiVersion);
    return int32_t(apiVersionTable[row][apiVersionSeries & 1]);
}

Namespace* AvmCore::newNamespaceWithVersion(String* uri, uint32_t kind, ApiVersion version) {
    uri = internString(uri ? uri : emptyString);
    const Atom prefix = uri->isEmpty() ? stringToAtom(emptyString) : kUndefinedAtom;
    return Namespace::create(prefix, uri, Namespace::Kind(kind & Namespace::kKindMask), rankOf(version));
}

Namespace* AvmCore::newNamespaceForURI(String* uri, uint32_t kind) {
    return newNamespaceWithVersion(uri, kind, kind == Namespace::kPublic ? kLatestApiVersion : 0);
}

// The public namespace of a versioned URI at the given rank; any other namespace is
// itself at every rank.
Namespace* AvmCore::getVersionedNamespace(Namespace* ns, ApiVersionRank rank) {
    if (ns->getKind() != Namespace::kPublic || !isVersionedURI(ns->getURI())) return ns;
    if (Namespace* found = findNamespace(ns->getUriAndKind(), rank)) return found;
    return internNamespace(Namespace::create(ns->getPrefix(), ns->getURI(), Namespace::kPublic, rank));
}

void AvmCore::addVersionedURIs(const char* const* uris) {
    for (; *uris; ++uris) versionedURIs->add(stringToAtom(internConstantStringLatin1(*uris)), kTrueAtom);
}

bool AvmCore::isVersionedURI(String* uri) {
    return uri && versionedURIs->contains(stringToAtom(internString(uri)));
}

// A URI may end in one version-marker character: it gives the API version and is
// removed from the URI.
bool AvmCore::stripVersionMarker(String*& string, ApiVersion& version) {
    if (!string || string->isEmpty()) return false;
    const int32_t last = string->length() - 1;
    const char16_t marker = string->charAt(last);
    if (marker < kFirstVersionMarker || marker > kLastVersionMarker) return false;
    version = int32_t(marker - kFirstVersionMarker);
    string = internSubstring(string, 0, last);
    return true;
}

}  // namespace Quenvar
