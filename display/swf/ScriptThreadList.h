#pragma once
// A chain of timelines that may change while it is walked: removing the element a
// walker stands on moves that walker on to the next element first.

#include <vector>

namespace coreplayer {

class ScriptThread;
class ScriptThreadListIterator;

class ScriptThreadList {
public:
    struct STElement {
        ScriptThread* thread;
        STElement* next;
    };

    ScriptThreadList() = default;
    ~ScriptThreadList();
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    void add(ScriptThread* thread);
    void remove(ScriptThread* thread);
    bool contains(const ScriptThread* thread) const;

private:
    friend class ScriptThreadListIterator;
    void freeElement(STElement* element);

    STElement* m_first = nullptr;
    std::vector<ScriptThreadListIterator*> m_iterators;
};

class ScriptThreadListIterator {
public:
    explicit ScriptThreadListIterator(ScriptThreadList& list);
    ~ScriptThreadListIterator();
    ScriptThreadListIterator(const ScriptThreadListIterator&) = delete;
    ScriptThreadListIterator& operator=(const ScriptThreadListIterator&) = delete;
    ScriptThread* next();

private:
    friend class ScriptThreadList;
    ScriptThreadList& m_list;
    ScriptThreadList::STElement* m_current;
};

}  // namespace coreplayer
