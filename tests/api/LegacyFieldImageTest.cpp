// File images of legacy movies' text fields over a loopback server: a timeline field's
// initial HTML places an empty holder clip for its image and loads the file into it
// through the legacy loader, with the movie's rights; an image without a size takes the
// loaded size and the text wraps beside it. Addresses the URL checks refuse, and another
// host's image that no policy file grants, load nothing.
//
// The grid font field (embedded fonts: a device unit is a twip) is 3040 twips wide;
// "aaaa" is 400 twips and a space 50, so six words fit a free line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/display/GridFontField.h"
#include "text/classic/LineRuns.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/PngEncoder.h"

namespace Quenvar {
namespace {

using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
using textclassic::ImageTag;
using textclassic::RichEdit;

constexpr const char* kWords = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";

// A version 8 movie at `url` whose field "field" (HTML, wrapping, 3040 twips wide) holds
// `html` as its initial text.
std::vector<uint8_t> fieldMovie(const std::string& html) {
    gridfield::Look look;
    look.flags = gridfield::kWrapped | textclassic::kHtml;
    look.width = 3040;
    swfwriter::MovieDescription movie = gridfield::layoutMovie(8, look);
    movie.frameSize = swfwriter::Rect{0, 8000, 0, 8000};
    auto& tags = movie.frames[0].tags;
    std::get<swfwriter::EditText>(tags[1]).initialText = html;
    std::get<swfwriter::EditText>(tags[1]).flags |= textclassic::kHasInitialText;
    swfwriter::PlaceObject place;
    place.characterId = gridfield::kField;
    place.depth = 1;
    place.matrix = swfwriter::Matrix{};
    place.name = "field";
    tags.push_back(swfwriter::Tag{place});
    return swfwriter::writeMovie(movie);
}

class LegacyFieldImageTest : public LoopbackStageWorld {
protected:
    // The field of the movie at `url` once its first frame placed it.
    RichEdit* loadField(const std::string& url, const std::string& html) {
        root = loadRootMovie(*this, *player, fieldMovie(html), url);
        for (coreplayer::SObject* at = root->rootObject ? root->rootObject->firstChild.get() : nullptr; at;
             at = at->nextSibling.get())
            if (at->name == "field") node = at;
        return node ? node->richEdit() : nullptr;
    }
    // The queue's pass, then the network until `done`.
    bool loadUntil(const std::function<bool()>& done) {
        player->doUrlRequests(false);
        return runUntil([&] {
            player->doNetworkStep();
            return done();
        });
    }
    // The left inset of each line, device units.
    std::vector<int32_t> leftMargins(RichEdit& field) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < field.lineCount(); ++i) {
            textclassic::LineLayoutInfo info;
            field.layoutLineRuns(i, info);
            out.push_back(info.leftMargin);
        }
        return out;
    }
    static std::string png(uint32_t width, uint32_t height) {
        const std::vector<uint8_t> file = swfwriter::encodePng(
            width, height, std::vector<swfwriter::Rgba>(width * height, {200, 10, 10, 255}));
        return std::string(file.begin(), file.end());
    }

    coreplayer::ScriptPlayer* root = nullptr;
    coreplayer::SObject* node = nullptr;
};

TEST_F(LegacyFieldImageTest, ATimelineFieldsImageLoadsIntoItsHolderAndTheTextWrapsBesideIt) {
    const std::string picture = png(40, 30);
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: image/png\r\n", picture));
    });
    ASSERT_TRUE(server.listening());
    RichEdit* field = loadField(server.url("/games/main.swf"),
                                std::string("<img src=\"pic.png\" hspace=\"0\" vspace=\"0\">") + kWords);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->imageTags().size(), 1u);
    const ImageTag& image = *field->imageTags()[0];
    ASSERT_TRUE(image.hasChild);
    coreplayer::SObject* holder = node->childAtDepth(image.childDepth);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->character->id, coreplayer::CharacterId::ScriptSprite);
    EXPECT_EQ(holder->name, image.id) << "the image takes the holder's name";
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(leftMargins(*field)[0], 0) << "an image of no size yet takes no room";

    ASSERT_TRUE(loadUntil([&] { return image.loaded != 0; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/games/pic.png") << "relative to the movie";
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    coreplayer::SObject* shown = node->childAtDepth(image.childDepth);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->timeline, nullptr);
    EXPECT_EQ(shown->name, image.id) << "the loaded movie took the holder's place";
    coreplayer::SObject* mask = node->childAtDepth(image.childDepth + 10000);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(shown->aux().maskPartner, mask) << "the loaded movie is clipped to the field, not its holder";
    EXPECT_EQ(mask->aux().maskPartner, shown);
    // 800 twips beside the first line, which is 1000 twips high and holds the image's
    // 600: five words fit it, the next line is free again.
    const std::vector<int32_t> margins = leftMargins(*field);
    ASSERT_GE(margins.size(), 2u);
    EXPECT_EQ(margins[0], 800);
    EXPECT_EQ(margins[1], 0);
    // A left image below version 9 stands at its hspace.
    EXPECT_EQ(image.x, 0);
    EXPECT_EQ(shown->matrix.tx, 0);
}

TEST_F(LegacyFieldImageTest, AnImageWithASizeScalesTheLoadedContentToIt) {
    const std::string picture = png(40, 30);
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: image/png\r\n", picture));
    });
    ASSERT_TRUE(server.listening());
    RichEdit* field = loadField(server.url("/main.swf"), "x");
    ASSERT_NE(field, nullptr);
    field->setText(std::string("<img src=\"pic.png\" id=\"pic\" width=\"20\" height=\"60\">") + kWords, true);
    ASSERT_EQ(field->imageTags().size(), 1u);
    const ImageTag& image = *field->imageTags()[0];
    EXPECT_EQ(node->childAtDepth(image.childDepth)->name, "pic");
    ASSERT_TRUE(loadUntil([&] { return image.loaded != 0; }));
    EXPECT_EQ(image.width, 20);
    EXPECT_EQ(image.height, 60);
    EXPECT_DOUBLE_EQ(image.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(image.scaleY, 2.0);
    coreplayer::SObject* shown = node->childAtDepth(image.childDepth);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, "pic");
    EXPECT_DOUBLE_EQ(shown->matrix.getA(), 0.5);
}

// Nothing reaches the server for an address the legacy loader's checks refuse; the holder
// stays empty and the text as it was.
TEST_F(LegacyFieldImageTest, RefusedAddressesLoadNothing) {
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(404, "", "")); });
    ASSERT_TRUE(server.listening());
    RichEdit* field = loadField(server.url("/main.swf"), "x");
    ASSERT_NE(field, nullptr);
    const char* const sources[] = {"file:///etc/hosts.png", "asfunction:go,pic.png", "javascript:go('.png')",
                                   "print:pic.png", "vbscript:x.gif"};
    for (const char* src : sources) {
        ASSERT_TRUE(field->setText(std::string("<img src=\"") + src + "\">aaaa", true)) << src;
        ASSERT_EQ(field->imageTags().size(), 1u) << src;
        const ImageTag& image = *field->imageTags()[0];
        EXPECT_TRUE(image.hasChild) << src;
        player->doUrlRequests(false);
        runFor(0.05);
        EXPECT_FALSE(image.loaded) << src;
        EXPECT_EQ(field->text(), u" aaaa") << src;
    }
    EXPECT_TRUE(server.requests().empty());
}

// An id from the HTML names the holder, whose path the load takes: one that would make
// the path name another clip loads nothing, and the field's sibling stays.
TEST_F(LegacyFieldImageTest, AnIdThatIsNoPlainNameLoadsNothing) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: image/png\r\n", png(4, 4)));
    });
    ASSERT_TRUE(server.listening());
    RichEdit* field = loadField(server.url("/main.swf"), "x");
    ASSERT_NE(field, nullptr);
    for (const char* id : {"../field", "/field", "_parent", "_PARENT", "_level0", "a.b", "a:b", "_root"}) {
        ASSERT_TRUE(field->setText(std::string("<img src=\"pic.png\" id=\"") + id + "\">", true)) << id;
        player->doUrlRequests(false);
        runFor(0.05);
        EXPECT_EQ(root->rootObject->firstChild.get(), node) << id << ": the field stays in its place";
        EXPECT_FALSE(field->imageTags()[0]->loaded) << id;
    }
    EXPECT_TRUE(server.requests().empty());
}

// With checkPolicyFile an image of the movie's own host loads at once; one of another
// host waits for that host's policy file, and without one nothing is loaded.
TEST_F(LegacyFieldImageTest, CheckPolicyFileLoadsOnlyWhatAPolicyFileGrants) {
    const std::string picture = png(4, 4);
    std::vector<std::string> paths;
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        paths.push_back(request.path);
        if (request.path == "/crossdomain.xml")
            write(answer(404, "", ""));
        else
            write(answer(200, "Content-Type: image/png\r\n", picture));
    });
    ASSERT_TRUE(server.listening());
    RichEdit* field = loadField(server.url("/main.swf"), "x");
    ASSERT_NE(field, nullptr);
    field->setText("<img src=\"own.png\" checkPolicyFile=\"true\">", true);
    const ImageTag* image = field->imageTags()[0].get();
    ASSERT_TRUE(loadUntil([&] { return image->loaded != 0; }));
    EXPECT_EQ(paths, std::vector<std::string>{"/own.png"});

    std::string other = server.url("/other.png");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    paths.clear();
    field->setText("<img src=\"" + other + "\" checkPolicyFile=\"true\">", true);
    image = field->imageTags()[0].get();
    loadUntil([&] { return !paths.empty(); });
    runFor(0.2);
    player->doUrlRequests(false);
    runFor(0.1);
    EXPECT_EQ(paths, std::vector<std::string>{"/crossdomain.xml"});
    EXPECT_FALSE(image->loaded);
}

}  // namespace
}  // namespace Quenvar
