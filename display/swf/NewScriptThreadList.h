#pragma once
// Every timeline of a player, by index. Each timeline keeps its index (its position,
// the length before it was appended). Removal leaves a null in place, so walks in
// progress never skip or repeat an entry; the list is compacted only when the last
// walker goes and 30% or more of its entries are null. Index 0 counts as "not listed"
// when a timeline is unregistered, so the first timeline stays listed until the list
// goes (it is the player's main movie, which lives as long as the player).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class ScriptThread;
class NewScriptThreadListIterator;

class NewScriptThreadList {
public:
    void add(ScriptThread* thread);
    void remove(ScriptThread* thread);
    int32_t length() const;
    int32_t liveCount() const { return m_live; }
    ScriptThread* at(int32_t index) const { return m_entries[size_t(index)]; }

private:
    friend class NewScriptThreadListIterator;
    void compact();

    std::vector<ScriptThread*> m_entries;
    uint32_t m_lengthShadow = kLengthCookie;
    int32_t m_live = 0;
    std::vector<NewScriptThreadListIterator*> m_iterators;
    static constexpr uint32_t kLengthCookie = 0x5A3C96E1;
};

// Walks from the newest timeline to the oldest, skipping removed entries.
class NewScriptThreadListIterator {
public:
    explicit NewScriptThreadListIterator(NewScriptThreadList& list);
    ~NewScriptThreadListIterator();
    NewScriptThreadListIterator(const NewScriptThreadListIterator&) = delete;
    NewScriptThreadListIterator& operator=(const NewScriptThreadListIterator&) = delete;
    ScriptThread* next();

private:
    NewScriptThreadList& m_list;
    int32_t m_index;
};

}  // namespace coreplayer
