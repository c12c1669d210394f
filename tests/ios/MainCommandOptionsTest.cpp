// The main command's words: every bad option is refused with the word and what is wrong
// with it, numbers outside their range are refused however many digits they have, and a
// bundle or a movie takes the place of the entry point's own bundle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ios/run/MainCommand.h"

namespace ios {
namespace {

// An entry point's own options, given the command line: as `extra` of the parse.
using EntryOptions = std::function<int(int argc, char** argv, int index)>;

MainCommandOptions parsedWords(std::vector<std::string> words, const EntryOptions& entry = {}) {
    words.insert(words.begin(), "glimmerhop");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    const int argc = int(argv.size());
    std::function<int(int)> extra;
    if (entry) extra = [&](int index) { return entry(argc, argv.data(), index); };
    return parseMainCommandOptions(argc, argv.data(), extra);
}

// What a refused command line is told.
std::string refusal(const std::vector<std::string>& words, const EntryOptions& extra = {}) {
    try {
        parsedWords(words, extra);
    } catch (const MainCommandOptionError& error) {
        return error.what();
    }
    return "(taken)";
}

TEST(MainCommandOptions, EachBadOptionIsRefusedWithWhatIsWrongWithIt) {
    struct Case {
        std::vector<std::string> words;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{"--frames", "-1"}, "--frames -1: frame counts are 1 to 1000000000"},
        {{"--frames", "0"}, "--frames 0: frame counts are 1 to 1000000000"},
        {{"--frames", "1000000001"}, "--frames 1000000001: frame counts are 1 to 1000000000"},
        // Past what 64 bits hold: not taken as the largest number there is.
        {{"--frames", "12345678901234567890"},
         "--frames 12345678901234567890: frame counts are 1 to 1000000000"},
        {{"--frames", "10x"}, "--frames 10x: frame counts are 1 to 1000000000"},
        {{"--frames", ""}, "--frames : frame counts are 1 to 1000000000"},
        {{"--frames", "+5"}, "--frames +5: frame counts are 1 to 1000000000"},
        {{"--every", "0"}, "--every 0: steps between written frames are 1 to 1000000000"},
        {{"--scale", "5"}, "--scale 5: screen scales are 1 to 4"},
        {{"--scale", "1.5"}, "--scale 1.5: screen scales are 1 to 4"},
        {{"--frames"}, "--frames: a value must follow"},
        {{"--out"}, "--out: a value must follow"},
        {{"--touches"}, "--touches: a value must follow"},
        {{"--bundle"}, "--bundle: a value must follow"},
        {{"--colour"}, "--colour: no such option"},
        {{"-f"}, "-f: no such option"},
        {{"movie.mp4"}, "movie.mp4: neither an option nor a movie (a movie's path ends in .swf)"},
        {{"--bundle", "A.app", "--bundle", "B.app"}, "--bundle B.app: a run plays one bundle or movie"},
        {{"--bundle", "A.app", "b.swf"}, "b.swf: a run plays one bundle or movie"},
        {{"a.swf", "b.swf"}, "b.swf: a run plays one bundle or movie"},
    };
    for (const Case& test : cases) {
        std::string words;
        for (const std::string& word : test.words) words += " " + word;
        EXPECT_EQ(refusal(test.words), test.refusal) << words;
    }
}

TEST(MainCommandOptions, NumbersAtTheEndsOfTheirRangeAreTaken) {
    const MainCommandOptions options =
        parsedWords({"--frames", "1000000000", "--every", "1", "--scale", "4"});
    EXPECT_EQ(options.frames, 1'000'000'000);
    EXPECT_EQ(options.every, 1);
    EXPECT_EQ(options.scale, 4);
    EXPECT_FALSE(parsedWords({}).scale) << "unset, the application's own";
}

TEST(MainCommandOptions, ABundleOrAMovieTakesThePlaceOfTheEntryPointsOwn) {
    const MainCommandOptions bundle = parsedWords({"--bundle", "Some.app", "--trace"});
    EXPECT_EQ(bundle.bundle, "Some.app");
    EXPECT_FALSE(bundle.movie);
    EXPECT_TRUE(bundle.trace);
    const MainCommandOptions movie = parsedWords({"--frames", "5", "dir/Movie.swf"});
    EXPECT_EQ(movie.movie, "dir/Movie.swf");
    EXPECT_FALSE(movie.bundle);
    EXPECT_FALSE(movie.trace);
    // After "--" every word is the application's.
    const MainCommandOptions arguments = parsedWords({"--", "x.swf", "--colour"});
    EXPECT_FALSE(arguments.movie);
    EXPECT_EQ(arguments.applicationArguments, (std::vector<std::string>{"x.swf", "--colour"}));
}

// An entry point's own option refuses its value the same way, through the helpers.
TEST(MainCommandOptions, AnEntryPointsOwnOptionIsRefusedWithTheSameWords) {
    int64_t hole = 0;
    const EntryOptions holeOption = [&](int argc, char** argv, int index) {
        if (std::string(argv[index]) != "--hole") return -1;
        hole = mainCommandNumber("--hole", mainCommandOptionValue(argc, argv, index), 1, 18, "holes");
        return index + 1;
    };
    EXPECT_EQ(refusal({"--hole", "19"}, holeOption), "--hole 19: holes are 1 to 18");
    EXPECT_EQ(refusal({"--hole", "0"}, holeOption), "--hole 0: holes are 1 to 18");
    EXPECT_EQ(refusal({"--hole"}, holeOption), "--hole: a value must follow");
    EXPECT_EQ(refusal({"--holes", "1"}, holeOption), "--holes: no such option");
    parsedWords({"--hole", "18", "--frames", "3"}, holeOption);
    EXPECT_EQ(hole, 18);
}

}  // namespace
}  // namespace ios
