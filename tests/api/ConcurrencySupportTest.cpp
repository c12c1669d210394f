// The component factory's concurrency answer follows whether the core runs in an
// isolate, for the script API's Mutex and Condition.
#include <gtest/gtest.h>

#include "player/script/ComponentFactory.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"

namespace Quenvar {
namespace {

class ConcurrencySupport : public WorkerWorldTest {};

TEST_F(ConcurrencySupport, OnlyACoreThatRunsInAnIsolateSupportsConcurrency) {
    coreplayer::ComponentFactory factory;
    EXPECT_FALSE(factory.isConcurrencySupported(core));
    bindToWorker(fixture);
    EXPECT_TRUE(factory.isConcurrencySupported(core));
    unbind();
    EXPECT_FALSE(factory.isConcurrencySupported(core));
}

}  // namespace
}  // namespace Quenvar
