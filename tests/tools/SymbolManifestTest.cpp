// The game's symbol manifest tool as the build runs it: the declarations it writes
// from a manifest, and the faults that stop the build with the symbol they concern.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen/RecordWriter.h"
#include "tools/swf/Json.h"

namespace {

namespace fs = std::filesystem;

class SymbolManifestTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("symbols_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs the tool on a manifest of the symbols given; keeps what it printed.
    // With `uses`, the names the code reaches, written beside the manifest.
    int run(const std::string& symbols, const std::string& mode, const std::string& handwritten = "",
            const std::string& uses = "") {
        const fs::path manifest = m_dir / "manifest.json";
        if (!uses.empty()) std::ofstream(m_dir / "uses.json") << "{\"classes\": {" << uses << "}}\n";
        std::ofstream(manifest) << "{\"handwritten\": [" << handwritten << "], "
                                << (uses.empty() ? "" : "\"uses\": \"uses.json\", ") << "\"symbols\": ["
                                << symbols << "]}\n";
        const std::string command = std::string(PYTHON_PATH) + " " + SYMBOLS_TOOL + " " + manifest.string() +
                                    " " + mode + " > " + (m_dir / "stdout").string() + " 2> " +
                                    (m_dir / "stderr").string();
        const int status = std::system(command.c_str());
        m_stdout = read(m_dir / "stdout");
        m_stderr = read(m_dir / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
    std::string m_stdout;
    std::string m_stderr;
};

// The 16-bit little-endian samples of a scene's sound, from their base64.
std::vector<int16_t> decodedSamples(const std::string& base64) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    for (char c : base64) {
        if (c == '=') break;
        group = group << 6 | uint32_t(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(uint8_t(group >> bits));
        }
    }
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

TEST_F(SymbolManifestTool, WritesOneDeclarationPerSymbolNamedAsItsBlock) {
    const std::string symbols =
        R"j({"class": "Glimmerhop_fla.torpedo_seq_372", "kind": "timeline", "frames": 275,
            "scripts": {"145": "stop", "1": "stop", "126": "stop"}},
           {"class": "Bob", "kind": "timeline", "frames": 41, "labels": {"loop": 9},
            "scripts": {"41": "gotoAndPlay(\"loop\")", "1": "gotoAndPlay(random(38, 2))", "5": "gotoAndStop(2)"}},
           {"class": "Holder", "kind": "timeline", "children": [{"name": "clip", "type": "Glimmerhop_fla.torpedo_seq_372"},
                                                            {"name": "go", "type": "vantor.display.SimpleButton"}]},
           {"class": "UFO_takeoff.wav", "kind": "sound", "milliseconds": 300},
           {"class": "levelpic01", "kind": "image", "base": "res_base"},
           {"class": "Font05", "kind": "font", "face": "DejaVuSans-Bold"})j";
    ASSERT_EQ(run(symbols, "--list", R"("res_base")"), 0) << m_stderr;
    EXPECT_EQ(m_stdout,
              "Glimmerhop_fla_torpedo_seq_372.decl\nBob.decl\nHolder.decl\nUFO_takeoff_wav.decl\nlevelpic01."
              "decl\nFont05.decl\n");
    ASSERT_EQ(run(symbols, "--out " + (m_dir / "out").string(), R"("res_base")"), 0) << m_stderr;
    const std::string timeline = read(m_dir / "out" / "Glimmerhop_fla_torpedo_seq_372.decl");
    EXPECT_NE(timeline.find("package Glimmerhop_fla {\n    dynamic class torpedo_seq_372 extends "
                            "vantor.display.MovieClip {"),
              std::string::npos)
        << timeline;
    // Frame scripts in frame order, so the constructor registers them so.
    EXPECT_NE(timeline.find("frame1():void : generated stop;\n        internal function frame126():void : "
                            "generated stop;\n        internal function frame145()"),
              std::string::npos)
        << timeline;
    // A goto passes its frame, label or random draw through as written.
    EXPECT_NE(
        read(m_dir / "out" / "Bob.decl")
            .find("frame1():void : generated gotoAndPlay(random(38, 2));\n        internal function "
                  "frame5():void : generated gotoAndStop(2);\n        internal function frame41():void : "
                  "generated gotoAndPlay(\"loop\");"),
        std::string::npos)
        << read(m_dir / "out" / "Bob.decl");
    const std::string holder = read(m_dir / "out" / "Holder.decl");
    EXPECT_NE(
        holder.find("var clip:Glimmerhop_fla.torpedo_seq_372;\n        var go:vantor.display.SimpleButton;"),
        std::string::npos)
        << holder;
    EXPECT_NE(read(m_dir / "out" / "UFO_takeoff_wav.decl").find("function wav() : generated(null, null);"),
              std::string::npos);
    EXPECT_NE(read(m_dir / "out" / "levelpic01.decl").find("dynamic class levelpic01 extends res_base {"),
              std::string::npos);
    EXPECT_NE(read(m_dir / "out" / "Font05.decl").find("extends vantor.text.Font"), std::string::npos);
}

// The scene opens with the stubs of the hand-written blocks and then the symbols', each
// naming the record the generator writes for the block; a child is defined before the
// sprite that places it by name, a label sits on its frame, and a sound is the art's
// samples at the length its symbol gives, starting and ending at 0, bound to its class.
TEST_F(SymbolManifestTool, TheSceneNamesEveryRecordBasesFirst) {
    const std::string symbols =
        R"({"class": "Holder", "kind": "timeline", "frames": 3, "labels": {"loop": 2},
            "children": [{"name": "pic", "type": "levelpic01", "symbol": "levelpic01"},
                         {"name": "num", "type": "vantor.text.TextField", "font": "Font05", "size": 24,
                          "text": "18"}]},
           {"class": "Font05", "kind": "font", "face": "DejaVuSans-Bold"},
           {"class": "levelpic01", "kind": "image", "base": "res_base"},
           {"class": "beep", "kind": "sound", "milliseconds": 50})";
    ASSERT_EQ(run(symbols, "--scene " + (m_dir / "scene.json").string(), R"("res_base", "Zureruza.Web")"), 0)
        << m_stderr;
    const swfwriter::JsonValue scene = swfwriter::parseJson(read(m_dir / "scene.json"));
    std::vector<std::string> stubs;
    std::vector<std::string> identifiers;
    std::vector<std::pair<double, std::string>> bound;
    std::vector<double> sprites;
    const swfwriter::JsonValue* holder = nullptr;
    const swfwriter::JsonValue* sound = nullptr;
    const swfwriter::JsonValue* font = nullptr;
    const swfwriter::JsonValue* field = nullptr;
    for (const swfwriter::JsonValue& tag : scene.find("frames")->items.at(0).find("tags")->items) {
        if (const swfwriter::JsonValue* block = tag.find("doAbc")) {
            stubs.push_back(block->find("name")->text);
            identifiers.push_back(block->find("identifier")->text);
        }
        if (const swfwriter::JsonValue* sprite = tag.find("sprite")) {
            sprites.push_back(sprite->find("id")->number);
            if (sprite->find("frames")->items.size() == 3) holder = sprite;
        }
        if (const swfwriter::JsonValue* found = tag.find("sound")) sound = found;
        if (const swfwriter::JsonValue* found = tag.find("font")) font = found;
        if (const swfwriter::JsonValue* found = tag.find("editText")) {
            field = found;
            EXPECT_NE(font, nullptr) << "the font is defined before the field that draws with it";
            EXPECT_EQ(holder, nullptr) << "the field is defined before the sprite that places it";
        }
        if (const swfwriter::JsonValue* classes = tag.find("symbolClass"))
            for (const swfwriter::JsonValue& pair : classes->items)
                bound.emplace_back(pair.items.at(0).number, pair.items.at(1).text);
    }
    EXPECT_EQ(stubs, (std::vector<std::string>{"res_base", "Zureruza_Web", "Holder", "Font05", "levelpic01",
                                               "beep"}));
    for (size_t i = 0; i < stubs.size(); ++i) {
        std::string hex;
        for (uint8_t byte : abcgen::decl::recordIdentifier(stubs[i])) {
            static const char kDigits[] = "0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        EXPECT_EQ(identifiers.at(i), hex) << stubs[i];
    }
    ASSERT_EQ(sprites.size(), 2u);
    ASSERT_NE(sound, nullptr) << "a sound symbol is a sound of the movie";
    const double rate = sound->find("rate")->number;
    const std::vector<int16_t> samples = decodedSamples(sound->find("samples")->text);
    EXPECT_EQ(samples.size(), size_t(rate * 50 / 1000)) << "the sound lasts the length its symbol gives";
    ASSERT_GT(samples.size(), 2u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000) << "the sound is heard";
    ASSERT_NE(font, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->find("text")->text, "18");
    EXPECT_EQ(field->find("font")->items.at(0).number, font->find("id")->number);
    EXPECT_EQ(field->find("font")->items.at(1).number, 24 * 20) << "the size in twips";
    EXPECT_EQ(bound, (std::vector<std::pair<double, std::string>>{{sprites[1], "Holder"},
                                                                  {font->find("id")->number, "Font05"},
                                                                  {sprites[0], "levelpic01"},
                                                                  {sound->find("id")->number, "beep"}}))
        << "the picture is defined first, as Holder places it";
    ASSERT_NE(holder, nullptr);
    const swfwriter::JsonValue& first = holder->find("frames")->items.at(0);
    const swfwriter::JsonValue* child = first.find("tags")->items.at(1).find("place");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->find("name")->text, "pic");
    EXPECT_EQ(child->find("id")->number, sprites[0]);
    const swfwriter::JsonValue* text = first.find("tags")->items.at(2).find("place");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->find("name")->text, "num");
    EXPECT_EQ(text->find("id")->number, field->find("id")->number);
    EXPECT_EQ(holder->find("frames")->items.at(1).find("label")->text, "loop");
}

// A child with frames or children of its own is a clip of no class, defined where it is
// placed, its own children inside it, each child at its position in pixels; a child
// whose variable the base class declares has none in the generated class.
TEST_F(SymbolManifestTool, InlineClipsArePlacedWithTheirChildrenAtTheirPositions) {
    const std::string symbols =
        R"({"class": "Marker", "kind": "timeline", "base": "marker_base"},
           {"class": "Course", "kind": "timeline",
            "children": [{"name": "lev01", "x": 12.5, "y": -4, "children": [
                             {"name": "ramps", "frames": 3, "labels": {"up": 2},
                              "children": [{"name": "g01_h0", "symbol": "Marker", "x": 30, "y": 40}]}]},
                         {"name": "pic", "field": false, "frames": 1}]})";
    ASSERT_EQ(run(symbols, "--out " + (m_dir / "out").string(), R"("marker_base")"), 0) << m_stderr;
    const std::string course = read(m_dir / "out" / "Course.decl");
    EXPECT_NE(course.find("var lev01:vantor.display.MovieClip;"), std::string::npos) << course;
    EXPECT_EQ(course.find("var pic"), std::string::npos) << course;
    EXPECT_NE(read(m_dir / "out" / "Marker.decl").find("class Marker extends marker_base {"),
              std::string::npos);
    ASSERT_EQ(run(symbols, "--scene " + (m_dir / "scene.json").string(), R"("marker_base")"), 0) << m_stderr;
    const swfwriter::JsonValue scene = swfwriter::parseJson(read(m_dir / "scene.json"));
    std::map<double, const swfwriter::JsonValue*> sprites;
    double marker = 0;
    for (const swfwriter::JsonValue& tag : scene.find("frames")->items.at(0).find("tags")->items) {
        if (const swfwriter::JsonValue* sprite = tag.find("sprite")) {
            sprites[sprite->find("id")->number] = sprite;
        }
        if (const swfwriter::JsonValue* classes = tag.find("symbolClass"))
            for (const swfwriter::JsonValue& pair : classes->items)
                if (pair.items.at(1).text == "Marker") marker = pair.items.at(0).number;
    }
    // The place record of the child named `name` on a sprite's first frame.
    auto placed = [&](const swfwriter::JsonValue* sprite,
                      const std::string& name) -> const swfwriter::JsonValue* {
        for (const swfwriter::JsonValue& tag : sprite->find("frames")->items.at(0).find("tags")->items)
            if (const swfwriter::JsonValue* place = tag.find("place"))
                if (const swfwriter::JsonValue* named = place->find("name"); named && named->text == name)
                    return place;
        return nullptr;
    };
    const swfwriter::JsonValue* courseSprite = nullptr;
    for (const auto& [id, sprite] : sprites)
        if (placed(sprite, "lev01")) courseSprite = sprite;
    ASSERT_NE(courseSprite, nullptr);
    const swfwriter::JsonValue* level = placed(courseSprite, "lev01");
    EXPECT_EQ(level->find("matrix")->find("tx")->number, 250) << "pixels in twips";
    EXPECT_EQ(level->find("matrix")->find("ty")->number, -80);
    ASSERT_NE(placed(courseSprite, "pic"), nullptr) << "a clip without a variable is still placed";
    const swfwriter::JsonValue* levelSprite = sprites.at(level->find("id")->number);
    const swfwriter::JsonValue* ramps = placed(levelSprite, "ramps");
    ASSERT_NE(ramps, nullptr);
    const swfwriter::JsonValue* rampsSprite = sprites.at(ramps->find("id")->number);
    EXPECT_EQ(rampsSprite->find("frames")->items.size(), 3u);
    EXPECT_EQ(rampsSprite->find("frames")->items.at(1).find("label")->text, "up");
    const swfwriter::JsonValue* gem = placed(rampsSprite, "g01_h0");
    ASSERT_NE(gem, nullptr);
    EXPECT_EQ(gem->find("id")->number, marker) << "the marker symbol, defined before the clips that place it";
    EXPECT_LT(marker, ramps->find("id")->number);
    EXPECT_EQ(gem->find("matrix")->find("tx")->number, 600);
    EXPECT_EQ(gem->find("matrix")->find("ty")->number, 800);
}

// An inline clip with shapes draws, in place of its flat picture, one shape of the parts
// given for a frame, each part with a fill of its own (so overlapping parts add up to
// their union for a hit test), from that frame on: replaced by the parts of a later
// frame, or taken away by an empty list; a child's scale is its placement's matrix.
TEST_F(SymbolManifestTool, DrawnClipsShowTheirPartsFromTheirFramesOn) {
    const std::string symbols =
        R"({"class": "Course", "kind": "timeline",
            "children": [{"name": "floor", "shapes": {"1": [{"rect": [0, -150, 1000, 1000]},
                                                              {"circle": [40, 40, 10]}]}},
                         {"name": "stone", "x": 5, "y": 6, "scaleX": 0.5, "scaleY": 0.25, "frames": 3,
                          "shapes": {"1": [{"poly": [0, 0, 10, 0, 0, 10]}], "2": [{"rect": [0, 0, 2, 2]}], "3": []}},
                         {"name": "ramps", "shapes": {}}]})";
    ASSERT_EQ(run(symbols, "--scene " + (m_dir / "scene.json").string()), 0) << m_stderr;
    const swfwriter::JsonValue scene = swfwriter::parseJson(read(m_dir / "scene.json"));
    std::map<double, const swfwriter::JsonValue*> shapes, sprites;
    for (const swfwriter::JsonValue& tag : scene.find("frames")->items.at(0).find("tags")->items) {
        if (const swfwriter::JsonValue* shape = tag.find("shape")) shapes[shape->find("id")->number] = shape;
        if (const swfwriter::JsonValue* sprite = tag.find("sprite"))
            sprites[sprite->find("id")->number] = sprite;
    }
    // The tags of frame `frame` (from 0) of the clip placed as `name` in the course.
    const swfwriter::JsonValue* course = std::prev(sprites.end())->second;
    auto childPlace = [&](const std::string& name) -> const swfwriter::JsonValue* {
        for (const swfwriter::JsonValue& tag : course->find("frames")->items.at(0).find("tags")->items)
            if (const swfwriter::JsonValue* place = tag.find("place"))
                if (place->find("name") && place->find("name")->text == name) return place;
        return nullptr;
    };
    auto frameTags = [&](const std::string& name, size_t frame) -> const std::vector<swfwriter::JsonValue>& {
        return sprites.at(childPlace(name)->find("id")->number)
            ->find("frames")
            ->items.at(frame)
            .find("tags")
            ->items;
    };
    const std::vector<swfwriter::JsonValue>& floor = frameTags("floor", 0);
    ASSERT_EQ(floor.size(), 1u);
    const swfwriter::JsonValue* ground = shapes.at(floor[0].find("place")->find("id")->number);
    EXPECT_EQ(ground->find("fills")->items.size(), 2u) << "one fill per part";
    EXPECT_EQ(ground->find("lines"), nullptr) << "no outline widens a zone";
    const std::vector<swfwriter::JsonValue>& path = ground->find("path")->items;
    ASSERT_GE(path.size(), 6u);
    EXPECT_EQ(path[0].items.at(0).text, "fill0");
    EXPECT_EQ(path[1].items.at(1).number, 0);
    EXPECT_EQ(path[1].items.at(2).number, -3000) << "pixels in twips";
    EXPECT_EQ(path[3].items.at(1).number, 20000);
    size_t circleEdges = 0;
    for (size_t i = 7; i < path.size(); ++i) circleEdges += path[i].items.at(0).text == "line";
    EXPECT_EQ(circleEdges, 32u) << "a circle is a closed polygon of 32 sides";
    EXPECT_EQ(path[6].items.at(1).number, 2) << "the second part fills with the second style";

    const swfwriter::JsonValue* stone = childPlace("stone");
    EXPECT_EQ(stone->find("matrix")->find("a")->number, 0.5);
    EXPECT_EQ(stone->find("matrix")->find("d")->number, 0.25);
    EXPECT_EQ(stone->find("matrix")->find("tx")->number, 100);
    const swfwriter::JsonValue* second = frameTags("stone", 1).at(0).find("place");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->find("move")->boolean) << "frame 2 replaces the picture at its depth";
    EXPECT_NE(second->find("id")->number, frameTags("stone", 0).at(0).find("place")->find("id")->number);
    const swfwriter::JsonValue* third = frameTags("stone", 2).at(0).find("remove");
    ASSERT_NE(third, nullptr) << "an empty frame takes the picture away";
    EXPECT_EQ(third->find("depth")->number, 1);
    EXPECT_TRUE(frameTags("ramps", 0).empty()) << "a clip of no parts draws nothing";
}

// A sound symbol that no recipe of the art makes stops the scene with its name.
TEST_F(SymbolManifestTool, ASoundTheArtDoesNotMakeStopsTheScene) {
    EXPECT_EQ(run(R"({"class": "Hum_unheard", "kind": "sound", "milliseconds": 100})",
                  "--scene " + (m_dir / "scene.json").string()),
              1);
    EXPECT_NE(m_stderr.find("no sound is made for the sound symbol Hum_unheard"), std::string::npos)
        << m_stderr;
    EXPECT_FALSE(fs::exists(m_dir / "scene.json"));
}

// A child's moves place it anew from the frames they give on, by its depth alone: the
// keys a move leaves out stay the child's own, so a clip keeps its instance (and what
// the game set on it) while its timeline carries it.
TEST_F(SymbolManifestTool, ChildrenMoveFromTheFramesTheirMovesGive) {
    const std::string symbols =
        R"({"class": "Kite", "kind": "timeline", "frames": 30,
            "children": [{"name": "tail", "x": 2, "y": 3},
                         {"name": "sail", "x": 10, "y": 20, "scaleY": 0.5,
                          "moves": {"12": {"y": -40, "scaleY": 1}, "5": {"x": 15}}}]})";
    ASSERT_EQ(run(symbols, "--scene " + (m_dir / "scene.json").string()), 0) << m_stderr;
    const swfwriter::JsonValue scene = swfwriter::parseJson(read(m_dir / "scene.json"));
    const swfwriter::JsonValue* kite = nullptr;
    for (const swfwriter::JsonValue& tag : scene.find("frames")->items.at(0).find("tags")->items)
        if (const swfwriter::JsonValue* sprite = tag.find("sprite")) kite = sprite;
    ASSERT_NE(kite, nullptr);
    const std::vector<swfwriter::JsonValue>& frames = kite->find("frames")->items;
    ASSERT_EQ(frames.size(), 30u);
    double sailDepth = 0;
    for (const swfwriter::JsonValue& tag : frames[0].find("tags")->items)
        if (const swfwriter::JsonValue* named = tag.find("place")->find("name");
            named && named->text == "sail")
            sailDepth = tag.find("place")->find("depth")->number;
    ASSERT_NE(sailDepth, 0);
    const struct {
        size_t frame;
        double tx, ty, d;
    } moves[] = {{5, 300, 400, 0.5}, {12, 200, -800, 0}};
    for (const auto& move : moves) {
        const std::vector<swfwriter::JsonValue>& tags = frames.at(move.frame - 1).find("tags")->items;
        ASSERT_EQ(tags.size(), 1u) << move.frame;
        const swfwriter::JsonValue* place = tags[0].find("place");
        EXPECT_TRUE(place->find("move")->boolean) << move.frame;
        EXPECT_EQ(place->find("depth")->number, sailDepth) << move.frame;
        EXPECT_EQ(place->find("id"), nullptr) << "the same instance moves";
        const swfwriter::JsonValue* matrix = place->find("matrix");
        EXPECT_EQ(matrix->find("tx")->number, move.tx) << move.frame;
        EXPECT_EQ(matrix->find("ty")->number, move.ty) << move.frame;
        if (move.d)
            EXPECT_EQ(matrix->find("d")->number, move.d) << "an unmoved scale stays the child's own";
        else
            EXPECT_EQ(matrix->find("d"), nullptr) << "a scale of 1 is no entry";
    }
    for (size_t frame : {2u, 6u, 13u, 30u})
        EXPECT_TRUE(frames.at(frame - 1).find("tags")->items.empty()) << frame;
}

// The art's pictures, as the game's clips show them from frame to frame: a timeline
// replaces a shape by moving another to its depth, but keeps a sprite or a text field
// it placed before (a move does not change what they show, and a seek back keeps a
// sprite at the depth). So a picture of layers alone is one shape, each layer drawn
// over the one before; a picture of one line of text is its text field, its box where
// the text stands, and another text takes its place by a removal and a placing; a
// picture two clips show is one character. (The medal stars, the locator's count and
// the counter's digits are pictures the art draws so.)
TEST_F(SymbolManifestTool, ArtPicturesAreCharactersTheirClipsCanSwap) {
    const std::string symbols =
        R"({"class": "Cexplosion", "kind": "timeline", "frames": 31},
           {"class": "Locator", "kind": "timeline", "children": [{"name": "num", "x": 0, "y": 0, "frames": 20}]},
           {"class": "Glimmerhop_fla.pointszoom_225", "kind": "timeline", "frames": 20,
            "children": [{"name": "points", "children": [{"name": "num1", "frames": 11},
                                                         {"name": "num2", "frames": 11}]}]},
           {"class": "Font01", "kind": "font", "face": "DejaVuSans"},
           {"class": "Font05", "kind": "font", "face": "DejaVuSans-Bold"})";
    ASSERT_EQ(run(symbols, "--scene " + (m_dir / "scene.json").string()), 0) << m_stderr;
    const swfwriter::JsonValue scene = swfwriter::parseJson(read(m_dir / "scene.json"));
    std::map<double, const swfwriter::JsonValue*> shapes, sprites, texts;
    std::map<std::string, double> classes;
    for (const swfwriter::JsonValue& tag : scene.find("frames")->items.at(0).find("tags")->items) {
        if (const swfwriter::JsonValue* shape = tag.find("shape")) shapes[shape->find("id")->number] = shape;
        if (const swfwriter::JsonValue* sprite = tag.find("sprite"))
            sprites[sprite->find("id")->number] = sprite;
        if (const swfwriter::JsonValue* text = tag.find("editText")) texts[text->find("id")->number] = text;
        if (const swfwriter::JsonValue* bound = tag.find("symbolClass"))
            for (const swfwriter::JsonValue& pair : bound->items)
                classes[pair.items.at(1).text] = pair.items.at(0).number;
    }
    auto tags = [&](double sprite, size_t frame) -> const std::vector<swfwriter::JsonValue>& {
        return sprites.at(sprite)->find("frames")->items.at(frame).find("tags")->items;
    };
    auto child = [&](double sprite, const std::string& name) {
        for (const swfwriter::JsonValue& tag : tags(sprite, 0))
            if (const swfwriter::JsonValue* place = tag.find("place"))
                if (place->find("name") && place->find("name")->text == name)
                    return place->find("id")->number;
        return -1.0;
    };

    // The stars: a shape of several layers at frame 2, moved over by another at frame 6.
    const double stars = classes.at("Cexplosion");
    const swfwriter::JsonValue* burst = tags(stars, 1).at(0).find("place");
    ASSERT_NE(burst, nullptr);
    ASSERT_EQ(shapes.count(burst->find("id")->number), 1u) << "a picture of layers is one shape";
    size_t layers = 1;
    for (const swfwriter::JsonValue& step : shapes.at(burst->find("id")->number)->find("path")->items)
        layers += step.items.at(0).text == "newStyles";
    EXPECT_GT(layers, 2u) << "each layer begins styles of its own";
    const swfwriter::JsonValue* spread = tags(stars, 5).at(0).find("place");
    ASSERT_NE(spread, nullptr);
    EXPECT_TRUE(spread->find("move") && spread->find("move")->boolean);
    EXPECT_EQ(shapes.count(spread->find("id")->number), 1u);

    // The count: text fields in their boxes, the second taking the first one's place.
    const double count = child(classes.at("Locator"), "num");
    const swfwriter::JsonValue* one = tags(count, 1).at(0).find("place");
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(texts.count(one->find("id")->number), 1u) << "one line of text is its text field";
    EXPECT_EQ(one->find("matrix"), nullptr);
    EXPECT_LT(texts.at(one->find("id")->number)->find("bounds")->items.at(2).number, 0)
        << "the box stands where the text does, above the ball";
    const std::vector<swfwriter::JsonValue>& two = tags(count, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].find("remove")->find("depth")->number, 1);
    EXPECT_EQ(two[1].find("place")->find("move"), nullptr);
    EXPECT_EQ(texts.count(two[1].find("place")->find("id")->number), 1u);

    // The counter's first two digits: one character for each picture they share.
    const double points = child(classes.at("Glimmerhop_fla.pointszoom_225"), "points");
    const double first = child(points, "num1"), second = child(points, "num2");
    for (size_t frame : {0u, 4u})
        EXPECT_EQ(tags(first, frame).at(0).find("place")->find("id")->number,
                  tags(second, frame).at(0).find("place")->find("id")->number)
            << "frame " << frame + 1;
}

// What the code would miss at run time stops the build instead.
TEST_F(SymbolManifestTool, AGapInTheManifestFailsWithTheSymbolNamed) {
    const struct {
        const char* symbols;
        const char* message;
    } cases[] = {
        {R"({"class": "A", "kind": "timeline", "frames": 10, "scripts": {"11": "stop"}})",
         "symbol 1 (A): the frame script of frame 11 is outside its 10 frames"},
        {R"({"class": "A", "kind": "timeline", "frames": 10, "labels": {"loop": 0}})",
         "symbol 1 (A): the label loop is outside its 10 frames"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "b", "type": "B"}]})",
         "A: the child b has the type B, which is no symbol class"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "b", "symbol": "B"}]})",
         "A: the child b places B, which the manifest lacks"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "b"}, {"name": "b"}]})",
         "symbol 1 (A): the child 'b' is no name or is named twice"},
        {R"({"class": "A", "kind": "image", "frames": 1})",
         "symbol 1 (A): an image clip has its high-resolution picture on frame 2"},
        {R"({"class": "A", "kind": "sound", "scripts": {"1": "stop"}, "milliseconds": 10})",
         "symbol 1 (A): only a timeline symbol has frame scripts, labels and children"},
        {R"({"class": "A", "kind": "sound", "milliseconds": 0})",
         "symbol 1 (A): a sound has a length in milliseconds"},
        {R"({"class": "A", "kind": "sound", "milliseconds": 12.5})",
         "symbol 1 (A): a sound has a length in milliseconds"},
        {R"({"class": "A", "kind": "sound", "tone": 440})",
         "symbol 1 (A): a sound has a length in milliseconds"},
        {R"({"class": "A", "kind": "font"})", "symbol 1 (A): a font names the face it embeds"},
        {R"({"class": "A", "kind": "timeline"}, {"class": "A", "kind": "timeline"})",
         "symbol 2 (A): the class is listed twice"},
        {R"({"class": "a..b", "kind": "timeline"})", "symbol 1 (a..b): the class is no qualified name"},
        {R"({"class": "A", "kind": "button"})",
         "symbol 1 (A): the kind is one of font, image, sound, timeline"},
        {R"({"class": "A", "kind": "timeline", "scripts": {"1": "play"}})",
         "symbol 1 (A): frame 1 has the unknown script 'play'"},
        {R"j({"class": "A", "kind": "timeline", "frames": 10, "scripts": {"1": "gotoAndPlay(0)"}})j",
         "symbol 1 (A): frame 1 has the unknown script 'gotoAndPlay(0)'"},
        {R"j({"class": "A", "kind": "timeline", "frames": 10, "scripts": {"2": "gotoAndStop(11)"}})j",
         "symbol 1 (A): frame 2 goes to frame 11 beyond its 10 frames"},
        {R"j({"class": "A", "kind": "timeline", "frames": 10, "labels": {"rest": 3},
             "scripts": {"9": "gotoAndPlay(\"loop\")"}})j",
         "symbol 1 (A): frame 9 goes to the label loop, which it lacks"},
        {R"j({"class": "A", "kind": "timeline", "frames": 40, "scripts": {"1": "gotoAndPlay(random(38, 4))"}})j",
         "symbol 1 (A): frame 1 draws frames beyond its 40 frames"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "t", "type": "vantor.text.TextField",
                                                             "font": "B"}]},
            {"class": "B", "kind": "timeline"})",
         "A: the child t draws with B, which is no font symbol, or is no text field"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "t", "font": "F"}]},
            {"class": "F", "kind": "font", "face": "DejaVuSans"})",
         "A: the child t draws with F, which is no font symbol, or is no text field"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "t", "type": "vantor.text.TextField",
                                                             "font": "F", "size": 0}]},
            {"class": "F", "kind": "font", "face": "DejaVuSans"})",
         "A: the child t has a size of 1 to 200 pixels, a width of 1 to 2000 and a text"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "t", "type": "vantor.text.TextField"}]})",
         "A: the text field t names the font it draws with"},
        {R"({"class": "A", "kind": "timeline", "base": "nowhere"})",
         "A: the base nowhere is neither a hand-written class nor a symbol class"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "frames": 0}]})",
         "symbol 1 (A): the inline clip c is a MovieClip of 1 or more frames and places no symbol"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "children": [], "symbol": "A"}]})",
         "symbol 1 (A): the inline clip c is a MovieClip of 1 or more frames and places no symbol"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "frames": 2, "labels": {"up": 3}}]})",
         "symbol 1 (A): the label up of c is outside its 2 frames"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "children": [{"name": "d"},
                                                                                       {"name": "d"}]}]})",
         "symbol 1 (A): c: the child 'd' is no name or is named twice"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "children": [{"name": "d",
                                                                                        "symbol": "B"}]}]})",
         "A: the child d places B, which the manifest lacks"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "x": "left"}]})",
         "symbol 1 (A): the child c has an x of pixels"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "field": 0}]})",
         "symbol 1 (A): the child c has a field of true or false"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "scaleY": 0}]})",
         "symbol 1 (A): the child c has a scaleY of a number other than 0"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "shapes": {"2": []}}]})",
         "symbol 1 (A): the shapes of c are rect, circle or poly parts by frames of its 1"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "shapes": {"1": [{"rect": [0, 0, 0, 5]}]}}]})",
         "symbol 1 (A): the shapes of c are rect, circle or poly parts by frames of its 1"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "shapes": {"1": [{"poly": [0, 0, 1, 1]}]}}]})",
         "symbol 1 (A): the shapes of c are rect, circle or poly parts by frames of its 1"},
        {R"({"class": "A", "kind": "timeline", "children": [{"name": "c", "shapes": {"1": [{"star": [0, 0, 1]}]}}]})",
         "symbol 1 (A): the shapes of c are rect, circle or poly parts by frames of its 1"},
        {R"({"class": "A", "kind": "timeline", "frames": 4, "children": [{"name": "c", "moves": {"5": {"x": 1}}}]})",
         "symbol 1 (A): the moves of c are places of x, y, scaleX and scaleY by frames 2 to 4"},
        {R"({"class": "A", "kind": "timeline", "frames": 4, "children": [{"name": "c", "moves": {"1": {"x": 1}}}]})",
         "symbol 1 (A): the moves of c are places of x, y, scaleX and scaleY by frames 2 to 4"},
        {R"({"class": "A", "kind": "timeline", "frames": 4, "children": [{"name": "c", "moves": {"2": {"alpha": 1}}}]})",
         "symbol 1 (A): the moves of c are places of x, y, scaleX and scaleY by frames 2 to 4"},
        {R"({"class": "A", "kind": "timeline", "frames": 4, "children": [{"name": "c", "moves": {"2": {"scaleX": 0}}}]})",
         "symbol 1 (A): the moves of c are places of x, y, scaleX and scaleY by frames 2 to 4"},
        {R"({"class": "A", "kind": "timeline", "frames": 4, "children": [{"name": "c", "frames": 9, "children": [
               {"name": "d", "moves": {"10": {"y": 2}}}]}]})",
         "symbol 1 (A): c: the moves of d are places of x, y, scaleX and scaleY by frames 2 to 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.symbols, "--list"), 1) << c.symbols;
        EXPECT_NE(m_stderr.find(c.message), std::string::npos) << m_stderr;
    }
}

// Each class, child, label and frame the code reaches must be in the manifest: a child
// by a path through the children of inline clips and of the symbols children place,
// names built at run time by a range.
TEST_F(SymbolManifestTool, WhatTheCodeReachesMustBeInTheManifest) {
    const std::string symbols =
        R"({"class": "Gem", "kind": "timeline", "frames": 82, "labels": {"loop": 11}},
           {"class": "Sel", "kind": "timeline", "frames": 4, "children": [{"name": "check", "children": [
               {"name": "bubble", "frames": 5}]}]},
           {"class": "Table", "kind": "timeline", "children": [{"name": "nar1", "type": "Sel"},
                                                            {"name": "nar2", "type": "Sel"}]})";
    const std::string met =
        R"("Gem": {"labels": ["loop"], "frames": 82}, "Sel": {"childFrames": {"check.bubble": 5}},
           "Table": {"children": ["nar{1..2}", "nar2.check.bubble"]}, "Base": {})";
    EXPECT_EQ(run(symbols, "--list", R"("Base")", met), 0) << m_stderr;
    const struct {
        const char* uses;
        const char* message;
    } cases[] = {
        {R"("Missing": {})", "Missing: the code uses the class, which the manifest lacks"},
        {R"("Table": {"children": ["nar{1..3}"]})",
         "Table: the code reaches nar3, which the symbol does not place"},
        {R"("Table": {"children": ["nar1.check.title"]})",
         "Table: the code reaches nar1.check.title, which the symbol does not place"},
        {R"("Gem": {"labels": ["end"]})", "Gem: the code goes to the label end, which the symbol lacks"},
        {R"("Gem": {"frames": 83})", "Gem: the code needs 83 frames"},
        {R"("Sel": {"childFrames": {"check.bubble": 6}})", "Sel: the code needs check.bubble with 6 frames"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(symbols, "--list", R"("Base")", c.uses), 1) << c.uses;
        EXPECT_NE(m_stderr.find(c.message), std::string::npos) << m_stderr;
    }
}

}  // namespace
