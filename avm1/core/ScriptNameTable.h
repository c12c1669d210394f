#pragma once
// The player's interned names. Two names are the same name exactly when their pointers
// are equal, and equal ignoring case exactly when their lower-case forms are the same
// pointer: every name has a lower-case form, itself an interned name (a name already in
// lower case is its own form). A name whose text is a decimal integer carries that
// value. Empty text always gives the one shared empty name. Texts are compared by
// content under the code-page rule (code-page and Unicode text are one name only while
// both are ASCII).
//
// The table is an exactly traced root: its names live as long as the player.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/memory/GCRoot.h"

namespace Zunder {
class String16Context;
class StringRep16;
}  // namespace Zunder

namespace avm1 {

// h = (u XOR (h << 4)) XOR (h >> 28 as a signed 32-bit value), over the units in order.
uint32_t nameHash(const char16_t* units, uint32_t length);

class ScriptNameTable : public Zunder::GCRoot {
public:
    explicit ScriptNameTable(const Zunder::String16Context& strings);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The interned name for a representation; one not there yet is entered as it is.
    Zunder::StringRep16* intern(Zunder::StringRep16* rep);
    // 8-bit text, made for `swfVersion` (code-page text below 6) when it is new.
    Zunder::StringRep16* internCString(const char* text, int swfVersion);
    Zunder::StringRep16* emptyName() const;

    bool isName(const Zunder::StringRep16* rep) const { return m_info.count(rep) != 0; }
    // The lower-case form of an interned name; the pointer itself for anything else.
    Zunder::StringRep16* lowerCaseOf(Zunder::StringRep16* name) const;
    std::optional<int32_t> numericValueOf(Zunder::StringRep16* name) const;

private:
    struct NameInfo {
        Zunder::StringRep16* lowerCase;
        std::optional<int32_t> numericValue;
    };
    Zunder::StringRep16* find(Zunder::StringRep16* rep, uint32_t hash) const;
    Zunder::StringRep16* enter(Zunder::StringRep16* rep, uint32_t hash);

    const Zunder::String16Context& m_strings;
    std::unordered_multimap<uint32_t, Zunder::StringRep16*> m_byHash;
    std::unordered_map<const Zunder::StringRep16*, NameInfo> m_info;
    // gcTrace names every entered name; the lower-case forms are entered names too.
};

}  // namespace avm1
