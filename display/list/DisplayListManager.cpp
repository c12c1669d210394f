#include "display/list/DisplayListManager.h"

#include <algorithm>

namespace coreplayer {

DisplayListManager::~DisplayListManager() {
    stopIterators();
    while (DLElement* element = m_first) {
        m_first = element->next;
        delete element;
    }
}

void DisplayListManager::stopIterators() {
    for (DisplayListIterator* iterator : m_iterators) iterator->m_current = nullptr;
}

void DisplayListManager::add(DisplayList* displayList) {
    m_first = new DLElement{m_first, displayList};
    stopIterators();
}

void DisplayListManager::remove(DisplayList* displayList) {
    stopIterators();
    for (DLElement** link = &m_first; *link; link = &(*link)->next) {
        if ((*link)->displayList == displayList) {
            DLElement* element = *link;
            *link = element->next;
            delete element;
            return;
        }
    }
}

void DisplayListManager::removeIterator(DisplayListIterator* iterator) {
    std::erase(m_iterators, iterator);
}

DisplayListIterator::DisplayListIterator(DisplayListManager& manager, bool registered)
    : m_manager(manager), m_current(manager.m_first), m_registered(registered) {
    if (registered) manager.m_iterators.push_back(this);
}

DisplayListIterator::~DisplayListIterator() {
    if (m_registered) m_manager.removeIterator(this);
}

DisplayList* DisplayListIterator::next() {
    if (!m_current) return nullptr;
    DisplayList* displayList = m_current->displayList;
    m_current = m_current->next;
    return displayList;
}

}  // namespace coreplayer
