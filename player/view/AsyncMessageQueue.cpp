#include "player/view/AsyncMessageQueue.h"

#include <memory>
#include <system_error>
#include <utility>

#include "base/memory/CriticalSection.h"
#include "base/net/ASyncIterator.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"

namespace coreplayer {

using Zunder::CriticalSectionLocker;
using Zunder::NetworkASync;
using Zunder::NetworkASyncMessageImpl;

AsyncMessageQueue::AsyncMessageQueue(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer& owner,
                                     Hooks hooks)
    : m_registry(registry), m_owner(owner), m_hooks(std::move(hooks)) {
    if (const int result = m_lock.initMutex(); result != 0) {
        throw std::system_error(result, std::generic_category(), "message queue lock");
    }
}

AsyncMessageQueue::~AsyncMessageQueue() {
    deleteChain(m_head);
    m_lock.destroyMutex();
}

bool AsyncMessageQueue::empty() {
    CriticalSectionLocker hold(&m_lock);
    return m_head == nullptr;
}

// The id is read before the message is linked: from then on the player's thread may
// deliver and delete it.
void AsyncMessageQueue::post(NetworkASyncMessageImpl* message) {
    const int64_t id = message->id;
    if (append(message) && m_registry.findById(id)) m_hooks.wake();
}

bool AsyncMessageQueue::append(NetworkASyncMessageImpl* message) {
    message->next = nullptr;
    CriticalSectionLocker hold(&m_lock);
    const bool wasEmpty = m_head == nullptr;
    if (wasEmpty) {
        m_head = message;
    } else {
        m_tail->next = message;
    }
    m_tail = message;
    return wasEmpty;
}

// Each message is unlinked before it is handled, so a handler that posts, or a delivery
// that ends early, never meets it again. `processing` stays set while a handler runs and
// is cleared on every way out, an exception from a handler included.
void AsyncMessageQueue::deliver(int32_t budgetMillis) {
    {
        CriticalSectionLocker hold(&m_lock);
        if (processing()) return;
        m_processing.store(true, std::memory_order_release);
    }
    struct ProcessingEnds {
        std::atomic<bool>& flag;
        ~ProcessingEnds() { flag.store(false, std::memory_order_release); }
    } processingEnds{m_processing};

    const uint32_t start = m_owner.getTimer();
    int64_t elapsed = 0;
    for (;;) {
        bool wakeForRest = false;
        std::unique_ptr<NetworkASyncMessageImpl> message(takeNext(elapsed > budgetMillis, wakeForRest));
        if (!message) {
            m_processing.store(false, std::memory_order_release);
            if (wakeForRest && ownerHasRegisteredOperation()) m_hooks.wake();
            return;
        }
        if (NetworkASync* operation = m_registry.findById(message->id)) {
            if (!m_hooks.deliver(*message, *operation)) return;
        }
        elapsed = uint32_t(m_owner.getTimer() - start);
    }
}

NetworkASyncMessageImpl* AsyncMessageQueue::takeNext(bool overBudget, bool& wakeForRest) {
    CriticalSectionLocker hold(&m_lock);
    if (!m_head) return nullptr;
    if (overBudget) {
        wakeForRest = true;
        return nullptr;
    }
    NetworkASyncMessageImpl* message = m_head;
    m_head = message->next;
    message->next = nullptr;
    return message;
}

bool AsyncMessageQueue::ownerHasRegisteredOperation() {
    Zunder::ASyncIterator operations(m_registry, &m_owner);
    return operations.next() != nullptr;
}

// The detached messages are sorted outside the queue's lock, which the registry's lock
// must precede. Posts arriving meanwhile are linked as usual; the kept messages, posted
// before them, go back in front of them.
void AsyncMessageQueue::purge() {
    NetworkASyncMessageImpl* detached;
    {
        CriticalSectionLocker hold(&m_lock);
        m_processing.store(true, std::memory_order_release);
        detached = std::exchange(m_head, nullptr);
        m_tail = nullptr;
    }
    NetworkASyncMessageImpl* keptHead = nullptr;
    NetworkASyncMessageImpl* keptTail = nullptr;
    while (detached) {
        NetworkASyncMessageImpl* message = std::exchange(detached, detached->next);
        NetworkASync* operation = m_registry.findById(message->id);
        if (operation && operation->player() != &m_owner && !operation->isFinished()) {
            message->next = nullptr;
            (keptTail ? keptTail->next : keptHead) = message;
            keptTail = message;
        } else {
            delete message;
        }
    }
    CriticalSectionLocker hold(&m_lock);
    if (keptHead) {
        keptTail->next = m_head;
        if (!m_head) m_tail = keptTail;
        m_head = keptHead;
    }
    m_processing.store(false, std::memory_order_release);
}

void AsyncMessageQueue::deleteChain(NetworkASyncMessageImpl* message) {
    while (message) delete std::exchange(message, message->next);
}

}  // namespace coreplayer
