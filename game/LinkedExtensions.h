#pragma once
// The native extensions linked into the game's executable: the Game Center bridge
// ("gameCenterExt...") and the store-rating kit ("ratingKitExt..."), each found by the
// names of its initializer and finalizer in one table of entry points, which a process
// registers its extensions over.

#include "player/extension/ExtensionRecords.h"

namespace game {

// Ended by a null name.
extern const coreplayer::ExtensionEntryPoint kLinkedExtensionEntryPoints[];

}  // namespace game
