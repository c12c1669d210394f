// The text-input client operations of an InteractiveObject on a stage with a view:
// "textInput" from an insert, the refusal of an insert from inside its own listener, the
// answers read from the view's client (here a plain object with data fields, so every
// method call fails), and the answers without a client or a view.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/display/InteractiveObject.h"
#include "base/geom/SRECT.h"
#include "tests/api/StageViewWorld.h"

namespace Quenvar {
namespace {

class TextInputClientTest : public StageViewWorld {
protected:
    void SetUp() override {
        StageViewWorld::SetUp();
        sprite = newSprite();
        call(stage, "addChild", {sprite});
    }
    InteractiveObject* object() { return static_cast<InteractiveObject*>(atomObject(sprite)); }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    Atom client(const std::vector<std::pair<const char*, Atom>>& fields) {
        const Atom made = keep(construct(definition("Object", "")));
        for (const auto& [name, value] : fields) set(made, name, value);
        view->imeClient = atomObject(made);
        return made;
    }

    Atom sprite = 0;
};

// An insert sends "textInput" and answers whether it was prevented; an insert from
// inside that listener is refused and sends nothing, and the next insert works again.
TEST_F(TextInputClientTest, AnInsertSendsTextInputAndCannotNestInItsListener) {
    listen(sprite, "textInput", "a");
    EXPECT_FALSE(object()->insertText(u"hi"));
    listen(sprite, "textInput", "preventer");
    EXPECT_TRUE(object()->insertText(u"ho"));
    call(sprite, "removeEventListener", {text("textInput"), listeners->listener("preventer")});
    listen(sprite, "textInput", "inserter");
    EXPECT_FALSE(object()->insertText(u"first"));
    EXPECT_EQ(log().insertAnswers, std::vector<bool>{false});
    EXPECT_EQ(log().texts, (std::vector<std::u16string>{u"hi", u"ho", u"ho", u"first", u"first"}));
    call(sprite, "removeEventListener", {text("textInput"), listeners->listener("inserter")});
    EXPECT_FALSE(object()->insertText(u"after"));
    EXPECT_EQ(log().texts.back(), u"after");
    call(stage, "removeChild", {sprite});
    const size_t heardBefore = log().texts.size();
    EXPECT_FALSE(object()->insertText(u"off stage"));
    EXPECT_EQ(log().texts.size(), heardBefore) << "no view, no dispatch";
}

// Ranges and layout come from the client's fields; methods the client lacks fail, and a
// failed text read lets the client go. Without a client nothing answers.
TEST_F(TextInputClientTest, TheClientsAnswersAndTheirFailures) {
    int32_t start = 7, end = 7;
    bool hasClient = true;
    Zunder::SRECT bounds{1, 2, 3, 4};
    std::u16string text = u"kept";
    EXPECT_FALSE(object()->getCompositionRange(start, end));
    EXPECT_FALSE(object()->isVerticalTextLayout());
    EXPECT_FALSE(object()->getTextBounds(0, 1, bounds));
    EXPECT_FALSE(object()->getTextInRange(0, 1, text));
    EXPECT_EQ(text, u"kept");
    EXPECT_FALSE(object()->getSelectionRange(start, end, hasClient));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_FALSE(hasClient);

    struct Case {
        int32_t first, last;
        bool range;
    };
    for (const Case& c : {Case{3, 3, false}, Case{0, 1, true}, Case{-1, 4, false}}) {
        client({{"compositionStartIndex", intToAtom(c.first)}, {"compositionEndIndex", intToAtom(c.last)}});
        EXPECT_EQ(object()->getCompositionRange(start, end), c.range) << c.first << ".." << c.last;
        EXPECT_EQ(start, c.first);
        EXPECT_EQ(end, c.last);
    }
    client({});
    EXPECT_TRUE(object()->isVerticalTextLayout()) << "undefined counts as vertical";
    client({{"verticalTextLayout", kFalseAtom}});
    EXPECT_FALSE(object()->isVerticalTextLayout());
    EXPECT_FALSE(object()->getTextBounds(0, 1, bounds)) << "the client has no getTextBounds";
    EXPECT_EQ(bounds.xmin, 1);
    EXPECT_EQ(bounds.ymax, 4);
    object()->selectRange(0, 1);
    EXPECT_FALSE(object()->getTextInRange(0, 1, text));
    EXPECT_EQ(view->getImeClient(), nullptr) << "a failed read lets the client go";

    listen(sprite, "textInput", "a");
    client({});
    object()->confirmComposition(u"done", false);
    EXPECT_TRUE(log().texts.empty()) << "the client's confirmation failed";
    EXPECT_EQ(view->getImeClient(), nullptr);
}

TEST_F(TextInputClientTest, ACompositionListenerOnThePathCounts) {
    EXPECT_FALSE(object()->hasCompositionListener());
    listen(stage, "imeStartComposition", "a");
    EXPECT_TRUE(object()->hasCompositionListener());
}

}  // namespace
}  // namespace Quenvar
