// The runtime version pingback against a loopback service: one GET with the version, the
// application and the content's versions; a 200 or 404 leaves the version's file (and
// only it) in the application's version directory, excluded from backup; any other
// answer, or no service, leaves nothing; a reported version is not reported again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/foundation/NSSearchPath.h"
#include "player/globals/PosixFileManager.h"
#include "player/script/ApplicationRuntime.h"
#include "tests/api/LoopbackStageWorld.h"

namespace Quenvar {
namespace {

namespace fs = std::filesystem;

// Each test gives the player a throwaway home directory and a local HTTP server, then checks the
// requests the server recorded and the files left on disk. SetUp prepares the directory and file
// manager factory before the base world starts, and afterwards lends the player a stub runtime
// whose id goes into the request. A test gets a server with a fixed status from serverAnswering
// and hands it to ping, which points the player at it and sends the report. The server's handler
// raises the shared answered flag, and ping waits on that flag when a request is expected.
class NamedApplication final : public coreplayer::ApplicationRuntime {
public:
    std::string applicationID() override { return id; }
    std::string publisherID() override { return {}; }
    std::string applicationDescriptor() override { return {}; }
    std::string runtimeVersion() override { return "28.0"; }
    uint32_t runtimePatchLevel() override { return 0; }
    std::string applicationPath() override { return {}; }
    void exit(int32_t) override {}
    std::string id = "com.example.putt";
};

class VersionPingbackTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running in parallel out of each other's
        // directories.
        root = fs::temp_directory_path() / ("pingback-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "bundle");
        host::setHomeDirectoryForRun(root.string());
        // Set before the base SetUp, so a file manager created during it is already rooted in the
        // test's directory.
        globals.fileManagerFactory = [this] {
            return std::make_unique<coreplayer::PosixFileManager>(root.string(), (root / "bundle").string());
        };
        LoopbackStageWorld::SetUp();
        player->runtime = &application;
    }
    void TearDown() override {
        // The player was given the address of a fixture member, so it is detached before the base
        // tears the world down.
        player->runtime = nullptr;
        LoopbackStageWorld::TearDown();
        globals.pingbackEndpoint.clear();
        globals.suppressPingbacks = false;
        host::setHomeDirectoryForRun("");
        fs::remove_all(root);
    }
    fs::path versionDirectory() const {
        // The id is read at call time, so changing application.id also changes the directory
        // looked in.
        return root / "Library" / "Application Support" / application.id / "#heskversion";
    }
    // Sends the pingback and waits until the service was asked (or briefly, when it
    // should not be) and the answer was handled.
    std::vector<testsupport::HTTPRequest> ping(testsupport::LoopbackServer& server,
                                               bool expectRequest = true) {
        // The address ends in the question mark because the player appends its parameters
        // directly, giving "/ping?version=...".
        globals.pingbackEndpoint = server.url("/ping?");
        player->sendVersionPingback();
        if (expectRequest)
            runUntil([&] { return !server.requests().empty() && answered; });
        else
            runFor(0.2);
        // This is everything the server has recorded, not only what this call caused.
        return server.requests();
    }
    testsupport::LoopbackServer serverAnswering(int status) {
        return testsupport::LoopbackServer(
            false, [this, status](const testsupport::HTTPRequest&, const auto& write) {
                write(testsupport::answer(status, "", "ok"));
                // Raised after the write, so a waiting test never sees the flag before the answer
                // was handed over.
                answered = true;
            });
    }
    fs::path root;
    NamedApplication application;
    std::atomic<bool> answered = false;
};

TEST_F(VersionPingbackTest, AFirstReportNamesTheVersionsAndLeavesTheVersionFile) {
    testsupport::LoopbackServer server = serverAnswering(200);
    ASSERT_TRUE(server.listening());
    const auto requests = ping(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    const std::string& path = requests[0].path;
    const std::string expectedStart = "/ping?version=28.0.0.125&appid=com.example.putt&ns=68&sv=" +
                                      std::to_string(player->getEffectiveSwfVersion());
    // Only the start is compared, so further parameters may follow sv.
    EXPECT_EQ(path.substr(0, expectedStart.size()), expectedStart) << path;
    EXPECT_EQ(path.find("&update="), std::string::npos) << path;
    EXPECT_NE(requests[0].headers.at("User-Agent").find("QuarnHesk/28.0"), std::string::npos);

    // The flag shows only that the server answered; the player may still have to handle it, hence
    // a second wait for the file.
    ASSERT_TRUE(runUntil([&] { return fs::exists(versionDirectory() / "28.0.0.125"); }));
    EXPECT_EQ(std::distance(fs::directory_iterator(versionDirectory()), fs::directory_iterator()), 1);
    coreplayer::PosixFileManager files(root.string(), (root / "bundle").string());
    EXPECT_TRUE(files.isExcludedFromBackup((versionDirectory() / "28.0.0.125").c_str()));

    // Once a player.
    answered = false;
    // The one request is the first ping's, still held by the same server, so the second call added
    // none.
    EXPECT_EQ(ping(server, false).size(), 1u);
}

// A 404 counts as told: the earlier version's file gives way to this one's.
TEST_F(VersionPingbackTest, AnUpdateNamesTheLastVersionAndReplacesItsFile) {
    fs::create_directories(versionDirectory());
    // The version is carried by the file's name, which must come back as lastVer=27.0.0.9.
    std::ofstream(versionDirectory() / "27.0.0.9").put('\n');
    testsupport::LoopbackServer server = serverAnswering(404);
    ASSERT_TRUE(server.listening());
    const auto requests = ping(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].path.find("&update=t&lastVer=27.0.0.9"), std::string::npos) << requests[0].path;
    ASSERT_TRUE(runUntil([&] { return fs::exists(versionDirectory() / "28.0.0.125"); }));
    // Checked without another wait: the old file must be gone once the new one is visible.
    EXPECT_FALSE(fs::exists(versionDirectory() / "27.0.0.9"));
}

TEST_F(VersionPingbackTest, AFailedReportWritesNothing) {
    testsupport::LoopbackServer server = serverAnswering(500);
    ASSERT_TRUE(server.listening());
    ASSERT_EQ(ping(server).size(), 1u);
    // Gives the player time to handle the 500, since an absence checked too early would prove
    // nothing.
    runFor(0.2);
    EXPECT_FALSE(fs::exists(versionDirectory()));
}

TEST_F(VersionPingbackTest, NothingIsSentWhenTheVersionWasToldOrPingbacksAreOff) {
    const struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"version already told",
         [this] {
             fs::create_directories(versionDirectory());
             std::ofstream(versionDirectory() / "28.0.0.125").put('\n');
         }},
        {"suppressed for the process", [this] { globals.suppressPingbacks = true; }},
        {"no application id", [this] { application.id.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LoopbackServer server = serverAnswering(200);
        ASSERT_TRUE(server.listening());
        NamedApplication restored;
        application = restored;
        globals.suppressPingbacks = false;
        // Lowered for each case, so that none passes merely because an earlier one used up the
        // player's single attempt.
        player->pingbackAttempted = false;
        // Runs after the resets above, which would otherwise undo what the case sets up.
        c.arrange();
        EXPECT_TRUE(ping(server, false).empty());
    }
    // Without a service address nothing is sent either.
    player->pingbackAttempted = false;
    // Emptied first, so the last check shows that this call did not fill it in.
    player->versionDirectory.clear();
    globals.pingbackEndpoint.clear();
    player->sendVersionPingback();
    // The attempt counts as made even though there was no address to send to.
    EXPECT_TRUE(player->pingbackAttempted);
    EXPECT_TRUE(player->versionDirectory.empty());
}

}  // namespace
}  // namespace Quenvar
