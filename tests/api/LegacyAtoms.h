#pragma once
// Legacy script values made in a player's runtime: texts in its string form, numbers in
// its collector.

#include "base/legacy/ScriptAtom.h"
#include "player/core/CorePlayer.h"

namespace legacyatoms {

inline avm1::ScriptAtom text(coreplayer::CorePlayer& player, const char* value) {
    avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
    atom.setCString(player.strings(), value, player.getEffectiveSwfVersion());
    return atom;
}
inline avm1::ScriptAtom number(coreplayer::CorePlayer& player, double value) {
    avm1::ScriptAtom atom;
    atom.setNumber(player.collector(), value);
    return atom;
}

}  // namespace legacyatoms
