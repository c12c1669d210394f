// NetStreams on a group specifier over "rtmfp:" NetConnections of one player whose
// members have met: one publishes into the group, the others play the name and hear its
// data messages in order; the statuses of both sides, the multicast settings as the
// script sets and reads them, multicastInfo, and a specifier no group can be joined by.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/api/NetGroupWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

class GroupNetStreamTest : public NetGroupWorld {
protected:
    Atom groupStream(Atom connection, const char* listener, const char* specifier = kStreamGroupSpecifier) {
        const Atom stream =
            keep(construct(definition("NetStream", "vantor.net"), {connection, text(specifier)}));
        call(stream, "addEventListener", {text("netStatus"), listeners->listener(listener)});
        return stream;
    }
    // A stream that plays `name` and records each "onCue" argument it hears.
    Atom player(Atom connection, const char* listener, const char* name) {
        const Atom stream = groupStream(connection, listener);
        const Atom client = keep(construct(definition("Object")));
        set(client, "onCue", listeners->listener("describer"));
        set(stream, "client", client);
        call(stream, "play", {text(name)});
        return stream;
    }
    static std::vector<std::string>& cues() { return ListenerLog::ofThisThread().descriptions; }
    // The publisher sends the cue `value` each frame until `heard` holds.
    bool sendUntil(Atom publisher, const char* value, const std::function<bool()>& heard) {
        const Atom cue = text("onCue");
        const Atom sent = text(value);
        return frames([&] {
            call(publisher, "send", {cue, sent});
            return heard();
        });
    }
    // Each status as "listener: code level description" (the client's cues are calls of
    // the recorder that carry no status).
    static std::vector<std::string> heardLines() {
        std::vector<std::string> lines;
        const auto& infos = ListenerLog::ofThisThread().statusInfos;
        size_t next = 0;
        for (const std::string& listener : Listeners::calls()) {
            if (listener == "describer") continue;
            if (next == infos.size()) break;
            lines.push_back(listener + ": " + infos[next++]);
        }
        return lines;
    }
    static bool heardLine(const std::string& line) {
        const std::vector<std::string> lines = heardLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static size_t indexOf(const std::string& line) {
        const std::vector<std::string> lines = heardLines();
        return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    double numberOf(Atom value) { return core->toNumber(value); }
    void closeAll(const Neighbours& pair, std::initializer_list<Atom> streams) {
        for (Atom stream : streams) call(stream, "close");
        call(pair.first, "close");
        call(pair.second, "close");
        call(pair.firstConnection, "close");
        call(pair.secondConnection, "close");
    }
};

// The publisher's data messages reach the member that plays the name, in the order they
// were sent; the player is told of the reset before the first, and each side hears its
// own start.
TEST_F(GroupNetStreamTest, DataPublishedIntoTheGroupIsHeardInOrderByThePlayer) {
    const Neighbours pair = neighbours(kStreamGroupSpecifier);
    ASSERT_TRUE(pair.met);
    const Atom publisher = groupStream(pair.firstConnection, "c");
    call(publisher, "publish", {text("live")});
    ASSERT_TRUE(frames([&] { return heardLine("c: NetStream.Publish.Start status live is now published."); }))
        << ::testing::PrintToString(heardLines());
    const Atom playing = player(pair.secondConnection, "d", "live");
    ASSERT_TRUE(frames([&] { return heardLine("d: NetStream.Play.Start status Started playing live"); }));
    EXPECT_LT(indexOf("d: NetStream.Play.Reset status Playing and resetting live"),
              indexOf("d: NetStream.Play.Start status Started playing live"));

    // The player attaches on a message of the stream: the publisher sends until the
    // player hears, then sends the words, which come after everything sent before them.
    cues().clear();
    ASSERT_TRUE(sendUntil(publisher, "early", [] { return !cues().empty(); }));
    const Atom cue = text("onCue");
    for (const char* word : {"one", "two", "three", "four"}) call(publisher, "send", {cue, text(word)});
    ASSERT_TRUE(frames([&] { return !cues().empty() && cues().back() == "four"; }))
        << ::testing::PrintToString(cues());
    std::vector<std::string> words;
    for (const std::string& heard : cues())
        if (heard != "early") words.push_back(heard);
    EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_TRUE(heardLine("d: NetStream.MulticastStream.Reset status"));
    closeAll(pair, {publisher, playing});
}

// Two players on the second connection both hear the stream; closing the publisher tells
// it the unpublish, and the players hear it on the stream.
TEST_F(GroupNetStreamTest, EveryPlayerOfTheNameHearsTheStreamAndACloseUnpublishes) {
    const Neighbours pair = neighbours(kStreamGroupSpecifier);
    ASSERT_TRUE(pair.met);
    const Atom publisher = groupStream(pair.firstConnection, "c");
    call(publisher, "publish", {text("live")});
    const Atom firstPlayer = player(pair.secondConnection, "d", "live");
    const Atom secondPlayer = player(pair.secondConnection, "b", "live");
    cues().clear();
    ASSERT_TRUE(sendUntil(publisher, "x", [] {
        return std::count(cues().begin(), cues().end(), "x") >= 2 &&
               heardLine("d: NetStream.MulticastStream.Reset status") &&
               heardLine("b: NetStream.MulticastStream.Reset status");
    })) << ::testing::PrintToString(heardLines());

    call(publisher, "close");
    EXPECT_TRUE(frames([&] {
        return heardLine("c: NetStream.Unpublish.Success status live is now unpublished.") &&
               heardLine("d: NetStream.Play.UnpublishNotify status live is now unpublished.") &&
               heardLine("b: NetStream.Play.UnpublishNotify status live is now unpublished.");
    })) << ::testing::PrintToString(heardLines());
    closeAll(pair, {firstPlayer, secondPlayer});
}

// The durations are seconds to the script and milliseconds to the group, kept within 0
// to 2^32 - 1 ms; the neighbour limit is a count; a stream on no group reads 0.
TEST_F(GroupNetStreamTest, MulticastSettingsAreKeptInMillisecondsAndReadBackInSeconds) {
    const Atom connection = rtmfpConnection();
    const Atom stream = groupStream(connection, "c");
    struct Case {
        const char* name;
        double value;
        double readBack;
    };
    const Case cases[] = {
        {"multicastWindowDuration", 5, 5},
        {"multicastWindowDuration", -5, 0},
        {"multicastWindowDuration", 5000000, 4294967.295},
        {"multicastRelayMarginDuration", 1.5, 1.5},
        {"multicastAvailabilityUpdatePeriod", 0.25, 0.25},
        {"multicastFetchPeriod", 3, 3},
        {"multicastPushNeighborLimit", 7, 7},
        {"multicastPushNeighborLimit", -1, 0},
    };
    EXPECT_EQ(numberOf(get(stream, "multicastWindowDuration")), 8);
    EXPECT_EQ(numberOf(get(stream, "multicastPushNeighborLimit")), 4);
    for (const Case& c : cases) {
        set(stream, c.name, number(c.value));
        EXPECT_DOUBLE_EQ(numberOf(get(stream, c.name)), c.readBack) << c.name << " = " << c.value;
    }
    EXPECT_EQ(get(stream, "multicastAvailabilitySendToAll"), kFalseAtom);
    set(stream, "multicastAvailabilitySendToAll", kTrueAtom);
    EXPECT_EQ(get(stream, "multicastAvailabilitySendToAll"), kTrueAtom);

    const Atom plain =
        keep(construct(definition("NetStream", "vantor.net"),
                       {connection, get(definition("NetStream", "vantor.net"), "DIRECT_CONNECTIONS")}));
    set(plain, "multicastWindowDuration", number(5));
    EXPECT_EQ(numberOf(get(plain, "multicastWindowDuration")), 0);
    EXPECT_TRUE(isNullAtom(get(plain, "multicastInfo")));
    call(connection, "close");
}

// multicastInfo counts what the stream moved: the player's fragments came from its
// peers, pushed or asked for.
TEST_F(GroupNetStreamTest, MulticastInfoCountsTheFragmentsThePlayerGot) {
    const Neighbours pair = neighbours(kStreamGroupSpecifier);
    ASSERT_TRUE(pair.met);
    const Atom publisher = groupStream(pair.firstConnection, "c");
    const Atom idle = get(publisher, "multicastInfo");
    ASSERT_FALSE(isNullAtom(idle));
    EXPECT_EQ(numberOf(get(idle, "bytesPushedToPeers")), 0);
    call(publisher, "publish", {text("live")});
    const Atom playing = player(pair.secondConnection, "d", "live");
    cues().clear();
    ASSERT_TRUE(sendUntil(publisher, "x", [] { return !cues().empty(); }));
    const Atom info = get(playing, "multicastInfo");
    ASSERT_FALSE(isNullAtom(info));
    EXPECT_GT(
        numberOf(get(info, "fragmentsPushedFromPeers")) + numberOf(get(info, "fragmentsRequestedFromPeers")),
        0);
    EXPECT_GT(numberOf(get(info, "bytesPushedFromPeers")) + numberOf(get(info, "bytesRequestedFromPeers")),
              0);
    closeAll(pair, {publisher, playing});
}

// A group specifier no group can be joined by makes a stream all the same; its
// connection hears that it failed, and its publish names nothing.
TEST_F(GroupNetStreamTest, AStreamOnASpecifierThatJoinsNoGroupFails) {
    const Atom connection = rtmfpConnection();
    const Atom stream = groupStream(connection, "c", "G:zz");
    ASSERT_TRUE(frames([&] { return heardLine("a: NetStream.Connect.Failed error"); }))
        << ::testing::PrintToString(heardLines());
    call(stream, "publish", {text("live")});
    EXPECT_TRUE(heardLine("c: NetStream.Publish.BadName error"));
    call(stream, "play", {text("live")});
    EXPECT_TRUE(heardLine("c: NetStream.Play.Failed error"));
    call(connection, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
