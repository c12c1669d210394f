#pragma once
// The name of every player error id, declared by the error's row in
// PlayerErrorMessageTable.inc beside its text (`PlayerErrorId::NullParameter`).

#include <cstdint>

namespace coreplayer::PlayerErrorId {

#define PLAYER_ERROR_MESSAGE(id, name, text) inline constexpr int32_t name = id;
#include "player/script/PlayerErrorMessageTable.inc"
#undef PLAYER_ERROR_MESSAGE

}  // namespace coreplayer::PlayerErrorId
