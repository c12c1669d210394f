#pragma once
// The Game Center extension's front door: the extension initializer and finalizer the
// host finds by name, and the context initializer that gives each context type its
// table of native functions. A "gameCenterController" context owns a controller (its
// native data) from its initialization until its finalization; a
// "gameCenterAchievement" context owns nothing. Every status event the extension sends
// has the level "OK": the code alone tells success from failure.

#include <cstdint>

#include "api/external/NXK.h"

namespace game {

// Only the first bytes of a context type are compared, so a longer type that begins
// with a name gets that name's table.
inline constexpr char kControllerContextType[] = "gameCenterController";    // 20 bytes compared
inline constexpr char kAchievementContextType[] = "gameCenterAchievement";  // 21 bytes compared
inline constexpr uint32_t kControllerFunctionCount = 26;
inline constexpr uint32_t kAchievementFunctionCount = 3;
inline constexpr char kStatusLevel[] = "OK";

}  // namespace game

extern "C" {
void gameCenterExtInitializer(void** extensionData, NXKContextInitializer* contextInitializer,
                              NXKContextFinalizer* contextFinalizer);
void gameCenterExtFinalizer(void* extensionData);
}
