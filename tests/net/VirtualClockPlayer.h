#pragma once
// A player for the network tests whose clock the test moves; it takes no messages.

#include <cstdint>

#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"

namespace nettest {

class VirtualClockPlayer final : public Zunder::NetworkASyncPlayer {
public:
    void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) override { delete message; }
    void purgeAsyncMessages() override {}
    bool isClosing() const override { return false; }
    bool resourceLimitHit() const override { return false; }
    uint32_t getTimer() override { return clockMs; }

    uint32_t clockMs = 1000;
};

}  // namespace nettest
