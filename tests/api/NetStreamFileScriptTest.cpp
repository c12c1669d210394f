// The script VM's NetStream on a connection without a server: a file of the application
// played by name, the same bytes downloaded or appended by the script, reach the
// stream's listeners, its client and an attached Video; the play's refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/VideoObject.h"
#include "api/net/NetStreamObject.h"
#include "base/net/ASyncManager.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/api/FakeRuntimeServices.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/SharedObjectWorld.h"
#include "tests/api/StreamDecoderHook.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/RecordingMediaDecoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar::sharedobjecttest {
namespace {

using containerfixtures::append;
using containerfixtures::Bytes;

// A decoder whose drain is told back, as a real one's end of input is.
class DrainingDecoder : public RecordingMediaDecoder {
public:
    using RecordingMediaDecoder::RecordingMediaDecoder;
    void drain() override {
        RecordingMediaDecoder::drain();
        if (openedWith.listener) openedWith.listener->drained(coreplayer::DecoderListener::kVideoKind);
    }
};

Bytes amfString(const std::string& text) {
    Bytes out = {2};
    containerfixtures::putBE(out, text.size(), 2);
    containerfixtures::appendText(out, text);
    return out;
}

// Sorenson pictures every 40 ms from 0 to 400, a key picture every 200; "onMetaData"
// (an object with a title) first and a cue point "middle" at 200 ms.
Bytes clipFile() {
    Bytes file = containerfixtures::flvHeader(1);
    Bytes metaData = amfString("onMetaData");
    append(metaData, {3, 0, 5});
    containerfixtures::appendText(metaData, "title");
    append(metaData, amfString("clip"));
    append(metaData, {0, 0, 9});
    append(file, containerfixtures::flvTag(18, 0, metaData));
    for (uint32_t t = 0; t <= 400; t += 40) {
        const uint8_t frameType = t % 200 == 0 ? 1 : 2;
        append(file, containerfixtures::flvTag(9, t, {uint8_t(frameType << 4 | 2), 0, 0, 0, uint8_t(t)}));
        if (t == 200) {
            Bytes cue = amfString("onCuePoint");
            append(cue, amfString("middle"));
            append(file, containerfixtures::flvTag(18, 200, cue));
        }
    }
    return file;
}

class NetStreamFileScriptTest : public SharedObjectTest {
protected:
    void SetUp() override {
        SharedObjectTest::SetUp();
        storage::ApplicationFileRoots::install({containerRoot() + "/App.app", ""});
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            rootUrl(), 30, true, coreplayer::SecurityContext::kApplication);
        m_context = movieCodeContext(*this, *player, 30, security);
        m_frame = std::make_unique<MethodFrameScope>(core, m_context);
        useRecordingDecoders<DrainingDecoder>(counters);
        const Bytes clip = clipFile();
        std::ofstream out(containerRoot() + "/App.app/clip.flv", std::ios::binary);
        out.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    }
    void TearDown() override {
        NetStreamObject::setEnvironmentHook(nullptr);
        m_frame.reset();
        storage::ApplicationFileRoots::install({});
        SharedObjectTest::TearDown();
    }

    template <typename Done>
    bool framesUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            player->processNetConnections();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<std::string>& statuses() { return ListenerLog::ofThisThread().statusInfos; }
    bool sawStatus(const std::string& entry) {
        return std::find(statuses().begin(), statuses().end(), entry) != statuses().end();
    }
    // A stream of a connection to null, with a listener of its statuses, a client that
    // describes its metadata and cue points, and a Video attached.
    Atom stream() {
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "connect", {kNullObjectAtom});
        const Atom made = construct(definition("NetStream", "vantor.net"), {connection});
        call(made, "addEventListener", {text("netStatus"), listeners->listener("c")});
        const Atom client = construct(definition("Object"));
        set(client, "onMetaData", listeners->listener("describer"));
        set(client, "onCuePoint", listeners->listener("describer"));
        set(made, "client", client);
        m_video = construct(definition("Video", "vantor.media"));
        call(m_video, "attachNetStream", {made});
        return made;
    }
    // Plays until `end`; what the client was told and what the Video showed.
    void expectPlayedUntil(const char* end, const char* how) {
        auto* shown = dynamic_cast<VideoObject*>(atomObject(m_video));
        std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
        EXPECT_TRUE(framesUntil([&] {
            return sawStatus(end) && shown->pictureTime() >= 400 && descriptions.size() >= 2;
        })) << how
            << ": picture " << shown->pictureTime() << ", statuses " << testing::PrintToString(statuses());
        EXPECT_EQ(descriptions, (std::vector<std::string>{"[object Object]", "middle"})) << how;
        EXPECT_EQ(core->toInt32(get(m_video, "videoWidth")), 16) << how;
        EXPECT_EQ(core->toInt32(get(m_video, "videoHeight")), 9) << how;
    }
    Atom bytesOf(const Bytes& bytes, size_t from, size_t to) {
        const Atom array = construct(definition("ByteArray", "vantor.utils"));
        for (size_t i = from; i < to; ++i) call(array, "writeByte", {number(bytes[i])});
        return array;
    }

    RecordingMediaDecoder::Counters counters;
    coreplayer::PlayerCodeContext* m_context = nullptr;

private:
    std::unique_ptr<MethodFrameScope> m_frame;
    Atom m_video = kNullObjectAtom;
};

TEST_F(NetStreamFileScriptTest, AFileOfTheApplicationPlaysToItsClientAndAVideo) {
    const Atom played = stream();
    call(played, "play", {text("clip.flv")});
    expectPlayedUntil("NetStream.Play.Stop status", "played by name");
    EXPECT_TRUE(sawStatus("NetStream.Play.Start status"));
    const double length = double(clipFile().size());
    EXPECT_EQ(core->toNumber(get(played, "bytesLoaded")), length);
    EXPECT_EQ(core->toNumber(get(played, "bytesTotal")), length);
    call(played, "close");
}

// The file in pieces that cut its header, a tag header and a payload; the end of the
// sequence flushes the buffer.
TEST_F(NetStreamFileScriptTest, AppendedBytesPlayAsTheFileDoes) {
    const Bytes clip = clipFile();
    const Atom played = stream();
    call(played, "play", {kNullObjectAtom});
    call(played, "appendBytesAction", {text("resetBegin")});
    const size_t cuts[] = {0, 5, 9 + 4 + 6, 60, 61, clip.size()};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i)
        call(played, "appendBytes", {bytesOf(clip, cuts[i], cuts[i + 1])});
    call(played, "appendBytesAction", {text("endSequence")});
    EXPECT_EQ(core->toNumber(get(played, "bytesTotal")), 0) << "appended bytes have no file source";
    expectPlayedUntil("NetStream.Buffer.Flush status", "appended");
    EXPECT_FALSE(sawStatus("NetStream.Play.Start status")) << "the script, not a file, starts the play";
    call(played, "close");
}

// Unloading the movie whose code made the connection closes the connection and stops its
// first stream: its decoder goes; a second stream keeps its own.
TEST_F(NetStreamFileScriptTest, UnloadingTheMovieThatMadeTheConnectionStopsItsFirstStream) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "connect", {kNullObjectAtom});
    Atom streams[2];
    for (Atom& made : streams) {
        made = keep(construct(definition("NetStream", "vantor.net"), {connection}));
        call(made, "play", {text("clip.flv")});
    }
    ASSERT_TRUE(framesUntil([&] {
        return counters.created >= 2 && core->toNumber(get(streams[1], "time")) > 0;
    })) << "both streams decode";
    const int destroyedBefore = counters.destroyed;
    player->releaseMovie(m_context->movie());
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);
    EXPECT_EQ(counters.destroyed, destroyedBefore + 1) << "the first stream's decoder alone is released";
    for (Atom made : streams) call(made, "close");
}

TEST_F(NetStreamFileScriptTest, WhatAStreamWithoutAServerRefuses) {
    const Atom played = stream();
    struct Refusal {
        const char* what;
        std::function<void()> body;
        int32_t errorId;
    };
    const Atom bytes = bytesOf(clipFile(), 0, 9);
    const Refusal refusals[] = {
        {"appended bytes before data generation", [&] { call(played, "appendBytes", {bytes}); }, 2004},
        {"an action before data generation", [&] { call(played, "appendBytesAction", {text("resetBegin")}); },
         2004},
        {"a script function URL", [&] { call(played, "play", {text("  ASFunction:go")}); }, 2157},
    };
    for (const Refusal& refusal : refusals)
        EXPECT_EQ(raised(refusal.body).errorId, refusal.errorId) << refusal.what;

    call(played, "play", {kNullObjectAtom});
    const Refusal inDataGeneration[] = {
        {"null bytes", [&] { call(played, "appendBytes", {kNullObjectAtom}); }, 2004},
        {"an action in the wrong case", [&] { call(played, "appendBytesAction", {text("resetbegin")}); },
         2004},
        {"an unknown action", [&] { call(played, "appendBytesAction", {text("rewind")}); }, 2004},
        {"a null action", [&] { call(played, "appendBytesAction", {kNullObjectAtom}); }, 2004},
    };
    for (const Refusal& refusal : inDataGeneration)
        EXPECT_EQ(raised(refusal.body).errorId, refusal.errorId) << refusal.what;

    // A file that is not there, and a download on a player that makes no transfers.
    for (const char* name : {"missing.flv", "http://media.example/clip.flv"}) {
        statuses().clear();
        call(played, "play", {text(name)});
        EXPECT_TRUE(framesUntil([&] { return sawStatus("NetStream.Play.StreamNotFound error"); })) << name;
    }
}

// NetStream.info gives the one value of the last "onMetaData" and "onXMPData"; a later
// "onMetaData" without a value makes its metaData null, and leaves the XMP data.
TEST_F(NetStreamFileScriptTest, InfoGivesTheValueOfTheLastMetaDataAndXmpData) {
    const auto message = [](const std::string& name, const std::string& member, const std::string& value) {
        Bytes body = amfString(name);
        if (!member.empty()) {
            append(body, {3});
            containerfixtures::putBE(body, member.size(), 2);
            containerfixtures::appendText(body, member);
            append(body, amfString(value));
            append(body, {0, 0, 9});
        }
        return containerfixtures::flvTag(18, 0, body);
    };
    Bytes first = containerfixtures::flvHeader(1);
    append(first, message("onMetaData", "title", "clip"));
    append(first, message("onXMPData", "liveXML", "<x/>"));
    const Atom played = stream();
    call(played, "play", {kNullObjectAtom});
    call(played, "appendBytesAction", {text("resetBegin")});
    call(played, "appendBytes", {bytesOf(first, 0, first.size())});
    const auto member = [&](const char* field, const char* name) {
        const Atom value = get(get(played, "info"), field);
        return isObjectAtom(value) && value != kNullObjectAtom ? textOf(get(value, name))
                                                               : std::string("null");
    };
    ASSERT_TRUE(framesUntil([&] { return member("xmpData", "liveXML") == "<x/>"; }));
    EXPECT_EQ(member("metaData", "title"), "clip");
    const Bytes bare = message("onMetaData", "", "");
    call(played, "appendBytes", {bytesOf(bare, 0, bare.size())});
    ASSERT_TRUE(framesUntil([&] { return isNullAtom(get(get(played, "info"), "metaData")); }));
    EXPECT_EQ(member("xmpData", "liveXML"), "<x/>");
    call(played, "close");
}

// The runtime host's mapping of an application URL names the file the stream reads; the
// same name unmapped names no file.
TEST_F(NetStreamFileScriptTest, AnApplicationUrlPlaysTheFileTheHostMapsItTo) {
    FakeRuntimeServices services;
    services.fileUrls["app:/mapped.flv"] = "file://" + containerRoot() + "/App.app/clip.flv";
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    playerCore->hostServices = &services;
    const Atom played = stream();
    call(played, "play", {text("mapped.flv")});
    expectPlayedUntil("NetStream.Play.Stop status", "mapped");
    call(played, "close");
    playerCore->hostServices = nullptr;
    statuses().clear();
    call(played, "play", {text("mapped.flv")});
    EXPECT_TRUE(framesUntil([&] { return sawStatus("NetStream.Play.StreamNotFound error"); }));
    call(played, "close");
}

// A stream takes the version of the content that makes it, not that of legacy code (none
// runs here).
TEST_F(NetStreamFileScriptTest, AStreamTakesTheVersionOfTheContentThatMakesIt) {
    int32_t seen = -1;
    NetStreamObject::setEnvironmentHook(
        [&seen](coreplayer::StreamEnvironment& environment) { seen = environment.swfVersion; });
    stream();
    EXPECT_EQ(seen, player->getEffectiveSwfVersion());
    EXPECT_GE(seen, 12);
}

// Content of version 12 and later hears every data message for script as a
// "mediaTypeData" event too, and a file without its own play status ends with the
// completion the stream tells: the client's onPlayStatus once the last picture was shown,
// and one more event. Version 11 hears neither.
TEST_F(NetStreamFileScriptTest, DataMessagesAndTheCompletionAreDataEventsFromVersion12) {
    struct Case {
        int32_t version;
        std::vector<std::string> heard;
    };
    // onMetaData and the cue point as events; then the completion to the client and as an
    // event.
    for (const Case& c : {Case{11, {}}, Case{12, {"a", "a", "b", "a"}}}) {
        SCOPED_TRACE(c.version);
        NetStreamObject::setEnvironmentHook(
            [this, version = c.version](coreplayer::StreamEnvironment& environment) {
                environment.swfVersion = version;
                environment.openDecoder = [this](const coreplayer::MediaConfig& config,
                                                 coreplayer::MediaFormat& format) {
                    auto* decoder = new DrainingDecoder(&counters);
                    decoder->open(config, format);
                    return static_cast<coreplayer::MediaDecoder*>(decoder);
                };
            });
        ListenerLog& log = ListenerLog::ofThisThread();
        log.calls.clear();
        statuses().clear();
        const Atom played = stream();
        call(played, "addEventListener", {text("mediaTypeData"), listeners->listener("a")});
        set(get(played, "client"), "onPlayStatus", listeners->listener("b"));
        call(played, "play", {text("clip.flv")});
        // Version 11 waits as long as the file plays (about 400 ms) and a while after.
        int frames = 0;
        ASSERT_TRUE(framesUntil([&] {
            if (!c.heard.empty()) return std::count(log.calls.begin(), log.calls.end(), "b") == 1;
            return sawStatus("NetStream.Play.Stop status") && ++frames > 300;
        }));
        for (int i = 0; i < 10; ++i) player->processNetConnections();
        std::vector<std::string> heard;
        for (const std::string& name : log.calls)
            if (name == "a" || name == "b") heard.push_back(name);
        EXPECT_EQ(heard, c.heard);
        call(played, "close");
    }
}

// A stream the test drives: the test tells its client what arrives.
class DrivenStream final : public net::URLStream {
public:
    using URLStream::URLStream;
    bool open() override {
        ++opens;
        return true;
    }
    int opens = 0;
};

class NetStreamDownloadTest : public NetStreamFileScriptTest {
protected:
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        std::filesystem::create_directories(containerRoot() + "/tmp");
        NetStreamFileScriptTest::SetUp();
        player->makeStream = [this](net::URLStreamCallback& client,
                                    const std::string& url) -> net::URLStream* {
            auto* made = new DrivenStream(*globals.asyncManager, &player->asyncMessageOwner, &client, url);
            streams.push_back(made);
            return made;
        };
    }
    void beforeStage() override {
        player->attachGlobals(globals);
        NetStreamFileScriptTest::beforeStage();
    }
    size_t temporaryFiles() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(containerRoot() + "/tmp"))
            ++count;
        return count;
    }

    coreplayer::CoreGlobals globals;
    std::vector<DrivenStream*> streams;
};

// The download starts after the play, goes to a temporary file of the player's file
// manager and plays as the file does; the file goes with the stream's close.
TEST_F(NetStreamDownloadTest, ADownloadPlaysFromATemporaryFileThatGoesWithTheStream) {
    const Bytes clip = clipFile();
    const Atom played = stream();
    call(played, "play", {text("http://media.example/clip.flv")});
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]->url(), "http://media.example/clip.flv");
    EXPECT_EQ(streams[0]->opens, 0) << "the transfer starts after the play";
    player->pumpAsyncMessagesIfIdle(1000);
    ASSERT_EQ(streams[0]->opens, 1);
    net::URLStreamCallback& client = *streams[0]->callback();
    client.onOpen();
    client.onContentLength(int64_t(clip.size()));
    for (size_t at = 0; at < clip.size(); at += 50)
        client.onData(clip.data() + at, int32_t(std::min<size_t>(50, clip.size() - at)));
    EXPECT_EQ(temporaryFiles(), 1u);
    client.onComplete();
    expectPlayedUntil("NetStream.Play.Stop status", "downloaded");
    EXPECT_EQ(core->toNumber(get(played, "bytesLoaded")), double(clip.size()));
    EXPECT_EQ(core->toNumber(get(played, "bytesTotal")), double(clip.size()));
    call(played, "close");
    EXPECT_EQ(temporaryFiles(), 0u);
}

// A new play, and close, end the download before them: its transfer is cancelled and
// what it still sends goes nowhere.
TEST_F(NetStreamDownloadTest, ANewPlayOrCloseCancelsTheDownload) {
    const Atom played = stream();
    for (const char* next : {"play", "close"}) {
        SCOPED_TRACE(next);
        streams.clear();
        call(played, "play", {text("http://media.example/clip.flv")});
        ASSERT_EQ(streams.size(), 1u);
        DrivenStream* first = streams[0];
        if (std::string(next) == "play")
            call(played, "play", {text("clip.flv")});
        else
            call(played, "close");
        EXPECT_TRUE(first->cancelled());
        EXPECT_EQ(first->callback(), nullptr);
    }
}

// With checkPolicyFile, a download for content of another domain waits until that
// domain's policy file has answered; whatever it says, the file then loads. Without it,
// the file loads at once.
TEST_F(NetStreamDownloadTest, CheckPolicyFileMakesTheDownloadWaitForThePolicyFile) {
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "http://site.example/movie.swf", 30, true, coreplayer::SecurityContext::kRemote);
    MethodFrameScope scope(core, movieCodeContext(*this, *player, 30, remote));
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "with checkPolicyFile" : "without");
        streams.clear();
        const Atom played = stream();
        set(played, "checkPolicyFile", check ? kTrueAtom : kFalseAtom);
        call(played, "play", {text("http://media.example/clip.flv")});
        player->pumpAsyncMessagesIfIdle(1000);
        player->doNetworkStep();
        ASSERT_FALSE(streams.empty());
        if (!check) {
            EXPECT_EQ(streams[0]->url(), "http://media.example/clip.flv");
            call(played, "close");
            continue;
        }
        ASSERT_EQ(streams.size(), 1u) << "nothing but the policy file loads yet";
        EXPECT_EQ(streams[0]->url(), "http://media.example/crossdomain.xml");
        net::URLStreamCallback& policy = *streams[0]->callback();
        const std::string refusing =
            "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"other.example\"/>"
            "</cross-domain-policy>";
        policy.onOpen();
        policy.onData(reinterpret_cast<const uint8_t*>(refusing.data()), int32_t(refusing.size()));
        policy.onComplete();
        for (int i = 0; i < 5 && streams.size() < 2; ++i) {
            player->pumpAsyncMessagesIfIdle(1000);
            player->doNetworkStep();
        }
        ASSERT_EQ(streams.size(), 2u) << "the verdict, a refusal here, lets the file load";
        EXPECT_EQ(streams[1]->url(), "http://media.example/clip.flv");
        call(played, "close");
    }
}

// The file's media belongs to its URL, and after a redirect to the URL it came from, so
// what another domain's server sends is never taken for the first one's.
TEST_F(NetStreamDownloadTest, ARedirectedFileBelongsToWhereItCameFrom) {
    const Atom played = stream();
    call(played, "play", {text("http://media.example/clip.flv")});
    ASSERT_EQ(streams.size(), 1u);
    coreplayer::NetStreamCore* streamCore = dynamic_cast<NetStreamObject*>(atomObject(played))->streamCore();
    coreplayer::ProgressiveFileSource* source = streamCore->fileController()->source();
    ASSERT_NE(source, nullptr);
    const int32_t version = streamCore->swfVersion();
    ASSERT_NE(source->securityContext(), nullptr);
    EXPECT_EQ(source->securityContext(),
              player->securityContexts.getMediaContext("http://media.example/clip.flv", version));
    player->pumpAsyncMessagesIfIdle(1000);
    EXPECT_TRUE(streams[0]->callback()->onUrlChanged("http://other.example/moved.flv"));
    EXPECT_EQ(source->securityContext(),
              player->securityContexts.getMediaContext("http://other.example/moved.flv", version));
    EXPECT_TRUE(source->securityContext()->needsPolicyCheck)
        << "another domain reads it only by a policy file";
    call(played, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
