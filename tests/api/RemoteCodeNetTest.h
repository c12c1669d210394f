#pragma once
// Script VM network objects used as code of remote content at the root's URL would use
// them: each test runs inside a frame of a movie of that content.

#include <memory>

#include "tests/api/MovieCodeContext.h"
#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

class RemoteCodeNetTest : public RemoteSharedObjectScriptTest {
protected:
    void SetUp() override {
        RemoteSharedObjectScriptTest::SetUp();
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            rootUrl(), 30, true, coreplayer::SecurityContext::kRemote);
        m_frame = std::make_unique<MethodFrameScope>(core, movieCodeContext(*this, *player, 30, security));
    }
    void TearDown() override {
        m_frame.reset();
        RemoteSharedObjectScriptTest::TearDown();
    }

private:
    std::unique_ptr<MethodFrameScope> m_frame;
};

}  // namespace Quenvar::sharedobjecttest
