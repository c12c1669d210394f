#pragma once
// A notification's payload as scripts see it: a plain Object with one public property
// per payload entry, its value the entry's text (a string itself, a number or a boolean
// its digits; a collection the empty text).

#include "host/foundation/PropertyList.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class Toplevel;
}

namespace ios {

Quenvar::Atom notificationPayloadObject(Quenvar::Toplevel* toplevel,
                                        const host::PropertyListDictionary& payload);

}  // namespace ios
