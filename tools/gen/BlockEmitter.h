#pragma once

// Writes a resolved block through the AbcWriter: method signatures in method
// order, classes in class order, scripts in script order, and a body for every
// bytecode method and every compiled method that has an activation. Slot ids
// are written as 0: the VM then numbers slots itself, which is the only
// numbering that holds when a base class lives in another block.
//
// The emitter records every named multiname and string it creates, with a
// text from which the constants header derives their C++ names.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/gen/BlockModel.h"

namespace abcgen::decl {

struct NamedIndex {
    std::string text;  // e.g. "a.b Base api660" or "protected a.b:Base x"
    uint32_t index = 0;
};

// A pool entry that compiled C++ uses (declared with "uses"), with what the VM is
// to decode from it: the name and, for a multiname, its (first) namespace.
struct UsedEntry {
    uint32_t index = 0;
    std::string cppName;  // "" for the name the header derives from the entry's text
    std::string name;
    bool isMultiname = false;
    bool checked = false;  // a QName or namespace-set name, whose parts the VM shows
    std::string uri;       // without a version mark
    int version = -1;
    SourcePos pos;
};

struct EmittedBlock {
    std::vector<uint8_t> bytes;
    std::vector<NamedIndex> multinames;     // in index order
    std::vector<NamedIndex> strings;        // in index order
    std::vector<UsedEntry> usedMultinames;  // in declaration order
    std::vector<UsedEntry> usedStrings;
    // The index of each name (not an attribute name) the block holds, by its
    // namespaces and local name: a QName has one namespace, a name in a set more.
    std::map<std::pair<std::vector<NsRef>, std::string>, uint32_t> names;
    uint32_t multinameCount = 0;  // pool counts as written
    uint32_t stringCount = 0;
    uint32_t metadataCount = 0;
};

EmittedBlock emitBlock(const Block& block);

}  // namespace abcgen::decl
