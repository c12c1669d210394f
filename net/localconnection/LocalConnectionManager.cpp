/*
 * Connects this player's listeners and outgoing messages to the shared store behind
 * `LocalConnectionPlatform`. Each `poll` takes at most one message from the store's slot, delivers
 * it, and then tries to post the head of the queue. The store is locked only while the slot or the
 * listener table is being used; delivery, status notices and violation reports run after that lock
 * has been released. `m_listeners` mirrors what this manager has registered in the store.
 */
#include "net/localconnection/LocalConnectionManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "net/localconnection/LocalConnectionSegment.h"

namespace net {

namespace {

// Names match without regard to case; the cast is needed because `tolower` is undefined for
// negative char values.
bool listenerNamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

LocalConnectionManager::LocalConnectionManager(std::unique_ptr<LocalConnectionPlatform> platform, Hooks hooks)
    : m_platform(std::move(platform)), m_hooks(std::move(hooks)) {}

LocalConnectionManager::~LocalConnectionManager() {
    removeAllListeners();
}

void LocalConnectionManager::removeAllListeners() {
    // The list is emptied even if the lock cannot be had. `leaving` is declared before the lock,
    // so listeners whose last reference it holds are destroyed after the unlock.
    std::vector<std::shared_ptr<LocalConnectionListener>> leaving = std::move(m_listeners);
    m_listeners.clear();
    LocalConnectionLock lock(*m_platform);
    if (!lock.held()) return;
    for (const auto& listener : leaving)
        m_platform->removeListener(listener->name(), listener->sandboxType());
}

bool LocalConnectionManager::hasListenerFor(const void* object) const {
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [object](const auto& listener) { return listener->object() == object; });
}

LocalConnectionManager::Registration LocalConnectionManager::registerListener(
    std::shared_ptr<LocalConnectionListener> listener) {
    // One object can have one listener at a time; a second registration is refused before the
    // store is touched.
    if (hasListenerFor(listener->object())) return Registration::kRefused;
    LocalConnectionLock lock(*m_platform);
    if (!lock.held()) return Registration::kNoSegment;
    auto add = [&] {
        return m_platform->addListener(listener->name(), listener->sandboxType(), listener->sandboxType(),
                                       kLocalConnectionProtocolVersion);
    };
    bool added = add();
    // Up to three attempts in all: the first above, one after `reclaim(false)` and one after
    // `reclaim(true)`. The loop stops at the first success, or at once when there is no hook.
    for (const bool full : {false, true}) {
        if (added || !m_hooks.reclaim) break;
        m_hooks.reclaim(full);
        added = add();
    }
    if (!added) return Registration::kRefused;
    // New listeners go to the front, where `findListenerNamed` looks first, so the latest of
    // several with equal names gets the message.
    m_listeners.insert(m_listeners.begin(), std::move(listener));
    return Registration::kRegistered;
}

bool LocalConnectionManager::unregisterListener(const void* object) {
    auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                              [object](const auto& listener) { return listener->object() == object; });
    if (found == m_listeners.end()) return false;
    // Copied because erasing the entry may drop the last other reference, and the name and sandbox
    // type are still needed.
    const std::shared_ptr<LocalConnectionListener> listener = *found;
    m_listeners.erase(found);
    return m_platform->removeListener(listener->name(), listener->sandboxType());
}

void LocalConnectionManager::purgeDeadListeners() {
    for (size_t i = 0; i < m_listeners.size();) {
        // A null object marks a dead listener. After an erase the next entry slides into place
        // `i`, so the index moves on only past live ones.
        if (m_listeners[i]->object()) {
            ++i;
            continue;
        }
        const std::shared_ptr<LocalConnectionListener> dead = m_listeners[i];
        m_listeners.erase(m_listeners.begin() + ptrdiff_t(i));
        m_platform->removeListener(dead->name(), dead->sandboxType());
    }
}

void LocalConnectionManager::queueMessage(std::unique_ptr<LocalConnectionMessage> message) {
    m_queue.push_back(std::move(message));
}

std::shared_ptr<LocalConnectionListener> LocalConnectionManager::findListenerNamed(
    const std::string& name) const {
    // Returning a shared pointer lets `poll` keep the receiver alive even if it is unregistered
    // during delivery.
    for (const auto& listener : m_listeners)
        if (listenerNamesEqual(listener->name(), name)) return listener;
    return nullptr;
}

void LocalConnectionManager::poll() {
    if (m_listeners.empty() && m_queue.empty()) return;
    std::shared_ptr<LocalConnectionListener> receiver;
    std::vector<uint8_t> received;
    {
        LocalConnectionLock lock(*m_platform);
        if (!lock.held()) return;
        // Dead listeners and an expired message go first, so that neither can take part in the
        // match below.
        purgeDeadListeners();
        m_platform->expireMessage();
        std::string target;
        if (m_platform->readMessageTarget(target, kLocalConnectionTargetBufferSize))
            receiver = findListenerNamed(target);
        const uint8_t* address = nullptr;
        size_t size = 0;
        // A message whose target is not in this list stays in the slot for another manager or
        // until it expires.
        if (receiver && m_platform->peekMessage(address, size)) {
            // The bytes are copied because `address` belongs to the store and the slot is cleared
            // next. A message above the capacity is cleared too, but never delivered.
            if (size <= kLocalConnectionMessageCapacity) received.assign(address, address + size);
            m_platform->clearMessage();
        }
    }
    LocalConnectionViolation violation;
    // `received` has bytes only when a receiver was found, so the pointer is not null here.
    if (!received.empty()) receiver->deliver(received.data(), received.size(), violation);
    sendNextMessage();
    if (violation.report && m_hooks.reportViolation) m_hooks.reportViolation(violation);
}

// The head of the queue goes when the slot takes it or refuses it; a busy slot keeps it
// for the next frame.
void LocalConnectionManager::sendNextMessage() {
    if (m_queue.empty()) return;
    LocalConnectionPost result;
    {
        LocalConnectionLock lock(*m_platform);
        // Without the lock the message stays at the head and is tried again at the next poll.
        if (!lock.held()) return;
        const LocalConnectionMessage& head = *m_queue.front();
        result = m_platform->postMessage(head.bytes().data(), head.bytes().size(), head.swfVersion(),
                                         head.expectedVersion(), head.sandboxType());
    }
    if (result == LocalConnectionPost::kBusy) return;
    // Taken off the queue before the notice, so a status handler that queues another message finds
    // the queue already up to date.
    std::unique_ptr<LocalConnectionMessage> sent = std::move(m_queue.front());
    m_queue.pop_front();
    sent->notifyStatus(result == LocalConnectionPost::kPosted);
}

}  // namespace net
