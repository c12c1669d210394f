// File images of a script TextField's HTML text: an img tag whose src names an image
// file is shown by a Loader that becomes a child of the field's node, placed where the
// text flow puts the image, and loads the file from a loopback server; addresses the
// calling code may not load leave the image empty.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/LoaderObject.h"
#include "api/text/TextFieldObject.h"
#include "display/node/SObject.h"
#include "tests/api/LoopbackStageWorld.h"
#include "text/classic/LineRuns.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/PngEncoder.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

class TextFieldImageLoadTest : public LoopbackStageWorld {
protected:
    // A TextField made and given `html` by code of `code`.
    Atom fieldWith(coreplayer::PlayerCodeContext* code, const std::string& html) {
        MethodFrameScope frame(core, code);
        const Atom field = keep(construct(definition("TextField", "vantor.text")));
        set(field, "width", intToAtom(300));
        set(field, "multiline", kTrueAtom);
        set(field, "wordWrap", kTrueAtom);
        set(field, "htmlText", text(html.c_str()));
        return field;
    }
    coreplayer::PlayerCodeContext* codeAt(const std::string& url) {
        return movieCodeContext(
            *this, *player, 30,
            player->securityContexts.getContextInSandbox(url, 30, true, SecurityContext::kRemote));
    }
    static coreplayer::SObject* nodeOf(Atom field) {
        return static_cast<TextFieldObject*>(atomObject(field))->sobject();
    }
};

TEST_F(TextFieldImageLoadTest, AFileImageLoadsIntoALoaderChildOfTheField) {
    const std::vector<uint8_t> pngFile =
        swfwriter::encodePng(4, 3, std::vector<swfwriter::Rgba>(12, {200, 10, 10, 255}));
    const std::string png(pngFile.begin(), pngFile.end());
    std::vector<std::string> paths;
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        paths.push_back(request.path);
        write(answer(200, "Content-Type: image/png\r\n", png));
    });
    ASSERT_TRUE(server.listening());
    coreplayer::PlayerCodeContext* code = codeAt(server.url("/main.swf"));
    const Atom field =
        fieldWith(code, "<img src=\"" + server.url("/pic.png") +
                            "\" id=\"pic\" width=\"8\" height=\"6\" hspace=\"3\" vspace=\"5\">");
    coreplayer::SObject* node = nodeOf(field);
    ASSERT_NE(node, nullptr);
    textclassic::RichEdit* edit = node->richEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->imageTags().size(), 1u);
    const textclassic::ImageTag& image = *edit->imageTags()[0];
    EXPECT_TRUE(image.loadAsUrl);
    ASSERT_TRUE(image.hasChild);
    coreplayer::SObject* child = node->childAtDepth(image.childDepth);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->name, "pic");
    auto* loader = dynamic_cast<LoaderObject*>(child->getScriptObject());
    ASSERT_NE(loader, nullptr);
    // A left image from version 9: hspace plus the frame of 2 pixels across, vspace
    // plus 2 down (the field's box starts at 0).
    EXPECT_EQ(child->matrix.tx, (3 + 2) * 20);
    EXPECT_EQ(child->matrix.ty, (5 + 2) * 20);
    // A Sprite beside it under the field's node masks it to the field's box.
    const coreplayer::SObject* mask = child->aux().maskPartner;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->parent.get(), node);
    EXPECT_NE(mask->getScriptObject(), nullptr);
    {
        MethodFrameScope frame(core, code);
        EXPECT_EQ(call(field, "getImageReference", {text("pic")}), loader->toAtom());
    }
    ASSERT_TRUE(runUntil([&] { return loader->content() != nullptr; }));
    EXPECT_EQ(paths, std::vector<std::string>{"/pic.png"});
    // New text without the image takes the Loader out of the field.
    {
        MethodFrameScope frame(core, code);
        set(field, "htmlText", text("plain"));
    }
    EXPECT_TRUE(edit->imageTags().empty());
    EXPECT_EQ(node->firstChild.get(), nullptr);
}

// A file image without a size takes the loaded size: the field lays its text out again
// beside it and tells its listeners of the change.
TEST_F(TextFieldImageLoadTest, AFileImageWithoutASizeTakesTheLoadedSizeAndTheTextWrapsBesideIt) {
    const std::vector<uint8_t> pngFile =
        swfwriter::encodePng(40, 30, std::vector<swfwriter::Rgba>(1200, {200, 10, 10, 255}));
    const std::string png(pngFile.begin(), pngFile.end());
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: image/png\r\n", png));
    });
    ASSERT_TRUE(server.listening());
    coreplayer::PlayerCodeContext* code = codeAt(server.url("/main.swf"));
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    const Atom field =
        fieldWith(code, "<img src=\"" + server.url("/pic.png") + "\" hspace=\"0\" vspace=\"0\">" + words);
    textclassic::RichEdit* edit = nodeOf(field)->richEdit();
    ASSERT_EQ(edit->imageTags().size(), 1u);
    const textclassic::ImageTag& image = *edit->imageTags()[0];
    EXPECT_EQ(image.width, 0);
    const auto firstLineInset = [&] {
        textclassic::LineLayoutInfo info;
        edit->layoutLineRuns(0, info);
        return info.leftMargin;
    };
    EXPECT_EQ(firstLineInset(), 0);
    ASSERT_TRUE(runUntil([&] { return image.loaded != 0; }));
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    EXPECT_GT(firstLineInset(), 0) << "the first line starts beside the image";
}

// A src that names a display-object class of the field's movie's domain makes an
// instance of it; a class of another kind is never constructed, and a name that makes
// no display object falls back to a load of the name.
TEST_F(TextFieldImageLoadTest, AClassNameImageIsAnInstanceOfThatDisplayObjectClass) {
    coreplayer::PlayerCodeContext* code = codeAt("http://site.example/main.swf");
    struct Case {
        const char* src;
        bool instance;
    } const cases[] = {{"vantor.display.Sprite", true},
                       {"vantor.net.URLLoader", false},
                       {"vantor.display.DisplayObject", false},
                       {"no.such.Class", false}};
    for (const Case& c : cases) {
        const Atom field =
            fieldWith(code, std::string("<img src=\"") + c.src + "\" id=\"pic\" width=\"8\" height=\"6\">x");
        coreplayer::SObject* node = nodeOf(field);
        ASSERT_NE(node->richEdit(), nullptr) << c.src;
        ASSERT_EQ(node->richEdit()->imageTags().size(), 1u) << c.src;
        const textclassic::ImageTag& image = *node->richEdit()->imageTags()[0];
        EXPECT_EQ(image.loadAsUrl == 0, c.instance) << c.src;
        coreplayer::SObject* child = node->firstChild.get();
        ASSERT_NE(child, nullptr) << c.src;
        EXPECT_EQ(child->name, "pic") << c.src;
        DisplayObject* object = child->getScriptObject();
        ASSERT_NE(object, nullptr) << c.src;
        EXPECT_EQ(dynamic_cast<LoaderObject*>(object) == nullptr, c.instance) << c.src;
        MethodFrameScope frame(core, code);
        EXPECT_EQ(call(field, "getImageReference", {text("pic")}), object->toAtom()) << c.src;
    }
}

TEST_F(TextFieldImageLoadTest, AddressesTheCallerMayNotLoadLeaveTheImageEmpty) {
    coreplayer::PlayerCodeContext* code = codeAt("http://site.example/main.swf");
    // A local file is refused by the load itself: no Loader stays. The others start a
    // load that brings nothing (nothing answers for them).
    struct Case {
        const char* src;
        bool refusedAtOnce;
    } const cases[] = {
        {"file:///etc/hosts.png", true}, {"app:/secret.png", false}, {"http://[bad.png", false}};
    for (const Case& c : cases) {
        const Atom field =
            fieldWith(code, std::string("<img src=\"") + c.src + "\" width=\"8\" height=\"6\">text");
        coreplayer::SObject* node = nodeOf(field);
        ASSERT_NE(node, nullptr) << c.src;
        ASSERT_NE(node->richEdit(), nullptr) << c.src;
        EXPECT_EQ(node->richEdit()->imageTags().size(), 1u) << c.src;
        EXPECT_EQ(textOf(get(field, "text")).size(), 5u) << c.src;
        coreplayer::SObject* child = node->firstChild.get();
        EXPECT_EQ(child == nullptr, c.refusedAtOnce) << c.src;
        if (!child) continue;
        auto* loader = dynamic_cast<LoaderObject*>(child->getScriptObject());
        ASSERT_NE(loader, nullptr) << c.src;
        runFor(0.2);
        EXPECT_EQ(loader->content(), nullptr) << c.src;
    }
}

}  // namespace
}  // namespace Quenvar
