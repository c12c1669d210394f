/*
 * Keeps timelines in a singly linked chain together with the walkers now registered on it. New
 * entries go to the front, so a walk meets the newest first and never sees one added after it
 * began. Elements are deleted through one method, which first moves walkers off them; a walker
 * unregisters itself on destruction, so it must not outlive its list.
 */
#include "display/swf/ScriptThreadList.h"

#include <algorithm>

namespace coreplayer {

ScriptThreadList::~ScriptThreadList() {
    while (STElement* element = m_first) {
        m_first = element->next;
        freeElement(element);
    }
}

void ScriptThreadList::add(ScriptThread* thread) {
    m_first = new STElement{thread, m_first};
}

bool ScriptThreadList::contains(const ScriptThread* thread) const {
    for (STElement* element = m_first; element; element = element->next)
        if (element->thread == thread) return true;
    return false;
}

// Unlinks the newest entry only when a timeline was added twice; an unlisted timeline changes
// nothing.
void ScriptThreadList::remove(ScriptThread* thread) {
    for (STElement** link = &m_first; *link; link = &(*link)->next) {
        if ((*link)->thread == thread) {
            STElement* element = *link;
            *link = element->next;
            freeElement(element);
            return;
        }
    }
}

void ScriptThreadList::freeElement(STElement* element) {
    // A walker's m_current is the element it will return next, so removing the timeline it just
    // returned moves no walker.
    for (ScriptThreadListIterator* iterator : m_iterators)
        if (iterator->m_current == element) iterator->m_current = element->next;
    delete element;
}

ScriptThreadListIterator::ScriptThreadListIterator(ScriptThreadList& list)
    : m_list(list), m_current(list.m_first) {
    m_list.m_iterators.insert(m_list.m_iterators.begin(), this);
}

ScriptThreadListIterator::~ScriptThreadListIterator() {
    std::erase(m_list.m_iterators, this);
}

ScriptThread* ScriptThreadListIterator::next() {
    if (!m_current) return nullptr;
    ScriptThread* thread = m_current->thread;
    m_current = m_current->next;
    return thread;
}

}  // namespace coreplayer
