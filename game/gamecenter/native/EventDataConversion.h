#pragma once
// The script event a parked datum becomes: `getEventData` of either context type takes
// the oldest datum parked under (context, code, level) and builds the event of the code,
// with its data as script values made through the extension interface (so on the
// script thread, during the native call). Only the ten data codes are recognised; any
// other code gives null and fetches nothing. A list code without a datum gives its event
// with an empty Array.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/external/NXK.h"
#include "host/gamekit/GameKit.h"

namespace game {

// Where a converted invite is kept under its timestamp for `acceptMatch` (nowhere when
// `keep` is empty), and the text of the current date and time that becomes the
// timestamp.
struct InviteKeeper {
    std::function<std::string()> now;
    std::function<void(const std::string& timestamp, std::shared_ptr<const host::GKInvite>)> keep;
};

NXKObject convertEventData(NXKContext context, const std::string& code, const std::string& level,
                           const InviteKeeper& invites);

// A `gamecenter.ext.GameCenterPlayer` of the record; null when it cannot be made.
NXKObject newScriptPlayer(const host::GKPlayer& player);

// The platform's text of a date: "YYYY-MM-DD HH:MM:SS +0000", in UTC.
std::string dateDescription(std::chrono::system_clock::time_point when);

}  // namespace game
