// The platform's full-screen and orientation notices reach the stage through its view,
// each as the stage's own event: "fullScreen", "orientationChanging" (the view answers
// whether a listener prevented it) and "orientationChange".

#include <string>
#include <vector>

#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/api/StageViewWorld.h"
#include "tests/vm/CapturingStream.h"

namespace Quenvar {
namespace {

using Orientation = coreplayer::ViewClient::Orientation;

// The console is captured: a dispatch reports its contained errors there.
class StageViewNotices : public StageViewWorld {
protected:
    void SetUp() override {
        StageViewWorld::SetUp();
        child = newSprite();
        call(stage, "addChild", {child});
        Listeners::types().clear();
        Listeners::calls().clear();
        auto* stream = new (core->gc) CapturingStream(&console);
        keep(Atom(stream));
        core->setConsoleStream(stream);
    }
    void TearDown() override {
        core->setConsoleStream(nullptr);
        StageViewWorld::TearDown();
    }
    std::vector<std::string> consoleLines() const {
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = console.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(console.substr(start, end - start));
        return lines;
    }

    Atom child = 0;
    std::string console;
};

// Each notice is the stage's own event: a stage listener has it made, a child's alone
// does not; the stage's listener hears each and prevents the change.
TEST_F(StageViewNotices, FullScreenAndOrientationNoticesAreDispatchedAtTheStage) {
    const char* const types[] = {"fullScreen", "orientationChanging", "orientationChange"};
    auto notify = [&] {
        view->dispatchFullScreen(true, false);
        const bool allowed =
            view->dispatchOrientationChanging(Orientation::kDefault, Orientation::kRotatedLeft);
        view->dispatchOrientationChange(Orientation::kDefault, Orientation::kRotatedLeft);
        return allowed;
    };
    for (const char* type : types) listen(child, type, "a");
    EXPECT_TRUE(notify());
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(consoleLines().empty()) << "no event is made for the children's listeners";
    for (const char* type : types) listen(stage, type, "preventer");
    const bool allowed = notify();
    EXPECT_TRUE(consoleLines().empty());
    EXPECT_EQ(heard(), (std::vector<std::string>{"preventer fullScreen", "preventer orientationChanging",
                                                 "preventer orientationChange"}));
    EXPECT_FALSE(allowed);
}

TEST_F(StageViewNotices, WithoutACoreNoNoticeIsDispatched) {
    listen(stage, "orientationChanging", "preventer");
    listen(stage, "fullScreen", "preventer");
    player->releaseAvmCore();
    EXPECT_TRUE(view->dispatchOrientationChanging(Orientation::kDefault, Orientation::kUpsideDown));
    view->dispatchOrientationChange(Orientation::kDefault, Orientation::kUpsideDown);
    view->dispatchFullScreen(false, false);
    EXPECT_TRUE(consoleLines().empty());
    EXPECT_TRUE(heard().empty());
}

}  // namespace
}  // namespace Quenvar
