#pragma once
// A player for the network tests that queues its messages until the test delivers them,
// as the main thread does: each finds its operation by id, or is deleted unhandled.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"

namespace nettest {

class QueueingPlayer final : public Zunder::NetworkASyncPlayer {
public:
    ~QueueingPlayer() override { purgeAsyncMessages(); }
    void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(message);
    }
    void purgeAsyncMessages() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto* message : m_messages) delete message;
        m_messages.clear();
    }
    bool isClosing() const override { return false; }
    bool resourceLimitHit() const override { return false; }
    uint32_t getTimer() override { return 0; }

    void deliver(Zunder::ASyncManager& registry) {
        std::vector<Zunder::NetworkASyncMessageImpl*> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken.swap(m_messages);
        }
        for (auto* message : taken) {
            if (Zunder::NetworkASync* operation = registry.findById(message->id)) message->handle(operation);
            delete message;
        }
    }

private:
    std::mutex m_mutex;
    std::vector<Zunder::NetworkASyncMessageImpl*> m_messages;
};

}  // namespace nettest
