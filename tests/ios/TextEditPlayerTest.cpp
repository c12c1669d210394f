// The native editor over a field of a real writer movie, through the platform view
// client: the player's activate request finds the field with the text focus, the editor
// shows its text and holds its weak reference, typing enters the player and replaces the
// field's text, and Return hands the key to the player, takes the focus away and shows
// the engine's text again.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "ios/shell/view/CTViewClient.h"
#include "player/view/View.h"
#include "tests/ios/TextEditFieldWorld.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

namespace ios {
namespace {

namespace sw = swfwriter;

// An input field of 100 x 30 pixels at (10, 20), holding "abc".
std::vector<uint8_t> fieldMovie() {
    sw::EditText text;
    text.id = 1;
    text.bounds = {0, 2000, 0, 600};
    text.initialText = "abc";
    sw::PlaceObject place;
    place.characterId = 1;
    place.depth = 1;
    place.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, 200, 400};
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 6400, 0, 9600};
    movie.frames.push_back(sw::Frame{std::nullopt, {sw::Tag{text}, sw::Tag{place}}});
    return sw::writeMovie(movie);
}

class TextEditPlayer : public testing::KeyWindowStageViewWorld {
protected:
    void SetUp() override {
        KeyWindowStageViewWorld::SetUp();
        file = fieldMovie();
        player.setAvmCore(new movietest::RecordingAvmCore(&player));
        coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(&player);
        player.rootMovie = movie;
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        player.movieLoaded = true;
        stage = std::make_shared<CTStageView>(host::CGRect{{0, 0}, {320, 480}}, nullptr);
        stage->setContentSize({320, 480});
        window->addSubview(stage);
        playerView = coreplayer::View::create(&player, &player.displayList);
        player.displayList.view = playerView;
        auto madeClient = std::make_unique<CTViewClient>(playerView, stage.get(), nullptr);
        client = madeClient.get();
        playerView->setClient(std::move(madeClient));
        for (coreplayer::SObject* at = player.displayList.getRoot()->firstChild; at && !node;
             at = at->nextSibling)
            node = at->childAtDepth(1);
    }
    void TearDown() override {
        if (host::UITextControl* first = host::UITextControl::currentFirstResponder())
            first->resignFirstResponder();
        stage->removeFromSuperview();
        stage.reset();
        KeyWindowStageViewWorld::TearDown();
    }
    textclassic::RichEdit& edit() { return *node->richEdit(); }
    std::string fieldText() { return edit().getTextRange(0, edit().textLength, "\n"); }

    std::vector<uint8_t> file;
    movietest::RecordingPlayer player;
    std::shared_ptr<CTStageView> stage;
    coreplayer::View* playerView = nullptr;
    CTViewClient* client = nullptr;
    coreplayer::SObject* node = nullptr;
};

TEST_F(TextEditPlayer, TheFocusedFieldIsEditedNativelyAndReturnGivesItBack) {
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->richEdit(), nullptr);
    TextEditController& editor = *client->textEdit;
    // Without the text focus there is nothing to edit.
    client->activateSoftKeyboard(true);
    EXPECT_EQ(editor.focusedRichEdit(), nullptr);
    EXPECT_FALSE(editor.hasTextInputField());

    player.displayList.setTextFocus(node, true);
    client->activateSoftKeyboard(true);
    ASSERT_EQ(editor.focusedRichEdit(), &edit());
    EXPECT_TRUE(editor.hasEditFieldObject());
    host::UITextField& native = editor.textInputField();
    EXPECT_EQ(native.text(), u"abc");
    EXPECT_TRUE(native.isFirstResponder());
    EXPECT_TRUE(edit().editFlags & TextEditController::kNativeEdit);
    EXPECT_TRUE(editor.isKeyboardActive());

    ASSERT_TRUE(native.typeText(u"de"));
    EXPECT_EQ(fieldText(), "abcde");

    native.pressReturn();
    EXPECT_FALSE(edit().editFlags & TextEditController::kNativeEdit);
    EXPECT_EQ(player.displayList.liveFocusedTextField(), nullptr);
    EXPECT_FALSE(editor.hasEditFieldObject());
    EXPECT_TRUE(native.isHidden());
    EXPECT_FALSE(editor.isKeyboardActive());
    EXPECT_EQ(fieldText(), "abcde");
}

}  // namespace
}  // namespace ios
