// The contact sheet of the game's image clips (write_symbols.py --contact-sheet, drawn by
// the gamecontactsheet target): each image clip of the manifest has a cell of its two
// pictures, neither of them blank, and no picture of one group of clips is the picture of
// a clip of another group, as when a drawing module answers for clips it does not draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/display/Picture.h"
#include "tools/swf/Json.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

sw::JsonValue sheetJson(const std::string& path) {
    std::ifstream in(path);
    return sw::parseJson(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

uint32_t sheetColour(const std::string& hex) {
    return 0xFF000000u | uint32_t(std::stoul(hex.substr(1), nullptr, 16));
}

struct SheetBox {
    int x, y, width, height;
};

SheetBox boxOf(const sw::JsonValue& value) {
    return {int(value.items.at(0).number), int(value.items.at(1).number), int(value.items.at(2).number),
            int(value.items.at(3).number)};
}

// The box's pixels that are not the box's own background.
size_t paintedIn(const Picture& sheet, SheetBox box, uint32_t background) {
    size_t painted = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) painted += sheet.at(x, y) != background;
    return painted;
}

uint64_t digestOf(const Picture& sheet, SheetBox box) {
    uint64_t value = 0xcbf29ce484222325ull;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) value = (value ^ sheet.at(x, y)) * 0x100000001b3ull;
    return value;
}

TEST(GameContactSheet, EveryImageClipShowsTwoPicturesOfItsOwn) {
    const Picture sheet = readPng(GAME_CONTACT_SHEET);
    ASSERT_GT(sheet.width, 0) << GAME_CONTACT_SHEET;
    const sw::JsonValue index = sheetJson(GAME_CONTACT_SHEET_CELLS);
    const uint32_t background = sheetColour(index.find("boxBackground")->text);

    const sw::JsonValue manifest = sheetJson(GAME_SYMBOLS_MANIFEST);
    std::set<std::string> images;
    for (const sw::JsonValue& symbol : manifest.find("symbols")->items)
        if (symbol.find("kind")->text == "image") images.insert(symbol.find("class")->text);

    std::set<std::string> shown;
    std::map<uint64_t, std::pair<std::string, std::string>> pictures;  // digest: group, class
    for (const sw::JsonValue& cell : index.find("cells")->items) {
        const std::string name = cell.find("class")->text, group = cell.find("group")->text;
        EXPECT_TRUE(images.count(name)) << name << " is no image clip of the manifest";
        shown.insert(name);
        for (size_t frame = 0; frame < 2; ++frame) {
            const SheetBox box = boxOf(cell.find("frames")->items.at(frame));
            ASSERT_LE(box.x + box.width, sheet.width) << name;
            ASSERT_LE(box.y + box.height, sheet.height) << name;
            // At least a fiftieth of the box: the smallest pictures, a bar's cap or a
            // digit, fill a tenth of it.
            EXPECT_GT(paintedIn(sheet, box, background), size_t(box.width * box.height / 50))
                << name << " frame " << frame + 1 << " is blank";
        }
        const uint64_t digest = digestOf(sheet, boxOf(cell.find("frames")->items.at(0)));
        const auto [found, added] = pictures.emplace(digest, std::make_pair(group, name));
        if (!added) {
            EXPECT_EQ(found->second.first, group)
                << name << " (" << group << ") shows the picture of " << found->second.second << " ("
                << found->second.first << ")";
        }
    }
    for (const std::string& name : images) EXPECT_TRUE(shown.count(name)) << name << " has no cell";
}

}  // namespace
}  // namespace rendertest
