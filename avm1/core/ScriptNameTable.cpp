/*
 * Turns text into unique name pointers and keeps a lower-case form and an optional integer value
 * for each. intern tries the pointer, then the hash bucket by content, and only then enters the
 * text. The hash map finds equal texts, while the info map answers questions about a known
 * pointer, so enter fills both.
 */
#include "avm1/core/ScriptNameTable.h"

#include "base/memory/GC.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"

namespace avm1 {

// Empty text hashes to 0. For "ab" the first step gives 0x61 and the second 0x62 ^ 0x610, which is
// 0x672.
uint32_t nameHash(const char16_t* units, uint32_t length) {
    uint32_t hash = 0;
    for (uint32_t i = 0; i < length; ++i)
        hash = (uint32_t(units[i]) ^ (hash << 4)) ^ uint32_t(int32_t(hash) >> 28);
    return hash;
}

namespace {
uint32_t hashOf(Zunder::StringRep16* rep) {
    return nameHash(rep->getBuffer(), rep->length());
}

// A decimal integer name: an optional "-" and digits without a leading zero, inside
// the signed 32-bit range.
std::optional<int32_t> decimalValueOf(Zunder::StringRep16* rep) {
    const char16_t* units = rep->getBuffer();
    const uint32_t length = rep->length();
    // Reading the first unit needs non-empty text, which intern ensures by returning early for
    // length 0.
    uint32_t i = units[0] == u'-' ? 1 : 0;
    // Ten digits at most keep the 64-bit sum from overflowing before the range test; a lone "-"
    // also ends here.
    if (i == length || length - i > 10) return std::nullopt;
    if (units[i] == u'0' && length - i > 1) return std::nullopt;
    int64_t value = 0;
    for (; i < length; ++i) {
        if (units[i] < u'0' || units[i] > u'9') return std::nullopt;
        value = value * 10 + (units[i] - u'0');
    }
    if (units[0] == u'-') value = -value;
    // "-2147483648" passes, while "2147483648" and "-0" are left as plain names.
    if (value < INT32_MIN || value > INT32_MAX || (value == 0 && units[0] == u'-')) return std::nullopt;
    return int32_t(value);
}
}  // namespace

ScriptNameTable::ScriptNameTable(const Zunder::String16Context& strings)
    : Zunder::GCRoot(strings.gc(), this, sizeof(*this), false, true), m_strings(strings) {
    // The empty name is registered here because intern returns it without entering it; it is
    // absent from the hash map.
    m_info[strings.emptyRep()] = NameInfo{strings.emptyRep(), std::nullopt};
}

bool ScriptNameTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (const auto& [rep, info] : m_info) gc->traceObjectPointer(rep);
    return false;
}

Zunder::StringRep16* ScriptNameTable::emptyName() const {
    return m_strings.emptyRep();
}

Zunder::StringRep16* ScriptNameTable::find(Zunder::StringRep16* rep, uint32_t hash) const {
    auto [first, last] = m_byHash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // Different texts can share a hash, so content decides.
        if (it->second == rep || it->second->compare(rep) == 0) return it->second;
    }
    return nullptr;
}

// The lower-case form is entered first, so it exists whenever its name does.
Zunder::StringRep16* ScriptNameTable::enter(Zunder::StringRep16* rep, uint32_t hash) {
    Zunder::StringRep16* lowerCase = Zunder::VantorString16(rep).toLowerCase().rep();
    // A name already in lower case refers to itself, which ends the recursion between intern and
    // enter.
    if (lowerCase->compare(rep) == 0)
        lowerCase = rep;
    else
        lowerCase = intern(lowerCase);
    m_byHash.emplace(hash, rep);
    m_info[rep] = NameInfo{lowerCase, decimalValueOf(rep)};
    return rep;
}

Zunder::StringRep16* ScriptNameTable::intern(Zunder::StringRep16* rep) {
    if (rep->length() == 0) return emptyName();
    // A pointer that is already a name needs no hashing or comparison.
    if (m_info.count(rep)) return rep;
    const uint32_t hash = hashOf(rep);
    if (Zunder::StringRep16* known = find(rep, hash)) return known;
    return enter(rep, hash);
}

Zunder::StringRep16* ScriptNameTable::internCString(const char* text, int swfVersion) {
    if (!text || !*text) return emptyName();
    return intern(Zunder::VantorString16::fromCString(m_strings, text, swfVersion).rep());
}

Zunder::StringRep16* ScriptNameTable::lowerCaseOf(Zunder::StringRep16* name) const {
    auto it = m_info.find(name);
    return it == m_info.end() ? name : it->second.lowerCase;
}

std::optional<int32_t> ScriptNameTable::numericValueOf(Zunder::StringRep16* name) const {
    auto it = m_info.find(name);
    if (it == m_info.end()) return std::nullopt;
    return it->second.numericValue;
}

}  // namespace avm1
