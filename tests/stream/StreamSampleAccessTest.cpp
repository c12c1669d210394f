// The content a stream's audio samples belong to, which content copying what the mixer
// played must be allowed to read: a server stream's are the content of the connection's
// URL, with the verdict of the server's "|RtmpSampleAccess" audio switch for every
// reader; a file's are its media's; appended bytes are the content's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/security/AccessDecisions.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/VantorSecurity.h"
#include "tests/stream/FileStreamFixture.h"
#include "tests/stream/LiveStreamMessages.h"

namespace filestreamfixtures {
namespace {

class StreamSampleAccessTest : public FileStreamTest {
protected:
    SecurityContextTable table;
};

TEST_F(StreamSampleAccessTest, AServerStreamsSamplesCarryTheServersAudioVerdictForEveryReader) {
    connection = std::make_unique<TestStreamConnection>("rtmp://media.example/app");
    StreamEnvironment environment;
    environment.securityContexts = &table;
    NetStreamCore& stream = playingCore(100, std::move(environment));
    SecurityContext* samples = stream.audioSampleContext();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->url, "rtmp://media.example/app");
    SecurityContext* reader = table.getContext("http://media.example/movie.swf", 30, true, 1);
    EXPECT_EQ(net::checkContentAccess(reader, samples, nullptr), uint32_t(net::kAccessNoPolicyFileGranted))
        << "refused before the server says anything, even to content of its host";

    struct Case {
        bool audio, video;
        uint32_t verdict;
    };
    for (const Case& c :
         {Case{true, false, net::kAccessAllowed}, Case{false, true, net::kAccessNoPolicyFileGranted},
          Case{true, true, net::kAccessAllowed}}) {
        stream.takeDataMessageName("|RtmpSampleAccess", streamtests::sampleAccessMessage(c.audio, c.video));
        EXPECT_EQ(stream.audioSampleContext(), samples) << "one context for the connection's URL";
        EXPECT_EQ(net::checkContentAccess(reader, samples, nullptr), c.verdict) << c.audio << c.video;
    }
}

TEST_F(StreamSampleAccessTest, WithoutThePlayersContextsAServerStreamsSamplesAreNobodys) {
    connection = std::make_unique<TestStreamConnection>("rtmp://media.example/app");
    EXPECT_EQ(playingCore(100).audioSampleContext(), nullptr);
}

TEST_F(StreamSampleAccessTest, AFilesSamplesAreItsMediasAndAppendedOnesTheContentsOwn) {
    SecurityContext media;
    host.context = &media;
    NetStreamCore& stream = fileCore();
    play("http://media.example/clip.flv");
    EXPECT_EQ(stream.audioSampleContext(), &media);
    stream.call(command("play", {CommandValue::null()}));
    EXPECT_EQ(stream.audioSampleContext(), nullptr);
}

}  // namespace
}  // namespace filestreamfixtures
