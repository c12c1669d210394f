#pragma once
// What the Proxy subclass Recorder of the Reflect test block was asked, one line per
// trap call: the trap's name and its arguments as `argumentText` writes them.

#include <string>
#include <vector>

#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;

namespace reflecttest {

extern std::vector<std::string> proxyCalls;
// The keys and values the JSON callbacks were called with, as "key=value".
extern std::vector<std::string> callbackCalls;

// A string as 'text', an integer as its digits, true/false/null/undefined as such, a
// name object (a QName, or a plain object with `localName`, `uri` and `attribute`, as
// the tests' name model makes them) as QName(uri::localName) with a leading @ for
// attributes.
std::string argumentText(AvmCore* core, Atom value);

}  // namespace reflecttest
}  // namespace Quenvar
