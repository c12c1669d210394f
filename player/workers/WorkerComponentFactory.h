#pragma once
// The component factory of a worker's player, installed when the worker's player is set
// up: a worker has no windows, views or devices of its own, so it keeps the base's empty
// answers (no platform window, no cursor companion), and its permission service denies:
// its status reads "denied" and it answers no request.

#include "player/script/ComponentFactory.h"

namespace coreplayer {

class WorkerComponentFactory final : public ComponentFactory {
public:
    uint32_t permissionStatusString() override;
    std::optional<uint32_t> permissionRequestAnswer() override { return std::nullopt; }
};

}  // namespace coreplayer
