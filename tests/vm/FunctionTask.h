#pragma once
// A safepoint task that runs a function.

#include <functional>
#include <utility>

#include "base/vmpi/SafepointManager.h"

namespace Quenvar {

class FunctionTask : public Zunder::SafepointTask {
public:
    explicit FunctionTask(std::function<void()> body) : m_body(std::move(body)) {}
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

}  // namespace Quenvar
