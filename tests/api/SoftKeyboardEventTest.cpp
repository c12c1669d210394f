// The platform's soft keyboard notices reach scripts through the stage view: "about to
// show" and "shown" go to the focused object and bubble, only the first cancelable;
// "hidden" goes to the object that raised the keyboard, which is then forgotten; each
// sets the keyboard's rectangle; without a focused object or owner nothing is heard.

#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/view/View.h"
#include "tests/api/StageViewWorld.h"

namespace Quenvar {
namespace {

using coreplayer::View;

class SoftKeyboardEvents : public StageViewWorld {
protected:
    void SetUp() override {
        StageViewWorld::SetUp();
        parent = newSprite();
        field = newSprite();
        owner = newSprite();
        call(stage, "addChild", {parent});
        call(parent, "addChild", {field});
        call(stage, "addChild", {owner});
        Listeners::types().clear();
        Listeners::calls().clear();
    }
    static DisplayObject* object(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom)); }
    void focus(Atom atom) { player->displayList.focusedObject = atom ? object(atom)->sobject() : nullptr; }

    Atom parent = 0, field = 0, owner = 0;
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

TEST_F(SoftKeyboardEvents, TheFocusObjectHearsAUserTriggeredDeactivateWhenNoOwnerAsksForTheKeyboard) {
    listen(field, "softKeyboardDeactivate", "a");
    listen(owner, "softKeyboardDeactivate", "b");
    focus(field);
    view->setKeyboardOwner(object(owner));
    EXPECT_FALSE(view->keyboardOwnerNeedsSoftKeyboard());
    set(owner, "needsSoftKeyboard", kTrueAtom);
    EXPECT_TRUE(view->keyboardOwnerNeedsSoftKeyboard());
    EXPECT_TRUE(view->dispatchSoftKeyboardEvent(View::kKeyboardShown, 0, 528, 640, 432, false));
    view->dispatchSoftKeyboardDeactivate();
    EXPECT_EQ(heard(), std::vector<std::string>{"a softKeyboardDeactivate"});
    EXPECT_EQ(view->softKeyboardRect, View::SoftKeyboardRect{});
    // The owner is still recorded: only the owner's own hide forgets it.
    EXPECT_TRUE(view->keyboardOwnerNeedsSoftKeyboard());
    view->setKeyboardOwner(nullptr);
    EXPECT_FALSE(view->keyboardOwnerNeedsSoftKeyboard());
    Listeners::types().clear();
    Listeners::calls().clear();
    focus(0);
    view->dispatchSoftKeyboardDeactivate();
    EXPECT_TRUE(heard().empty());
}

}  // namespace
}  // namespace Quenvar
