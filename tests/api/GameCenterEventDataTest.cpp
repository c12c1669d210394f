// The Game Center extension's event data, parked as the service's completion handlers
// park it and fetched by the script half's "getEventData": each data code builds its
// gamecenter.ext event with its fields in script values (players, scores, achievements,
// categories, invites, bytes), each datum leaves once and in the order parked, and codes
// that carry no data give null.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/gamecenter/native/PendingEventData.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIDevice.h"
#include "tests/api/GameCenterWorld.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using game::EventDatum;

std::shared_ptr<const host::GKPlayer> gkPlayer(const char* id, const char* alias, bool isFriend) {
    return std::make_shared<const host::GKPlayer>(host::GKPlayer{id, alias, isFriend});
}

host::GKPlayerList players(std::vector<std::shared_ptr<const host::GKPlayer>> list) {
    return std::make_shared<const std::vector<std::shared_ptr<const host::GKPlayer>>>(std::move(list));
}

std::shared_ptr<const host::GKScore> score(int64_t value, uint64_t context, int64_t rank, double date,
                                           const char* formatted) {
    auto made = std::make_shared<host::GKScore>();
    made->value = value;
    made->context = context;
    made->rank = rank;
    made->date = date;
    made->formattedValue = formatted;
    return made;
}

host::GKImage image(double width, double height, std::optional<host::GKImageBitmap> bitmap) {
    return std::make_shared<const host::GKImageData>(host::GKImageData{width, height, std::move(bitmap)});
}

class GameCenterEventDataTest : public GameCenterWorld {
public:
    std::string textOrNull(Atom value) { return isNullAtom(value) ? "null" : textOf(value); }
    // "[a, b]" of the elements described by `element`; "null" for no array.
    template <class Describe>
    std::string list(Atom array, Describe element) {
        if (isNullAtom(array)) return "null";
        std::string joined = "[";
        const int32_t length = core->toInt32(get(array, "length"));
        for (int32_t index = 0; index < length; ++index)
            joined += (index ? ", " : "") + element(atomObject(array)->getUintProperty(uint32_t(index)));
        return joined + "]";
    }
    std::string describePlayer(Atom value) {
        if (isNullAtom(value)) return "null";
        return textOf(get(value, "id")) + "/" + textOf(get(value, "alias")) + "/" +
               textOrNull(get(value, "isFriend"));
    }
    std::string describeScore(Atom value) {
        return textOrNull(get(value, "value")) + " " + textOf(get(value, "formattedValue")) + " ctx " +
               textOrNull(get(value, "context")) + " rank " + textOrNull(get(value, "rank")) + " at " +
               textOrNull(get(get(value, "dateReported"), "time")) + " by " +
               describePlayer(get(value, "player"));
    }
    std::string describeAchievement(Atom value) {
        return textOf(get(value, "identifier")) + "/" + textOf(get(value, "title")) + "/" +
               textOrNull(get(value, "hidden")) + "/" + textOrNull(get(value, "maximumPoints")) + "/" +
               textOf(get(value, "achievedDescription")) + "/" + textOf(get(value, "unachievedDescription"));
    }
    std::string describeBytes(Atom value) {
        if (isNullAtom(value)) return "null";
        std::string bytes;
        const int32_t length = core->toInt32(get(value, "length"));
        for (int32_t index = 0; index < length; ++index)
            bytes += (index ? " " : "") + textOrNull(atomObject(value)->getUintProperty(uint32_t(index)));
        return "<" + bytes + ">";
    }
    // "WxH transparent|opaque [pixels]", each pixel as getPixel32 reads it in hex.
    std::string describeBitmap(Atom value) {
        if (isNullAtom(value)) return "null";
        const int32_t width = core->toInt32(get(value, "width"));
        const int32_t height = core->toInt32(get(value, "height"));
        std::string text = std::to_string(width) + "x" + std::to_string(height) +
                           (get(value, "transparent") == kTrueAtom ? " transparent [" : " opaque [");
        for (int32_t i = 0; i < width * height; ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "%x",
                          uint32_t(core->toInt32(
                              call(value, "getPixel32", {intToAtom(i % width), intToAtom(i / width)}))));
            text += (i ? ", " : "") + std::string(word);
        }
        return text + "]";
    }
    // The event's class, its type and the fields its class carries.
    std::string describe(Atom event) {
        if (isNullAtom(event)) return "null";
        const std::string type = textOf(get(event, "type"));
        const auto fields = [&](std::initializer_list<const char*> names) {
            std::string text;
            for (const char* name : names) text += std::string(" ") + name + "=" + field(event, name);
            return text;
        };
        if (isInstance(event, "GameCenterFriendEvent")) return "Friend " + type + fields({"friendList"});
        if (isInstance(event, "GameCenterLeaderboardEvent"))
            return "Leaderboard " + type + fields({"leaderboardCategories", "scores"});
        if (isInstance(event, "GameCenterAchievementEvent"))
            return "Achievement " + type + fields({"achievements", "image"});
        if (isInstance(event, "GameCenterMatchEvent"))
            return "Match " + type + fields({"matchPlayers", "matchData", "matchInvite"});
        return "other " + type;
    }
    std::string field(Atom event, const char* name) {
        const Atom value = get(event, name);
        const std::string which = name;
        if (which == "friendList" || which == "matchPlayers")
            return list(value, [&](Atom element) { return describePlayer(element); });
        if (which == "leaderboardCategories")
            return list(value, [&](Atom element) { return textOf(element); });
        if (which == "scores") return list(value, [&](Atom element) { return describeScore(element); });
        if (which == "achievements")
            return list(value, [&](Atom element) { return describeAchievement(element); });
        if (which == "matchData") return describeBytes(value);
        if (which == "image") return describeBitmap(value);
        if (which == "matchInvite")
            return isNullAtom(value)
                       ? "null"
                       : textOf(get(value, "timestamp")) + " from " + describePlayer(get(value, "inviter"));
        return textOrNull(value);
    }
    bool isInstance(Atom value, const char* className) {
        auto* type = static_cast<ClassClosure*>(atomObject(definition(className, "gamecenter.ext")));
        return core->istype(value, type->ivtable()->traits());
    }
};

// Every data code with a datum as its completion handler parks it, and with none.
TEST_F(GameCenterEventDataTest, EachDataCodeBuildsItsEventFromTheParkedDatum) {
    auto invite = std::make_shared<const host::GKInvite>(host::GKInvite{"p9"});
    auto description = std::make_shared<host::GKAchievementDescription>();
    description->identifier = "medal";
    description->title = "Gold";
    description->isHidden = true;
    description->maximumPoints = 50;
    description->achievedDescription = "won";
    description->unachievedDescription = "not yet";
    struct Row {
        const char* code;
        std::optional<EventDatum> datum;  // none: nothing parked
        const char* event;
    };
    const Row rows[] = {
        {"friendListLoaded",
         players({gkPlayer("p1", "Ann", true), gkPlayer("p2", "Bob", false), gkPlayer("p3", "Cy", true)}),
         "Friend friendListLoaded friendList=[p1/Ann/true, p2/Bob/false, p3/Cy/true]"},
        {"friendListLoaded", std::nullopt, "Friend friendListLoaded friendList=[]"},
        {"leaderboardCategoriesLoaded",
         host::GKStringList(std::make_shared<const std::vector<std::string>>(
             std::vector<std::string>{"grp.hesk_totalpoints", "grp.hesk_time"})),
         "Leaderboard leaderboardCategoriesLoaded leaderboardCategories=[grp.hesk_totalpoints, "
         "grp.hesk_time] "
         "scores=null"},
        {"scoresLoaded",
         game::LoadedScores{std::make_shared<const std::vector<std::shared_ptr<const host::GKScore>>>(
                                std::vector<std::shared_ptr<const host::GKScore>>{
                                    score(5'000'000'000, 7, 1, 1.5, "5G"), score(-3, 0xFFFFFFFF, 2, 0, "-3"),
                                    score(9, 0, 3, 2.25, "9")}),
                            players({gkPlayer("p1", "Ann", false), gkPlayer("p2", "Bob", true)})},
         "Leaderboard scoresLoaded leaderboardCategories=null scores=[705032704 5G ctx 7 rank 1 at 1500 by "
         "p1/Ann/false, -3 -3 ctx -1 rank 2 at 0 by p2/Bob/true, 9 9 ctx 0 rank 3 at 2250 by null]"},
        {"achievementsLoaded",
         host::GKAchievementDescriptionList(
             std::make_shared<const std::vector<std::shared_ptr<const host::GKAchievementDescription>>>(
                 std::vector<std::shared_ptr<const host::GKAchievementDescription>>{description})),
         "Achievement achievementsLoaded achievements=[medal/Gold/true/50/won/not yet] image=null"},
        {"matchPlayersLoaded", players({gkPlayer("p2", "Bob", false)}),
         "Match matchPlayersLoaded matchPlayers=[p2/Bob/false] matchData=null matchInvite=null"},
        {"matchPlayerConnected", players({gkPlayer("p3", "Cy", true)}),
         "Match matchPlayerConnected matchPlayers=[p3/Cy/true] matchData=null matchInvite=null"},
        {"matchPlayerDisconnected", std::nullopt,
         "Match matchPlayerDisconnected matchPlayers=[] matchData=null matchInvite=null"},
        {"matchInviteReceived", game::ReceivedInvite{invite, players({gkPlayer("p9", "Di", true)})},
         "Match matchInviteReceived matchPlayers=null matchData=null matchInvite=2026-12-20 10:00:00 +0000 "
         "from p9/Di/true"},
        {"matchInviteReceived", game::ReceivedInvite{nullptr, players({gkPlayer("p4", "Ed", false)})},
         "Match matchInviteReceived matchPlayers=[p4/Ed/false] matchData=null matchInvite=null"},
        {"matchDataReceived",
         host::GKBytes(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 0, 255})),
         "Match matchDataReceived matchPlayers=null matchData=<1 0 255> matchInvite=null"},
        {"achievementImageLoaded", image(1, 1, host::GKImageBitmap{0, {0x11223344}}),
         "Achievement achievementImageLoaded achievements=null image=1x1 opaque [ff443322]"},
        {"achievementImageLoaded", image(2, 1, host::GKImageBitmap{1, {0xFF223344, 0}}),
         "Achievement achievementImageLoaded achievements=null image=2x1 transparent [ff443322, 0]"},
        {"achievementImageLoaded", image(1.9, 1.2, host::GKImageBitmap{6, {0x00112233}}),
         "Achievement achievementImageLoaded achievements=null image=1x1 opaque [ff332211]"},
        {"achievementImageLoaded", image(2, 1, host::GKImageBitmap{0, {0x11223344}}),
         "Achievement achievementImageLoaded achievements=null image=2x1 opaque [ff443322, ffffffff]"},
        {"achievementImageLoaded", image(2, 1, std::nullopt),
         "Achievement achievementImageLoaded achievements=null image=2x1 opaque [ffffffff, ffffffff]"},
        {"submitScoreSucceeded", std::nullopt, "null"},
        {"achievementImageFailed", std::nullopt, "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        if (row.datum) park(row.code, *row.datum);
        EXPECT_EQ(describe(fetch(row.code)), row.event);
        EXPECT_EQ(game::processEventData()->parkedCount(), 0u) << "the datum left";
    }
}

// The invite stays with the controller under its timestamp for acceptMatch: accepting
// it finds it (a matchmaker view for it), an unknown timestamp fails the match.
TEST_F(GameCenterEventDataTest, AConvertedInviteIsKeptForAcceptMatch) {
    park("matchInviteReceived",
         game::ReceivedInvite{std::make_shared<const host::GKInvite>(host::GKInvite{"p9"}),
                              players({gkPlayer("p9", "Di", true)})});
    fetch("matchInviteReceived");
    MethodFrameScope frame(core, context);
    const Atom known = keep(construct(definition("Object")));
    set(known, "timestamp", text("2026-12-20 10:00:00 +0000"));
    const Atom unknown = keep(construct(definition("Object")));
    set(unknown, "timestamp", text("yesterday"));
    call(controller, "call", {text("acceptMatch"), unknown, kFalseAtom});
    EXPECT_EQ(deliveredStatus(), (std::vector<std::string>{statusEvent("matchFailed", "OK")}));
    host::UIDevice::currentDevice().setSystemVersion("5.1");
    call(controller, "call", {text("acceptMatch"), known, kFalseAtom});
    EXPECT_EQ(deliveredStatus(), std::vector<std::string>{}) << "found: a view is shown, no failure";
    host::UIDevice::currentDevice().setSystemVersion("14.0");
}

// Two events of one code parked before the first fetch each get their own datum, oldest
// first; a third fetch finds none.
TEST_F(GameCenterEventDataTest, TwoEventsOfOneCodeDeliverTheirOwnDataInOrder) {
    park("matchPlayerConnected", players({gkPlayer("p2", "Bob", false)}));
    park("matchPlayerConnected", players({gkPlayer("p3", "Cy", true)}));
    EXPECT_EQ(field(fetch("matchPlayerConnected"), "matchPlayers"), "[p2/Bob/false]");
    EXPECT_EQ(field(fetch("matchPlayerConnected"), "matchPlayers"), "[p3/Cy/true]");
    EXPECT_EQ(field(fetch("matchPlayerConnected"), "matchPlayers"), "[]");
}

}  // namespace
}  // namespace Quenvar
