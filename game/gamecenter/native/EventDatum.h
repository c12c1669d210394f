#pragma once
// The data a status event of the game bridge carries beside its code: what a completion
// handler of the platform's game service parks for the script half to fetch. Each
// alternative owns its references; the empty alternative is "no datum".

#include <memory>
#include <variant>

#include "host/gamekit/GameKit.h"

namespace game {

// "scoresLoaded": the scores and the player records of their players, in score order.
struct LoadedScores {
    host::GKScoreList scores;
    host::GKPlayerList players;
};

// "matchInviteReceived": the accepted invite (or none) and the inviter or the players
// to invite.
struct ReceivedInvite {
    std::shared_ptr<const host::GKInvite> invite;
    host::GKPlayerList players;
};

// Players for "friendListLoaded" and the match's player events, category identifiers,
// scores, achievement descriptions, bytes of match data, an invite, an image.
using EventDatum =
    std::variant<std::monostate, host::GKPlayerList, host::GKStringList, LoadedScores,
                 host::GKAchievementDescriptionList, host::GKBytes, ReceivedInvite, host::GKImage>;

inline bool hasDatum(const EventDatum& datum) {
    return !std::holds_alternative<std::monostate>(datum);
}

}  // namespace game
