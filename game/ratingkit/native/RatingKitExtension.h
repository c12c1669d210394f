#pragma once
// The store-rating kit's native half, a stand-in: no store exists here, so the kit keeps
// what the game asked of it and answers from the settings of the installed
// `RatingKitStandIn`, which a test or the headless run sets before the game starts. The
// same settings give the same answers on every run. Without an installed stand-in the
// kit is not supported and keeps nothing.
//
// One context type, "applicationRater"; its functions take their arguments at fixed
// positions, a missing or undecodable one counting as empty.

#include <string>
#include <vector>

#include "api/external/NXK.h"

namespace game {

inline constexpr char kRatingKitExtensionId[] = "ratingkit.ext";
inline constexpr char kRatingKitContextType[] = "applicationRater";

// The player's answer to the kit's own dialog.
enum class RatingKitAnswer { None, Rate, Decline, RemindLater };

struct RatingKitStandIn {
    // The answers.
    bool supported = true;
    bool reviewSupported = false;  // the system's own review request
    // What the player answers on the next dialog, and what they answered last, which the
    // kit reports as its state and keeps across launches.
    RatingKitAnswer nextAnswer = RatingKitAnswer::None;
    RatingKitAnswer lastAnswer = RatingKitAnswer::None;
    // Functions this version of the kit lacks: a call of one raises the context's error.
    std::vector<std::string> withheld;

    // What the game asked, one line a call: `setLabels("Rate", "No, thanks", "Remind me
    // later")`, `isSupported()`.
    std::vector<std::string> calls;
    bool autoPrompt = true;
};

// Null removes the stand-in.
void installRatingKit(RatingKitStandIn* kit);

}  // namespace game

extern "C" {
void ratingKitExtInitializer(void** extensionData, NXKContextInitializer* contextInitializer,
                             NXKContextFinalizer* contextFinalizer);
void ratingKitExtFinalizer(void* extensionData);
}
