#include "avm1/actions/ActionList.h"

#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

ScriptPlayer* SecurityContext::getScriptPlayer() const {
    ScriptPlayerHandle* handle = m_movieHandle.get();
    return handle ? handle->player : nullptr;
}

void SecurityContext::MovieHandleReference::reset(ScriptPlayerHandle* handle) {
    if (handle) handle->retain();
    if (m_handle) m_handle->release();
    m_handle = handle;
}

// A record's references go with it; a neutralised or freed record names nothing.
ActionRecord::~ActionRecord() {
    target = nullptr;
    securityContext = nullptr;
    next = nullptr;
    extra = nullptr;
    code = Zunder::SharedDataPosition{};
    eventIndex = -1;
}

bool ActionRecord::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(target);
    gc->traceObjectPointer(next);
    gc->traceObjectPointer(extra);
    return false;
}

// Outside a sweep the list frees its records. In a sweep they are as dead as the list
// and may already be finalized: they are left to it.
ActionList::~ActionList() {
    if (!Zunder::GC::gcOf(this)->isSweeping()) {
        while (ActionRecord* record = head) {
            head = record->next;
            delete record;
        }
    }
    head = tail = nullptr;
}

bool ActionList::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(head);
    gc->traceObjectPointer(tail);
    return false;
}

void ActionList::append(ActionRecord* record) {
    record->next = nullptr;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
}

ActionRecord* ActionList::takeFirst() {
    ActionRecord* record = head;
    if (record) {
        head = record->next;
        if (!head) tail = nullptr;
        record->next = nullptr;
    }
    return record;
}

int32_t ActionList::count() const {
    int32_t n = 0;
    for (ActionRecord* record = head; record; record = record->next) ++n;
    return n;
}

// Clip-event handlers run only for timelines of SWF 6 and later movies. Without a
// context of its own the code takes its target's; a request with neither is dropped.
// Exact-settings code of the running domain runs with the running context when that
// belongs to SWF 7 or later content.
void ActionList::queueActions(CorePlayer* player, Zunder::SharedDataPosition code, int32_t position,
                              ScriptThread* target, int32_t eventIndex, SecurityContext* securityContext,
                              Zunder::GCTraceableObject* extra, uint32_t length, uint64_t argument) {
    if (closed) return;
    if (target && eventIndex != -1) {
        const int32_t version = target->movie ? target->movie->getSwfVersion() : 0;
        if (version < 6) return;
    }
    if (!securityContext) {
        if (!target || !player) return;
        securityContext = player->securityContextOf(target);
        if (!securityContext) return;
    }
    if (securityContext->getExactSettings() && player && !player->exactSettingsRuleOff) {
        SecurityContext* running = player->runningSecurityContext;
        if (running && running->swfVersion >= 7 && running->domain == securityContext->domain)
            securityContext = running;
    }
    ActionRecord* record = ActionRecord::create(Zunder::GC::gcOf(this));
    record->target = target;
    record->securityContext = securityContext;
    record->extra = extra;
    record->position = record->startPosition = position;
    record->code = code;
    record->argument = argument;
    record->eventIndex = eventIndex;
    record->length = length;
    record->exactDomain = securityContext->getExactSettings() ? 1 : 0;
    append(record);
}

// With spareOwnHandlers, the timeline's own clip-event handlers (the records that carry
// an event index) stay as they are, so its unload handlers still run.
void ActionList::removeTarget(ScriptThread* timeline, bool spareOwnHandlers) {
    for (ActionRecord* record = head; record; record = record->next) {
        ++recordsVisitedByPurges;
        if (record->target != timeline) continue;
        if (spareOwnHandlers && record->eventIndex >= 0) continue;
        neutralise(record);
    }
}

void ActionList::applyPurgeMarks(uint32_t batch, bool isFrameList) {
    for (ActionRecord* record = head; record; record = record->next) {
        ++recordsVisitedByPurges;
        ScriptThread* timeline = record->target;
        if (!timeline || timeline->actionPurgeMark.batch != batch) continue;
        const ActionPurgeMark::Scope scope = timeline->actionPurgeMark.scope;
        const bool reaches =
            scope == ActionPurgeMark::kAllLists ||
            (isFrameList &&
             (scope == ActionPurgeMark::kFrameLists ||
              (scope == ActionPurgeMark::kFrameListsSparingOwnHandlers && record->eventIndex < 0)));
        if (reaches) neutralise(record);
    }
}

void ActionList::neutralise(ActionRecord* record) {
    record->code = Zunder::SharedDataPosition{};
    record->target = nullptr;
    record->eventIndex = -1;
}

void ActionList::extractTarget(ScriptThread* timeline, ActionList& destination, bool keepHead) {
    Zunder::GCMember<ActionRecord>* link = &head;
    if (keepHead && head) link = &head->next;
    ActionRecord* previous = keepHead ? head : nullptr;
    while (ActionRecord* record = *link) {
        if (record->target == timeline) {
            *link = record->next;
            if (tail == record) tail = previous;
            destination.append(record);
        } else {
            previous = record;
            link = &record->next;
        }
    }
}

void ActionList::prependAll(ActionList& destination, ActionList& source) {
    if (!source.head) return;
    source.tail->next = destination.head;
    if (!destination.tail) destination.tail = source.tail;
    destination.head = source.head;
    source.head = source.tail = nullptr;
}

DeferredActionLists::DeferredActionLists(Zunder::GC* gc) {
    for (Zunder::GCMember<ActionList>& list : lists) list = ActionList::create(gc);
}

// Last to first, each list with the records still in it; in a sweep the lists are as
// dead as the record and are left to it.
DeferredActionLists::~DeferredActionLists() {
    const bool sweeping = Zunder::GC::gcOf(this)->isSweeping();
    for (int i = kListCount - 1; i >= 0; --i) {
        ActionList* list = lists[i];
        lists[i] = nullptr;
        if (!sweeping) delete list;
    }
}

bool DeferredActionLists::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (Zunder::GCMember<ActionList>& list : lists) gc->traceObjectPointer(list);
    return false;
}

}  // namespace coreplayer
