// The platform's soft keyboard notices reach scripts through the stage view: "about to
// show" and "shown" go to the focused object and bubble, only the first cancelable;
// "hidden" goes to the object that raised the keyboard, which is then forgotten; each
// sets the keyboard's rectangle; without a focused object or owner nothing is heard.

#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerToplevel.h"
#include "player/view/View.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"

namespace Quenvar {
namespace {

using coreplayer::View;

class SoftKeyboardEvents : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        view = View::create(player.get(), &player->displayList);
        player->displayList.view = view;
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        stage = keep(playerCore->stage()->toAtom());
        parent = newSprite();
        field = newSprite();
        owner = newSprite();
        call(stage, "addChild", {parent});
        call(parent, "addChild", {field});
        call(stage, "addChild", {owner});
        Listeners::types().clear();
        Listeners::calls().clear();
    }
    void TearDown() override {
        listeners.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The player uses the world's core, which the world deletes.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        player->attachCollector(collector);
        auto* playerCore = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(playerCore);
        return playerCore;
    }
    Atom newSprite() { return keep(construct(definition("Sprite", "vantor.display"))); }
    static DisplayObject* object(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom)); }
    void focus(Atom atom) { player->displayList.focusedObject = atom ? object(atom)->sobject() : nullptr; }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        const ListenerLog& log = ListenerLog::ofThisThread();
        for (size_t i = 0; i < log.types.size(); ++i) lines.push_back(log.calls[i] + " " + log.types[i]);
        return lines;
    }

    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<coreplayer::CorePlayer> player;
    View* view = nullptr;
    Atom stage = 0, parent = 0, field = 0, owner = 0;
};

TEST_F(SoftKeyboardEvents, ShowingAndShownReachTheFocusedObjectAndBubbleAndOnlyShowingCanBePrevented) {
    for (const char* type : {"softKeyboardActivating", "softKeyboardActivate", "softKeyboardDeactivate"}) {
        listen(parent, type, "preventer");
        listen(owner, type, "a");
    }
    focus(field);
    view->setKeyboardOwner(object(owner));
    struct Case {
        int32_t kind;
        bool allowed;
        std::vector<std::string> heard;
        View::SoftKeyboardRect rect;
    };
    const Case cases[] = {
        {View::kKeyboardShowing, false, {"preventer softKeyboardActivating"}, {}},
        {View::kKeyboardShown, true, {"preventer softKeyboardActivate"}, {10, 200, 320, 216}},
        {3, true, {}, {10, 200, 320, 216}},
        {View::kKeyboardHidden, true, {"a softKeyboardDeactivate"}, {}},
        // The owner was forgotten: a second hide reaches no one.
        {View::kKeyboardHidden, true, {}, {}},
    };
    for (const Case& c : cases) {
        Listeners::types().clear();
        Listeners::calls().clear();
        EXPECT_EQ(view->dispatchSoftKeyboardEvent(c.kind, 10, 200, 320, 216, true), c.allowed) << c.kind;
        EXPECT_EQ(heard(), c.heard) << c.kind;
        EXPECT_EQ(view->softKeyboardRect, c.rect) << c.kind;
    }
    EXPECT_EQ(view->keyboardOwner.get(), nullptr);
}

TEST_F(SoftKeyboardEvents, WithoutAFocusedObjectNothingIsHeardAndTheObjectThatHidItHearsTheHide) {
    listen(parent, "softKeyboardActivating", "a");
    listen(field, "softKeyboardActivate", "a");
    listen(field, "softKeyboardDeactivate", "b");
    focus(0);
    EXPECT_TRUE(view->onSoftKeyboardChange(View::kKeyboardShowing, false));
    EXPECT_TRUE(view->dispatchSoftKeyboardEvent(View::kKeyboardShown, 1, 2, 3, 4, false));
    EXPECT_TRUE(heard().empty());
    view->onKeyboardDidHide(object(field));
    EXPECT_EQ(heard(), std::vector<std::string>{"b softKeyboardDeactivate"});
    EXPECT_EQ(view->softKeyboardRect, View::SoftKeyboardRect{});
}

}  // namespace
}  // namespace Quenvar
