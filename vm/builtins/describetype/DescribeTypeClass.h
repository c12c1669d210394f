#pragma once
// The reflection natives of package quenvar: the global functions behind describeType,
// getQualifiedClassName and getQualifiedSuperclassName. `global` is the global object
// of the running script, through which its toplevel is reached.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class ScriptObject;
class String;

class DescribeTypeClass {
public:
    DescribeTypeClass() = delete;

    static Atom describeTypeJSON(ScriptObject* global, Atom o, uint32_t flags);
    static String* getQualifiedClassName(ScriptObject* global, Atom value);
    static String* getQualifiedSuperclassName(ScriptObject* global, Atom value);
};

}  // namespace Quenvar
