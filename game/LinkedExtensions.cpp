/*
 * Pairs the initializer and finalizer names of both linked extensions with their addresses, cast
 * to untyped pointers so that one table can hold functions of different signatures.
 */
#include "game/LinkedExtensions.h"

#include "game/gamecenter/native/GameCenterExtension.h"
#include "game/ratingkit/native/RatingKitExtension.h"

namespace game {

const coreplayer::ExtensionEntryPoint kLinkedExtensionEntryPoints[] = {
    {"gameCenterExtInitializer", reinterpret_cast<void*>(&gameCenterExtInitializer)},
    {"gameCenterExtFinalizer", reinterpret_cast<void*>(&gameCenterExtFinalizer)},
    {"ratingKitExtInitializer", reinterpret_cast<void*>(&ratingKitExtInitializer)},
    {"ratingKitExtFinalizer", reinterpret_cast<void*>(&ratingKitExtFinalizer)},
    {nullptr, nullptr},
};

}  // namespace game
