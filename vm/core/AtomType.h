#pragma once

// The VM's atom type alone, for headers that only pass atoms along; the tags,
// the constants and the conversions are in core/Atom.h.

#include "base/vmpi/AtomWord.h"

namespace Quenvar {

// The same word the collector's atom tracer and base's atom lists use.
using Atom = Zunder::Atom;

}  // namespace Quenvar
