#pragma once
// The device profile the player's capabilities come from, read from the stand-in
// device, main screen, key window and user defaults as the headless run or a test left
// them: the hardware model identifier as the model, the pad idiom as a tablet, the
// shell's own scale as the engine's, the key window's bounds (the screen's without a
// key window) and the `AppleLanguages` strings in their order.

#include "player/view/DeviceCapabilities.h"

namespace ios {

coreplayer::DeviceProfile deviceProfileOfHost();

}  // namespace ios
