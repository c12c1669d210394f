// What a file stream's play asks of the player before its source reads: the download of
// the last play ends with every new play and with close, the player's replacement of a
// URL is what the source plays, the source's media belongs to its URL's context, and a
// file without a play status of its own completes for content of version 12 and later
// once its last picture was shown.

#include <algorithm>
#include <filesystem>
#include <functional>

#include "avm1/actions/ActionList.h"
#include "tests/stream/FileStreamFixture.h"

using namespace coreplayer;
using namespace filestreamfixtures;

namespace {

TEST_F(FileStreamTest, EveryPlayAndCloseStopsTheDownloadBeforeIt) {
    writeFile("clip.flv", clipFile());
    fileCore();
    play("http://example.test/first.flv");
    ASSERT_EQ(host.downloads, (std::vector<std::string>{"http://example.test/first.flv"}));
    const int cancelsBefore = host.cancels;
    ProgressiveFileSource* first = core->fileController()->source();
    ASSERT_NE(first, nullptr);

    struct Step {
        const char* what;
        std::function<void()> body;
    };
    const Step steps[] = {
        {"a play of another download", [&] { play("http://example.test/second.flv"); }},
        {"a play of a local file", [&] { play("clip.flv"); }},
        {"a play of null", [&] { core->call(command("play", {CommandValue::null()})); }},
        {"close", [&] { core->close(); }},
    };
    int expected = cancelsBefore;
    for (const Step& step : steps) {
        step.body();
        EXPECT_EQ(host.cancels, ++expected) << step.what;
    }
    EXPECT_EQ(core->fileController()->source(), nullptr) << "the source goes with the download";
    EXPECT_EQ(host.downloads.size(), 2u) << "only the plays of downloads ask for one";
}

// The player's replacement names the file read; the stream keeps the name played.
TEST_F(FileStreamTest, ThePlayerReplacementOfAUrlIsWhatTheSourcePlays) {
    std::filesystem::create_directories(host.folder + "/installed");
    writeFile("installed/clip.flv", clipFile());
    host.mapped["app:/clip.flv"] = "installed/clip.flv";
    struct Case {
        std::string name;
        std::string played;
    };
    for (const Case& c :
         {Case{"app:/clip.flv", "installed/clip.flv"}, Case{"installed/clip.flv", "installed/clip.flv"}}) {
        SCOPED_TRACE(c.name);
        viewer.shown.clear();
        host.data.clear();
        core.reset();
        fileCore();
        play(c.name);
        ASSERT_NE(core->fileController()->source(), nullptr);
        EXPECT_EQ(core->fileController()->source()->url(), c.played);
        EXPECT_EQ(core->playName(), c.name);
        playToTheEnd();
        EXPECT_EQ(viewer.shown, allPictures());
        EXPECT_TRUE(host.downloads.empty());
        core->close();
    }
}

TEST_F(FileStreamTest, TheSourceTakesTheMediaContextOfTheUrlItPlays) {
    SecurityContext context;
    host.context = &context;
    host.mapped["app:/clip.flv"] = "clip.flv";
    fileCore();
    play("app:/clip.flv");
    ASSERT_NE(core->fileController()->source(), nullptr);
    EXPECT_EQ(core->fileController()->source()->securityContext(), &context);
    EXPECT_EQ(host.mediaContextsAsked, (std::vector<std::string>{"clip.flv"}));
    // A refused URL makes no source context.
    host.mediaContextsAsked.clear();
    play("forbidden.flv");
    EXPECT_TRUE(host.mediaContextsAsked.empty());
    core->close();
}

// The completion comes once, after the last picture, and never beside the file's own.
TEST_F(FileStreamTest, AFileWithoutItsOwnPlayStatusCompletesFromVersion12) {
    struct Case {
        int32_t version;
        bool withPlayStatus;
        size_t completions;
        size_t playStatuses;
    };
    for (const Case& c : {Case{11, false, 0, 0}, Case{12, false, 1, 0}, Case{17, false, 1, 0},
                          Case{12, true, 0, 1}, Case{11, true, 0, 1}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.withPlayStatus ? " with" : " without") +
                     " its own play status");
        writeFile("clip.flv", clipFile(960, c.withPlayStatus));
        host.data.clear();
        host.completions.clear();
        viewer.shown.clear();
        core.reset();
        fileCore(c.version);
        // The statuses and the completion in the order they were told.
        std::vector<std::string> told;
        script.onStatus = [&](const std::string& code) { told.push_back(code); };
        host.onComplete = [&] { told.push_back("completion"); };
        play("clip.flv");
        std::vector<std::string> statuses;
        ASSERT_TRUE(framesUntil([&] {
            for (auto& status : script.take()) statuses.push_back(status);
            return hasStatus(statuses, "NetStream.Play.Stop") && viewer.last() == 960 && core->stopped();
        }));
        for (int i = 0; i < 20; ++i) frame(5);
        const std::vector<std::string> names = dataNames();
        EXPECT_EQ(host.completions.size(), c.completions);
        EXPECT_EQ(size_t(std::count(names.begin(), names.end(), "onPlayStatus")), c.playStatuses);
        for (const auto& completion : host.completions) EXPECT_EQ(completion.lastPicture, 960u);
        if (c.completions != 0) {
            EXPECT_EQ(told.back(), "completion")
                << "after the stream's end: " << testing::PrintToString(told);
            EXPECT_TRUE(hasStatus(told, "NetStream.Play.Stop"));
        }
        script.onStatus = nullptr;
        host.onComplete = nullptr;
        core->close();
    }
}

}  // namespace
