// The soft keyboard members of InteractiveObject over the player's stage view:
// `requestSoftKeyboard` gives an object that needs a keyboard the key focus and answers
// whether the view showed one; `softKeyboard` keeps a text field's keyboard type and
// passes its code to the view, while a platform without a soft keyboard keeps nothing
// and checks no name.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/script/PlayerErrorId.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/api/StageViewWorld.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SObject;

// A client whose keyboard the test chooses; it records each show and keyboard type.
class KeyboardClient final : public coreplayer::ViewClient {
public:
    using ViewClient::ViewClient;
    bool hasSoftKeyboard() override { return keyboard; }
    bool activateSoftKeyboard(bool activate) override {
        shows.push_back(activate);
        if (onShow) onShow();
        return shownAnswer;
    }
    void setSoftKeyboardType(int32_t type) override { types.push_back(type); }

    bool keyboard = true;
    bool shownAnswer = true;
    std::function<void()> onShow;
    std::vector<bool> shows;
    std::vector<int32_t> types;
};

class SoftKeyboardRequest : public StageViewWorld {
protected:
    void beforeStage() override {
        StageViewWorld::beforeStage();
        auto made = std::make_unique<KeyboardClient>(view);
        client = made.get();
        view->setClient(std::move(made));
    }
    static SObject* nodeOf(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom))->sobject(); }
    SObject* focused() { return player->displayList.focusedObject.get(); }
    Atom newField() { return keep(construct(definition("TextField", "vantor.text"))); }
    // Runs `body` while the display list has no view; the test's own count keeps the
    // view alive meanwhile.
    template <class Body>
    void withoutView(Body&& body) {
        view->incrementRef();
        player->displayList.view = nullptr;
        body();
        player->displayList.view = view;
        view->decrementRef();
    }

    KeyboardClient* client = nullptr;
};

TEST_F(SoftKeyboardRequest, AnObjectThatNeedsAKeyboardTakesTheFocusAndAnswersWhetherTheViewShowedIt) {
    struct Case {
        const char* name;
        bool needs;
        bool onStage;
        bool withView;
        bool keyboard;
        bool shownAnswer;
        bool answer;
        bool focused;
        size_t shows;
    };
    const Case cases[] = {
        {"no need", false, true, true, true, true, false, false, 0},
        {"off the stage", true, false, true, true, true, false, false, 0},
        {"no view", true, true, false, true, true, false, false, 0},
        {"no keyboard", true, true, true, false, true, false, true, 0},
        {"shown", true, true, true, true, true, true, true, 1},
        {"not shown", true, true, true, true, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->displayList.focusedObject = nullptr;
        client->keyboard = c.keyboard;
        client->shownAnswer = c.shownAnswer;
        client->shows.clear();
        const Atom sprite = newSprite();
        if (c.onStage) call(stage, "addChild", {sprite});
        set(sprite, "needsSoftKeyboard", c.needs ? kTrueAtom : kFalseAtom);
        Atom answer = 0;
        auto request = [&] { answer = call(sprite, "requestSoftKeyboard"); };
        if (c.withView)
            request();
        else
            withoutView(request);
        EXPECT_EQ(answer, c.answer ? kTrueAtom : kFalseAtom);
        EXPECT_EQ(focused() == nodeOf(sprite), c.focused);
        EXPECT_EQ(client->shows.size(), c.shows);
    }
}

// The view's show may move the focus (a native editor taking over); the object that
// asked takes it back.
TEST_F(SoftKeyboardRequest, TheObjectTakesTheFocusBackAfterTheShow) {
    const Atom asking = newSprite();
    const Atom other = newSprite();
    call(stage, "addChild", {asking});
    call(stage, "addChild", {other});
    set(asking, "needsSoftKeyboard", kTrueAtom);
    client->onShow = [&] {
        EXPECT_EQ(focused(), nodeOf(asking)) << "focused before the show";
        player->displayList.focusedObject = nodeOf(other);
    };
    EXPECT_EQ(call(asking, "requestSoftKeyboard"), kTrueAtom);
    EXPECT_EQ(focused(), nodeOf(asking));
}

TEST_F(SoftKeyboardRequest, ATextFieldKeepsEachKeyboardTypeAndTheViewGetsItsCode) {
    const Atom field = newField();
    EXPECT_EQ(read(field, "softKeyboard"), "default");
    const char* names[] = {"punctuation", "url", "number", "contact", "email", "default"};
    const std::vector<int32_t> codes = {1, 2, 3, 4, 5, 0};
    for (const char* name : names) {
        set(field, "softKeyboard", text(name));
        EXPECT_EQ(read(field, "softKeyboard"), name);
    }
    EXPECT_EQ(client->types, codes);
}

TEST_F(SoftKeyboardRequest, ASpriteAcceptsATypeButKeepsNone) {
    const Atom sprite = newSprite();
    set(sprite, "softKeyboard", text("url"));
    EXPECT_EQ(read(sprite, "softKeyboard"), "default");
    EXPECT_TRUE(client->types.empty());
}

// Only a platform with a soft keyboard checks the name; a name differing in case or a
// null is none of them.
TEST_F(SoftKeyboardRequest, AnUnknownNameIsRefusedOnlyWhereTheViewHasAKeyboard) {
    for (Atom object : {newField(), newSprite()}) {
        for (Atom value : {text("URL"), text("phone"), kNullObjectAtom}) {
            client->keyboard = true;
            const Raised error = raised([&] { set(object, "softKeyboard", value); });
            EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
            EXPECT_EQ(error.errorId, int32_t(coreplayer::PlayerErrorId::InvalidEnumeration));
            client->keyboard = false;
            set(object, "softKeyboard", value);
        }
    }
    EXPECT_TRUE(client->types.empty());
}

TEST_F(SoftKeyboardRequest, WithoutAViewOrKeyboardTheTypeReadsDefaultAndIsNotKept) {
    const Atom field = newField();
    set(field, "softKeyboard", text("email"));
    client->keyboard = false;
    EXPECT_EQ(read(field, "softKeyboard"), "default");
    set(field, "softKeyboard", text("url"));
    client->keyboard = true;
    EXPECT_EQ(read(field, "softKeyboard"), "email");
    withoutView([&] {
        EXPECT_EQ(read(field, "softKeyboard"), "default");
        set(field, "softKeyboard", text("number"));
    });
    EXPECT_EQ(read(field, "softKeyboard"), "email");
    EXPECT_EQ(client->types, std::vector<int32_t>{5});
}

}  // namespace
}  // namespace Quenvar
