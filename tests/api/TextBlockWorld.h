#pragma once
// The world of the text-block tests: a player with the process record that holds the
// text engine glue, Liberation Sans opened for the expected advances, and short forms
// for making formats, elements, blocks and lines. Text is "_sans" (the device Arial,
// Liberation Sans here) at 20 pixels unless a test says otherwise.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/globals/CoreGlobals.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/SfntFont.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {

constexpr const char* kTextBlockSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr double kTextBlockSize = 20;

// A player whose answer to the scaled font metrics query a test sets.
class TextBlockPlayer : public coreplayer::CorePlayer {
public:
    using coreplayer::CorePlayer::CorePlayer;
    bool scalesFontMetrics() override { return scaledMetrics; }
    bool scaledMetrics = false;
};

class TextBlockWorld : public PlayerStageWorld<TextBlockPlayer> {
protected:
    void SetUp() override {
        PlayerStageWorld<TextBlockPlayer>::SetUp();
        sans = std::make_unique<coreplayer::fonttest::OpenedFont>(
            coreplayer::fonttest::readFontFile(kTextBlockSans));
        ASSERT_NE(sans->font, nullptr);
    }
    // The process record holds the text engine glue.
    void beforeStage() override {
        globals.init();
        player->attachGlobals(globals);
    }
    void TearDown() override {
        sans.reset();
        PlayerStageWorld<TextBlockPlayer>::TearDown();
        globals.shutdown();
    }
    Atom engine(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.text.engine"), args));
    }
    Atom format(const char* font = "_sans", double size = kTextBlockSize) {
        return engine("ElementFormat", {engine("FontDescription", {text(font)}), number(size)});
    }
    Atom element(const char* content, Atom elementFormat) {
        return engine("TextElement", {text(content), elementFormat});
    }
    // A text element of UTF-8 text.
    Atom utf8Element(const char* content, Atom elementFormat) {
        const Atom utf8 =
            keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(content), int32_t(std::strlen(content)))
                     ->toAtom());
        return engine("TextElement", {utf8, elementFormat});
    }
    Atom block(Atom content) { return engine("TextBlock", {content}); }
    // The block of "one two three" laid out one word a line: its element and its three lines.
    struct ThreeWordLines {
        Atom content, block;
        std::vector<Atom> lines;
    };
    ThreeWordLines threeWordLines() {
        ThreeWordLines made;
        made.content = element("one two three", format());
        made.block = block(made.content);
        Atom previous = kNullObjectAtom;
        for (const char* word : {"one", "two", "three"}) {
            previous = line(made.block, previous, widthOf(word) + 0.01);
            made.lines.push_back(previous);
        }
        return made;
    }
    Atom line(Atom textBlock, Atom previous, double width, bool fit = false) {
        return call(textBlock, "createTextLine",
                    {previous, number(width), number(0), fit ? kTrueAtom : kFalseAtom});
    }
    double numberOf(Atom object, const char* property) { return core->toNumber(get(object, property)); }
    std::string read(Atom object, const char* property) { return textOf(get(object, property)); }
    // The pixel width of ASCII text in the font at the test size.
    double widthOf(const std::string& ascii) const {
        coreplayer::FontStatus status = 0;
        double units = 0;
        for (char c : ascii)
            units += coreplayer::horizontalAdvance(&status, sans->font,
                                                   coreplayer::glyphForChar(&status, sans->font, uint8_t(c)));
        return units * kTextBlockSize / coreplayer::unitsPerEm(sans->font);
    }
    // A Vector of the engine class `className` holding `items`.
    Atom engineVector(const char* className, const std::vector<Atom>& items) {
        ClassClosure* itemClass =
            static_cast<ClassClosure*>(atomObject(definition(className, "vantor.text.engine")));
        auto* vectors =
            static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(itemClass));
        ObjectVectorObject* vector = vectors->newVector();
        for (uint32_t i = 0; i < items.size(); ++i) vector->setUintProperty(i, items[i]);
        return keep(vector->toAtom());
    }
    Atom tabStops(const std::vector<double>& positions) {
        std::vector<Atom> stops;
        for (double position : positions)
            stops.push_back(engine("TabStop", {text("start"), number(position)}));
        return engineVector("TabStop", stops);
    }
    Atom group(const std::vector<Atom>& children) {
        return engine("GroupElement", {engineVector("ContentElement", children)});
    }
    std::vector<std::string> lineTexts(Atom textBlock) {
        std::vector<std::string> out;
        for (Atom at = get(textBlock, "firstLine"); at != kNullObjectAtom; at = get(at, "nextLine"))
            out.push_back(read(at, "textBlockBeginIndex") + "+" + read(at, "rawTextLength"));
        return out;
    }

    coreplayer::CoreGlobals globals;
    std::unique_ptr<coreplayer::fonttest::OpenedFont> sans;
};

}  // namespace Quenvar
