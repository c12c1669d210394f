// The data services of a group between members on loopback: posts that reach every
// member once, messages routed to the member of an address or to neighbours, and
// numbered objects fetched from the member that has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "net/p2p/groups/GroupNeighbor.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupData = PeerHeap;

// The terminating zero is not included, so the length of the text is the length of the post.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Member 1 posts one message on each side of the 16-byte limit and one of 5000 bytes, then repeats
// the first. The other two members must each end up with exactly three posts.
TEST_F(PeerGroupData, APostReachesEveryOtherMemberOnceWhateverItsLength) {
    GroupWorld world(3);
    ASSERT_TRUE(world.joinAroundFirst());
    // Joining links the others to the first member. The extra time lets members 1 and 2 find each
    // other, so that a post has two ways to reach each member and duplicates could show up.
    world.advance(40000, 500);
    ASSERT_EQ(world[1].group()->neighbourCount(), 2u);
    // Sixteen bytes go whole; seventeen are announced and asked for.
    const std::vector<std::vector<uint8_t>> posts = {
        bytesOf("sixteen bytes..."), bytesOf("seventeen bytes.."), std::vector<uint8_t>(5000, 0x5a)};
    for (const auto& post : posts)
        ASSERT_TRUE(world[1].handle->post(post.data(), uint32_t(post.size()), false));
    // The same post again is the same post.
    ASSERT_TRUE(world[1].handle->post(posts[0].data(), uint32_t(posts[0].size()), false));
    world.advance(3000);
    // Posts may arrive in any order, so both lists are sorted first. Comparing whole lists also
    // catches a post that was delivered twice.
    for (size_t i : {0u, 2u}) {
        std::vector<std::vector<uint8_t>> heard = world[i].listener.postings;
        std::sort(heard.begin(), heard.end());
        std::vector<std::vector<uint8_t>> expected = posts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(heard, expected) << i;
    }
    // A member does not hear its own posts.
    EXPECT_TRUE(world[1].listener.postings.empty());
    // The sender's posting traffic shows in its rates; nothing was routed.
    double rates[8];
    world[1].group()->statistics(rates);
    EXPECT_GT(rates[0], 0);
    EXPECT_GT(rates[1], 0);
    EXPECT_EQ(rates[4], 0);
    EXPECT_EQ(rates[5], 0);
}

// The first post is made while the only way to the other edge members is through the middle; the
// second round is made once there are many paths. Together they check that forwarding reaches
// everyone and that the extra paths bring no repeats.
TEST_F(PeerGroupData, PostsTravelOnThroughMembersThatForwardThemAndStillArriveOnce) {
    GroupWorld world(6);
    // A star around the first member: every post of another goes through it.
    ASSERT_TRUE(world.joinAroundFirst());
    const auto early = bytesOf("from the edge of the star, forwarded by its middle");
    ASSERT_TRUE(world[3].handle->post(early.data(), uint32_t(early.size()), false));
    world.advance(3000);
    // Then the overlay fills in and a post goes out from every member.
    world.advance(60000, 500);
    for (size_t i = 0; i < world.members.size(); ++i) {
        // The member number makes every body different. Equal bodies from one member would count
        // as the same post, and a missing post could not be traced to its sender.
        const auto mine = bytesOf("posted by member " + std::to_string(i) + " once");
        ASSERT_TRUE(world[i].handle->post(mine.data(), uint32_t(mine.size()), false));
    }
    world.advance(5000);
    for (size_t i = 0; i < world.members.size(); ++i) {
        std::vector<std::vector<uint8_t>> expected;
        // Member 3 sent the early post and so does not expect it. It should hear five posts, and
        // the others six.
        if (i != 3) expected.push_back(early);
        for (size_t j = 0; j < world.members.size(); ++j)
            if (j != i) expected.push_back(bytesOf("posted by member " + std::to_string(j) + " once"));
        std::vector<std::vector<uint8_t>> heard = world[i].listener.postings;
        std::sort(heard.begin(), heard.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(heard, expected) << "member " << i;
    }
}

TEST_F(PeerGroupData, PostingNeedsItsFeatureAndStoreOnlyKeepsThePostAtHome) {
    GroupWorld world(2);
    // Routing and replication only: no posting.
    ASSERT_TRUE(world.joinAroundFirst("G:01000102040e61626300"));
    const auto post = bytesOf("nobody hears this");
    // The missing feature shows at once in the return value, so there is no need to move the
    // clock.
    EXPECT_FALSE(world[1].handle->post(post.data(), uint32_t(post.size()), false));

    GroupWorld posting(2);
    ASSERT_TRUE(posting.joinAroundFirst());
    // The last argument asks for the post to be stored and not announced. The call still succeeds.
    ASSERT_TRUE(posting[1].handle->post(post.data(), uint32_t(post.size()), true));
    posting.advance(3000);
    // The absence of a post proves something only after enough time for one to arrive, hence the
    // 3000 before this check. The count of 1 at the poster shows that the post was kept and not
    // dropped.
    EXPECT_TRUE(posting[0].listener.postings.empty());
    EXPECT_EQ(posting[1].group()->postCount(), 1u);
}

// The return value tells the outcomes apart: 0 when the message was sent on towards another
// member, 1 when it was delivered on the spot, and -1 when no member fits.
TEST_F(PeerGroupData, AMessageRoutedToAMembersAddressReachesItFromTheSender) {
    GroupWorld world(2);
    ASSERT_TRUE(world.joinAroundFirst());
    const auto message = bytesOf("to the member at that address");
    const std::string target = world[1].ringAddressText();
    EXPECT_EQ(world[0].handle->sendToNearest(message.data(), uint32_t(message.size()), target.c_str(),
                                             nullptr, nullptr),
              0);
    world.advance(1000);
    ASSERT_EQ(world[1].listener.routed.size(), 1u);
    // The receiver is told the sender's ring address, which is what it would need to send an
    // answer back.
    EXPECT_EQ(world[1].listener.routed[0].sender, world[0].ringAddressText());
    EXPECT_FALSE(world[1].listener.routed[0].fromLocal);
    EXPECT_EQ(world[1].listener.routed[0].bytes, message);
    // To its own address a member delivers at once.
    const std::string own = world[0].ringAddressText();
    EXPECT_EQ(world[0].handle->sendToNearest(message.data(), uint32_t(message.size()), own.c_str(), nullptr,
                                             nullptr),
              1);
    // No clock movement comes before this check: delivery to oneself happens inside the call.
    ASSERT_EQ(world[0].listener.routed.size(), 1u);
    EXPECT_TRUE(world[0].listener.routed[0].fromLocal);
    // Neither member in the range: no route.
    const std::string ownPrefix = own.substr(0, 2);
    // The same text serves as target and as both ends of the range, so the range is a single
    // address: this byte followed by zeros. The byte is picked to differ from the sender's own
    // first byte, which keeps the sender out of the range.
    const char* start = ownPrefix == "00" ? "01" : "00";
    EXPECT_EQ(world[0].handle->sendToNearest(message.data(), uint32_t(message.size()), start, start, start),
              -1);
    // Every neighbour, and the nearest successor, by neighbour sends.
    EXPECT_EQ(world[0].handle->sendToNeighbour(message.data(), uint32_t(message.size()), 2), 0);
    // With one neighbour in the group, both kinds of neighbour send lead to the same member.
    EXPECT_EQ(world[0].handle->sendToNeighbour(message.data(), uint32_t(message.size()), 0), 0);
    world.advance(1000);
    // One message routed by address and two neighbour sends.
    EXPECT_EQ(world[1].listener.routed.size(), 3u);
}

// A group of one has nobody to send to, which separates two kinds of failure: arguments that are
// refused before any routing, and good arguments for which there is no route.
TEST_F(PeerGroupData, RoutedSendsRefuseWhatTheHandleCannotSend) {
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    const uint8_t byte = 1;
    GroupHandle& handle = *world[0].handle;
    // Both texts are valid, but the range has a start and no end. In the next call the target
    // holds a character that is not a hex digit.
    EXPECT_EQ(handle.sendToNearest(&byte, 1, "ff", "00", nullptr), GroupHandle::kRefused);
    EXPECT_EQ(handle.sendToNearest(&byte, 1, "fx", nullptr, nullptr), GroupHandle::kRefused);
    // Sending to every neighbour is also a failure when there are none; it does not count as a
    // success that reached nobody.
    EXPECT_EQ(handle.sendToNeighbour(&byte, 1, 2), int32_t(PeerGroup::kNoRoute));
    EXPECT_EQ(handle.sendToNeighbour(&byte, 1, 0), int32_t(PeerGroup::kNoRoute));
}

// Digits fill the address from its high end and the rest is zero, so a short text works as a
// prefix: "F" gives a first byte of 0xf0, not 0x0f.
TEST_F(PeerGroupData, RingAddressTextsAreLeftAligned) {
    struct Case {
        const char* text;
        bool parses;
        uint8_t firstByte;
        uint8_t lastByte;
    };
    // 62 zeros and "7f" are 64 digits, exactly 32 bytes, so 7f lands in the last byte. The longer
    // text has four more digits, which are ignored. Both strings are named variables because the
    // table keeps pointers into them.
    const std::string sixtyFour = std::string(62, '0') + "7f";
    const std::string longer = sixtyFour + "ffff";
    const Case cases[] = {
        {"ff", true, 0xff, 0x00},
        {"F", true, 0xf0, 0x00},
        {"", true, 0x00, 0x00},
        {sixtyFour.c_str(), true, 0x00, 0x7f},
        {longer.c_str(), true, 0x00, 0x7f},
        {"0g", false, 0, 0},
        {"12 4", false, 0, 0},
    };
    for (const Case& c : cases) {
        Uint256 address;
        ASSERT_EQ(parseRingAddressText(c.text, address), c.parses) << c.text;
        // After a failed parse the address is not looked at, so the byte values in those rows mean
        // nothing.
        if (!c.parses) continue;
        uint8_t bytes[32];
        address.toBytes(bytes);
        EXPECT_EQ(bytes[0], c.firstByte) << c.text;
        EXPECT_EQ(bytes[31], c.lastByte) << c.text;
        // Covers bytes 1 to 30; the first and the last have their own checks.
        EXPECT_TRUE(std::all_of(bytes + 1, bytes + 31, [](uint8_t b) { return b == 0; })) << c.text;
    }
    Uint256 none;
    EXPECT_FALSE(parseRingAddressText(nullptr, none));
}

// The last argument of addHaveObjects chooses between having (false) and wanting (true), and both
// ends of the range are included, so 0 to 9 is ten objects.
TEST_F(PeerGroupData, AWantedObjectSetIsFetchedFromTheMemberThatHasIt) {
    GroupWorld world(2);
    ASSERT_TRUE(world.joinAroundFirst());
    ASSERT_TRUE(world[0].handle->addHaveObjects(0, 9, false));
    ASSERT_TRUE(world[1].handle->addHaveObjects(0, 9, true));
    // The holder chooses whom it serves once a second at first, then every ten.
    world.advance(12000);
    auto& fetched = world[1].listener.fetched;
    ASSERT_EQ(fetched.size(), 10u);
    // The order of arrival is not part of what is tested, so the list is sorted before each index
    // is compared with its place.
    std::sort(fetched.begin(), fetched.end());
    for (uint64_t index = 0; index < 10; ++index) {
        EXPECT_EQ(fetched[index].first, index);
        EXPECT_EQ(fetched[index].second, RecordingGroupListener::objectFor(index));
    }
    // Ten requests for ten objects: the holder was asked for each one once.
    EXPECT_EQ(world[0].listener.requested.size(), 10u);
    EXPECT_EQ(world[1].listener.fetching.size(), 10u);
    // A fetched object must leave both sets. One left behind would be asked for again or would
    // keep a request slot taken.
    EXPECT_TRUE(world[1].group()->wantSet().isEmpty());
    EXPECT_TRUE(world[1].group()->fetchingSet().isEmpty());
}

TEST_F(PeerGroupData, NoMoreThanFourRequestsAreOutToOneNeighbourAndOneIsServedAtATime) {
    GroupWorld world(2);
    ASSERT_TRUE(world.joinAroundFirst());
    // The holder's listener notes requests but does not answer them, so the transfer stalls and
    // its limits can be read off.
    world[0].listener.answer = false;
    ASSERT_TRUE(world[0].handle->addHaveObjects(0, 9, false));
    ASSERT_TRUE(world[1].handle->addHaveObjects(0, 9, true));
    world.advance(12000);
    // Four are asked for; the holder hands its listener one at a time and waits.
    EXPECT_EQ(world[1].group()->fetchingSet().valueCount(), 4u);
    // Without a change of strategy the lowest numbers are asked for first.
    EXPECT_EQ(world[1].listener.fetching, (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(world[0].listener.requested, (std::vector<uint64_t>{0}));
}

TEST_F(PeerGroupData, RarestFirstFetchesWhatFewestNeighboursHave) {
    GroupWorld world(3);
    ASSERT_TRUE(world.joinAroundFirst());
    world.advance(40000, 500);
    ASSERT_EQ(world[1].group()->neighbourCount(), 2u);
    // A has 0 to 9, C only 0 to 4: 5 to 9 are the rare ones.
    ASSERT_TRUE(world[0].handle->addHaveObjects(0, 9, false));
    ASSERT_TRUE(world[2].handle->addHaveObjects(0, 4, false));
    // Member 1 has to know what both neighbours hold before it wants anything; otherwise it could
    // not tell which objects are rare. For the same reason the strategy is set before the wanted
    // range is added.
    world.advance(1000);
    world[1].group()->setReplicationStrategy(PeerGroup::kRarestFirst);
    ASSERT_TRUE(world[1].handle->addHaveObjects(0, 9, true));
    world.advance(12000);
    ASSERT_FALSE(world[0].listener.requested.empty());
    // Objects 0 to 4 have two holders and 5 to 9 have one, so the first request to member 0 is for
    // 5, where lowest-first order would have begun with 0.
    EXPECT_EQ(world[0].listener.requested[0], 5u);
    EXPECT_EQ(world[1].listener.fetched.size(), 10u);
}

// The holder's listener denies every request. No object may arrive, each denial must be reported
// to the fetching side as a failure, and the holder must stop serving that neighbour.
TEST_F(PeerGroupData, ThreeDenialsStopTheServingAndEveryFetchFails) {
    GroupWorld world(2);
    ASSERT_TRUE(world.joinAroundFirst());
    world[0].listener.denyAll = true;
    ASSERT_TRUE(world[0].handle->addHaveObjects(0, 9, false));
    ASSERT_TRUE(world[1].handle->addHaveObjects(0, 9, true));
    world.advance(12000);
    // At most four requests were out; the third denial stopped the rest.
    EXPECT_LE(world[0].listener.requested.size(), 4u);
    EXPECT_GE(world[1].listener.failed.size(), 3u);
    EXPECT_TRUE(world[1].listener.fetched.empty());
    // Neighbours are looked up by peer ID, so the ID of member 1 finds the holder's own record of
    // it, which is where the refusal to serve is kept.
    DataBuffer id;
    world[1].discriminator(id);
    GroupNeighbor* server = world[0].group()->neighbour(id);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->weAccept());
}

TEST_F(PeerGroupData, ObjectIndexesOnTheWireAreOneIndexOrARangeList) {
    struct Case {
        std::vector<uint8_t> body;
        bool reads;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    };
    // A body that is one VLU is one index. Otherwise it is read in pairs: a distance and a length
    // less one. In {0, 5, 2, 3} the first pair gives 0 to 5; the next starts at 5 + 2 + 2 = 9 and
    // ends at 9 + 3 = 12. {0x81, 0x00} is 1 * 128 + 0. A body ending in 0x80 breaks off inside a
    // VLU and is refused, even after a good pair.
    const Case cases[] = {
        {{42}, true, {{42, 42}}},
        {{0, 5, 2, 3}, true, {{0, 5}, {9, 12}}},
        // Two bytes of one VLU: still one index.
        {{0x81, 0x00}, true, {{128, 128}}},
        {{7, 0}, true, {{7, 7}}},
        {{0x80}, false, {}},
        {{1, 2, 0x80}, false, {}},
    };
    for (const Case& c : cases) {
        RangeSet read;
        ASSERT_EQ(GroupNeighbor::readIndexes(c.body.data(), uint32_t(c.body.size()), read, 16), c.reads);
        if (!c.reads) continue;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        // The callback is a plain function without captures, so the vector to fill is passed
        // through the untyped pointer.
        read.forEachRange(
            [](uint64_t low, uint64_t high, void* out) {
                static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(out)->push_back({low, high});
                return true;
            },
            &ranges);
        EXPECT_EQ(ranges, c.ranges);
        // What is written reads back the same.
        DataBuffer written;
        GroupNeighbor::writeRangeList(read, written);
        RangeSet again;
        ASSERT_TRUE(GroupNeighbor::readIndexes(written.bytes(), written.length(), again, 16));
        EXPECT_EQ(again.valueCount(), read.valueCount());
        EXPECT_EQ(again.rangeCount(), read.rangeCount());
    }
    // A list of more ranges than the reader keeps is refused whole.
    RangeSet many;
    // Steps of 3 keep the numbers from touching, so they stay twenty separate ranges, more than
    // the limit of 16 given to the reader. Consecutive numbers would have merged into one.
    for (uint64_t i = 0; i < 20; ++i) many.add(i * 3);
    DataBuffer written;
    GroupNeighbor::writeRangeList(many, written);
    RangeSet bounded;
    EXPECT_FALSE(GroupNeighbor::readIndexes(written.bytes(), written.length(), bounded, 16));
}

// An object is not both held and wanted: once 5 to 9 are held, the wanted range 0 to 9 shrinks to
// 0 to 4.
TEST_F(PeerGroupData, HaveAndWantRangesTakeEachOtherOut) {
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    GroupHandle& handle = *world[0].handle;
    ASSERT_TRUE(handle.addHaveObjects(0, 9, true));
    ASSERT_TRUE(handle.addHaveObjects(5, 9, false));
    const RangeSet& want = world[0].group()->wantSet();
    EXPECT_EQ(want.rangeCount(), 1u);
    EXPECT_EQ(want.lowest(), 0u);
    EXPECT_EQ(want.highest(), 4u);
    // A range whose start lies above its end is refused.
    EXPECT_FALSE(handle.addHaveObjects(3, 2, false));
    // Taking 5 out trims the held range from its low end and leaves its neighbour 6 in place.
    ASSERT_TRUE(handle.removeHaveObjects(5, 5, false));
    EXPECT_FALSE(world[0].group()->haveSet().contains(5));
    EXPECT_TRUE(world[0].group()->haveSet().contains(6));
}

}  // namespace
}  // namespace net::p2p
