#pragma once
// The player's further display lists (one per native window), newest first. Walkers
// register with the manager; any change to the chain stops every registered walker, so
// a walk never follows an element that went.

#include <vector>

namespace coreplayer {

class DisplayList;
class DisplayListIterator;

class DisplayListManager {
public:
    struct DLElement {
        DLElement* next;
        DisplayList* displayList;
    };

    DisplayListManager() = default;
    ~DisplayListManager();
    DisplayListManager(const DisplayListManager&) = delete;
    DisplayListManager& operator=(const DisplayListManager&) = delete;

    void add(DisplayList* displayList);
    void remove(DisplayList* displayList);
    void removeIterator(DisplayListIterator* iterator);
    void clearIterators() { m_iterators.clear(); }

private:
    friend class DisplayListIterator;
    void stopIterators();

    DLElement* m_first = nullptr;
    std::vector<DisplayListIterator*> m_iterators;
};

class DisplayListIterator {
public:
    DisplayListIterator(DisplayListManager& manager, bool registered);
    ~DisplayListIterator();
    DisplayListIterator(const DisplayListIterator&) = delete;
    DisplayListIterator& operator=(const DisplayListIterator&) = delete;

    DisplayList* next();
    void reset() { m_current = m_manager.m_first; }

private:
    friend class DisplayListManager;
    DisplayListManager& m_manager;
    DisplayListManager::DLElement* m_current;
    bool m_registered;
};

}  // namespace coreplayer
