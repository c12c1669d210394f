// The URL request queue's replacement rules: which request takes the place of one queued
// for the same target object or the same target name, by the content's version and the
// request's kind, and the access-check mode a request asks for.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/net/UrlRequestQueue.h"

using coreplayer::QueuedUrlRequest;
using coreplayer::UrlQueueRules;
using coreplayer::UrlRequestQueue;
using coreplayer::UrlRequestTarget;

namespace {

// A concrete target object. The tests tell targets apart by instance, so two counters stand for
// two different targets.
struct RefusalCounter : UrlRequestTarget {
    int refusals = 0;
    void requestRefused() override { ++refusals; }
};

// By default a request has neither an object nor a target name, and each test fills in just what
// its rule looks at.
QueuedUrlRequest request(const char* url, uint32_t kind, std::shared_ptr<UrlRequestTarget> object = {},
                         const char* target = "") {
    QueuedUrlRequest r;
    r.url = url;
    r.kind = kind;
    r.targetObject = std::move(object);
    r.target = target;
    return r;
}

// takeAll() empties the queue, so this can be called once for the requests a test has added.
std::vector<std::string> urlsOf(UrlRequestQueue& queue) {
    std::vector<std::string> urls;
    for (const QueuedUrlRequest& r : queue.takeAll()) urls.push_back(r.url);
    return urls;
}

}  // namespace

// Three requests, the first and the third for one object (or one name) with another
// between them: either the third takes the first's place, or all three stay in order.
TEST(UrlRequestQueue, ALaterRequestForTheSameObjectOrNameTakesTheFirstsPlace) {
    // The replacing request moves into the earlier one's slot and does not go to the end, hence
    // "c", "b" and not "b", "c".
    const std::vector<std::string> replaced = {"c", "b"};
    const std::vector<std::string> kept = {"a", "b", "c"};
    struct Case {
        const char* name;
        int swfVersion;
        uint32_t kind;
        bool byObject;
        bool nameIsAClip;
        const std::vector<std::string>& expected;
    };
    // Neighbouring rows pin the version limits: kind 0x40 into one object replaces from SWF 8, and
    // kind 1 under one name from SWF 9. Kinds 0x800, 0x1000 and 0x4000 replace for one object even
    // below 8. The kind is compared as a whole where extra bits are set: 0x4000 | 0x8000 is 0xC000
    // and is kept, as is 0x40 | 0x80. In the last row the version would allow replacement, but the
    // name belongs to a clip.
    const Case cases[] = {
        {"a movie into one clip, SWF 8", 8, 0x40, true, false, replaced},
        {"a movie into one clip, SWF 7", 7, 0x40, true, false, kept},
        {"a data load into one object, SWF 7", 7, 0x80 | 1, true, false, kept},
        {"a streaming sound, SWF 7", 7, 0x800, true, false, replaced},
        {"a sound load, SWF 6", 6, 0x1000, true, false, replaced},
        {"a media stream, SWF 7", 7, 0x4000, true, false, replaced},
        {"a media stream with more bits, SWF 7", 7, 0x4000 | 0x8000, true, false, kept},
        {"one window name, SWF 9", 9, 1, false, false, replaced},
        {"one window name, SWF 8", 8, 1, false, false, kept},
        {"one clip path, SWF 8", 8, 0x40, false, false, replaced},
        {"a clip path with more bits, SWF 8", 8, 0x40 | 0x80, false, false, kept},
        {"a name a clip answers to, SWF 10", 10, 1, false, true, kept},
    };
    for (const Case& c : cases) {
        UrlRequestQueue queue;
        UrlQueueRules rules;
        rules.swfVersion = c.swfVersion;
        // Answers true for "w" alone, the name shared by the first and third requests, and only in
        // the row that asks for it.
        rules.targetNamesAClip = [&](const QueuedUrlRequest& r) { return c.nameIsAClip && r.target == "w"; };
        const auto object = std::make_shared<RefusalCounter>();
        const auto other = std::make_shared<RefusalCounter>();
        // A request gets either an object or a name, never both, so a match can come from one rule
        // only.
        auto make = [&](const char* url, bool same) {
            if (c.byObject) return request(url, c.kind, same ? object : other);
            return request(url, c.kind, {}, same ? "w" : "v");
        };
        EXPECT_TRUE(queue.add(make("a", true), rules)) << c.name;
        EXPECT_TRUE(queue.add(make("b", false), rules)) << c.name;
        // add() returns true for a replacement as well as for an append; the result says that the
        // request was accepted, not that the queue grew.
        EXPECT_TRUE(queue.add(make("c", true), rules)) << c.name;
        EXPECT_EQ(urlsOf(queue), c.expected) << c.name;
    }
}

// A request for an object with none queued for it still replaces one by its target name,
// and a request without a target name is only ever appended.
TEST(UrlRequestQueue, AnObjectWithNothingQueuedFallsBackToTheNameAndNamelessRequestsAppend) {
    UrlQueueRules rules;
    rules.swfVersion = 10;
    UrlRequestQueue queue;
    ASSERT_TRUE(queue.add(request("a", 0x40, {}, "_level0.clip"), rules));
    // This object has nothing queued, so the shared name decides and "b" takes the slot of "a",
    // though "a" had no object at all.
    ASSERT_TRUE(queue.add(request("b", 0x40, std::make_shared<RefusalCounter>(), "_level0.clip"), rules));
    ASSERT_TRUE(queue.add(request("c", 1), rules));
    // "c" and "d" agree in kind and in their empty name, yet both stay: an empty name matches
    // nothing.
    ASSERT_TRUE(queue.add(request("d", 1), rules));
    EXPECT_EQ(urlsOf(queue), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(UrlRequestQueue, AHeaderBlockOf8191CharactersIsQueuedAndOneOf8192Refused) {
    UrlRequestQueue queue;
    QueuedUrlRequest longest = request("a", 1);
    longest.headers.assign(8191, 'x');
    QueuedUrlRequest over = request("b", 1);
    over.headers.assign(8192, 'x');
    EXPECT_TRUE(queue.add(longest));
    // A refused request leaves the queue as it was, so only "a" comes out below.
    EXPECT_FALSE(queue.add(over));
    EXPECT_EQ(urlsOf(queue), std::vector<std::string>{"a"});
}

TEST(UrlRequestQueue, TheAccessCheckModeFollowsTheTargetAndTheKind) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool object;
        const char* target;
        net::UrlAccessMode mode;
    };
    using enum net::UrlAccessMode;
    // A level name is "_level" followed by digits alone, so "_level3a" counts as a window. Bit
    // 0x80 turns a level from ContentLoad into DataRead. Kind 0x20 gives ContentLoad even for
    // "_blank", and an object does so for kind 0, which without object or name means Navigation.
    // With an object, 0x1000 and 0x4000 read data while 0x200 loads content.
    const Case cases[] = {
        {"a window", 1, false, "_blank", Navigation},
        {"no target at all", 0, false, "", Navigation},
        {"a level", 0, false, "_level3", ContentLoad},
        {"a level's variables", 0x80, false, "_level0", DataRead},
        {"a name that only starts as a level", 0, false, "_level3a", Navigation},
        {"an internal load", 0x20, false, "_blank", ContentLoad},
        {"a clip path", 0x40, false, "a.b", ContentLoad},
        {"data into an object", 0x80 | 2, true, "", DataRead},
        {"a movie into an object", 0, true, "", ContentLoad},
        {"a sound", 0x1000, true, "", DataRead},
        {"a media stream", 0x4000, true, "", DataRead},
        {"a remoting call", 0x200, true, "", ContentLoad},
        {"a symbol file", 0x400, false, "_level0", ContentLoad},
    };
    for (const Case& c : cases) {
        // No queue or rules are involved: the mode is worked out from the request's own kind,
        // object and name.
        const QueuedUrlRequest r =
            request("u", c.kind, c.object ? std::make_shared<RefusalCounter>() : nullptr, c.target);
        EXPECT_EQ(r.accessCheckMode(), c.mode) << c.name;
    }
}
