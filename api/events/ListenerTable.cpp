#include "api/events/ListenerTable.h"

#include "base/memory/GC.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

bool ListenerTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_capture.gcTrace(gc);
    m_bubble.gcTrace(gc);
    return false;
}

// The first priority a function was added with stays: a second add at another
// priority finds it in that priority's list and changes nothing.
bool ListenerTable::add(String* type, ScriptObject* function, bool useCapture, int32_t priority,
                        bool useWeakReference) {
    const Zunder::GCList<ListenerList>& phase = listsOf(useCapture);
    for (uint32_t i = 0; i < phase.length(); ++i) {
        ListenerList* list = phase.get(i);
        if (list->type.get() != type) continue;
        list->purgeIfCollectedSince();
        if (list->indexOf(function) != Zunder::kListNotFound) return false;
    }
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    listFor(type, useCapture, priority)->entries.add(ListenerEntry::create(gc, function, useWeakReference));
    return true;
}

// The list of the type at the priority, made when missing: placed after every list of
// the same or a lower priority.
ListenerList* ListenerTable::listFor(String* type, bool useCapture, int32_t priority) {
    Zunder::GCList<ListenerList>& phase = listsOf(useCapture);
    uint32_t place = 0;
    for (; place < phase.length(); ++place) {
        ListenerList* list = phase.get(place);
        if (list->priority > priority) break;
        if (list->priority == priority && list->type.get() == type) return list;
    }
    ListenerList* made = ListenerList::create(Zunder::GC::gcOf(this), type, priority);
    phase.insert(place, made);
    return made;
}

// Emptied lists stay in place, so a dispatch walking the lists by position is not
// shifted by a removal.
bool ListenerTable::remove(String* type, ScriptObject* function, bool useCapture) {
    const Zunder::GCList<ListenerList>& phase = listsOf(useCapture);
    for (uint32_t i = 0; i < phase.length(); ++i) {
        ListenerList* list = phase.get(i);
        if (list->type.get() != type) continue;
        list->purgeIfCollectedSince();
        const uint32_t at = list->indexOf(function);
        if (at == Zunder::kListNotFound) continue;
        list->entries.removeAt(at);
        return true;
    }
    return false;
}

uint32_t ListenerTable::bucketCount(bool useCapture) const {
    const Zunder::GCList<ListenerList>& phase = lists(useCapture);
    uint32_t buckets = 0;
    for (uint32_t i = 0; i < phase.length(); ++i)
        if (i == 0 || phase.get(i)->priority != phase.get(i - 1)->priority) ++buckets;
    return buckets;
}

// The lists are in ascending priority, so the bucket-th priority begins where the
// priority changed for the bucket-th time.
ListenerList* ListenerTable::listInBucket(uint32_t bucket, String* type, bool useCapture) {
    const Zunder::GCList<ListenerList>& phase = lists(useCapture);
    uint32_t place = 0;
    for (uint32_t i = 0; i < phase.length(); ++i) {
        ListenerList* list = phase.get(i);
        if (i != 0 && list->priority != phase.get(i - 1)->priority && ++place > bucket) return nullptr;
        if (place == bucket && list->type.get() == type) {
            list->purgeIfCollectedSince();
            return list;
        }
    }
    return nullptr;
}

bool ListenerTable::hasListeners(String* type, bool useCapture) {
    const Zunder::GCList<ListenerList>& phase = lists(useCapture);
    for (uint32_t i = 0; i < phase.length(); ++i) {
        ListenerList* list = phase.get(i);
        if (list->type.get() != type) continue;
        list->purgeIfCollectedSince();
        if (list->entries.length() != 0) return true;
    }
    return false;
}

void ListenerTable::removeWhere(const std::function<bool(ScriptObject* function)>& doomed) {
    for (const bool useCapture : {true, false}) {
        Zunder::GCList<ListenerList>& phase = listsOf(useCapture);
        for (uint32_t i = 0; i < phase.length(); ++i) {
            ListenerList* list = phase.get(i);
            for (uint32_t at = list->entries.length(); at-- > 0;) {
                ScriptObject* function = list->entries.get(at)->liveFunction();
                if (function && doomed(function)) list->entries.removeAt(at);
            }
        }
    }
}

}  // namespace Quenvar
