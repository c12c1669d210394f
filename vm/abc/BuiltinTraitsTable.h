#pragma once
// The core's table of builtin types (`AvmCore::builtinTraits`), filled once per core
// while its builtin block is parsed: entry k - 1 is the instance type of builtin kind
// k, then come the class types of Object, Class, Math, int, uint, String, Number,
// Boolean and Vector. The parser fills the instance entries after the instances of the
// builtin block and the class entries after its classes, so that every class type of
// the block gets the Class type as its base.

#include "base/vmpi/VMList.h"

namespace Quenvar {

class AvmCore;
class PoolObject;
class Traits;

// Makes the null and void types and takes the builtin instance types from the block's
// instance types (by class index) by name; answers the void type.
Traits* fillBuiltinInstanceEntries(AvmCore* core, const Zunder::GCList<Traits>& instances);
// Takes the builtin class types from the pool's class types by name.
void fillBuiltinClassEntries(AvmCore* core, PoolObject* pool);
// Whether no entry has been filled yet.
bool builtinTraitsEmpty(const AvmCore* core);

}  // namespace Quenvar
