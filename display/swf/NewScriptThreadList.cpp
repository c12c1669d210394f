#include "display/swf/NewScriptThreadList.h"

#include <algorithm>

#include "display/swf/ScriptThread.h"

namespace coreplayer {

// The length is kept beside a shadow XORed with a cookie; a mismatch means the list's
// memory was overwritten, and the process stops rather than walk it.
int32_t NewScriptThreadList::length() const {
    const uint32_t size = uint32_t(m_entries.size());
    if ((size ^ kLengthCookie) != m_lengthShadow) __builtin_trap();
    return int32_t(size);
}

void NewScriptThreadList::add(ScriptThread* thread) {
    thread->listIndex = length();
    m_entries.push_back(thread);
    m_lengthShadow = uint32_t(m_entries.size()) ^ kLengthCookie;
    ++m_live;
}

// A timeline at index 0 reads as never listed, but a walk must still never meet it once
// it is gone, so its entry is cleared too.
void NewScriptThreadList::remove(ScriptThread* thread) {
    const int32_t index = thread->listIndex;
    if (m_entries.empty() || index >= length() || m_entries[size_t(index)] != thread) return;
    m_entries[size_t(index)] = nullptr;
    thread->listIndex = 0;
    --m_live;
}

void NewScriptThreadList::compact() {
    const int32_t size = length();
    if (size == 0 || (size - m_live) * 10 / size < 3) return;
    int32_t kept = 0;
    for (int32_t index = 0; index < size; ++index) {
        if (ScriptThread* thread = m_entries[size_t(index)]) {
            m_entries[size_t(kept)] = thread;
            thread->listIndex = kept;
            ++kept;
        }
    }
    m_entries.resize(size_t(kept));
    m_lengthShadow = uint32_t(m_entries.size()) ^ kLengthCookie;
}

NewScriptThreadListIterator::NewScriptThreadListIterator(NewScriptThreadList& list)
    : m_list(list), m_index(list.length() - 1) {
    m_list.m_iterators.push_back(this);
}

NewScriptThreadListIterator::~NewScriptThreadListIterator() {
    std::erase(m_list.m_iterators, this);
    if (m_list.m_iterators.empty()) m_list.compact();
}

ScriptThread* NewScriptThreadListIterator::next() {
    while (m_index >= 0) {
        const int32_t index = m_index--;
        if (index < m_list.length())
            if (ScriptThread* thread = m_list.at(index)) return thread;
    }
    return nullptr;
}

}  // namespace coreplayer
