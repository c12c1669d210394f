#pragma once

// Writes what binds a block's methods to C++: the compiled-script record (the
// ABC, the method table of compiled functions, their invokers, the activation
// entries, the dependencies) and, for the blocks whose natives declare native
// methods and classes, the native-method rows with their argument thunks and
// the native-class rows.
//
// Two files come out of it. NAMECode.h declares, for the hand-written C++, the
// compiled function of every compiled method with its native signature
// (receiver, declared parameters, rest or arguments as pointer and count, the
// method environment last), those the generator writes among them (see
// GeneratedBodyWriter.h), and the record and tables. NAMERecord.cpp defines
// the record and the tables, and one handler and one thunk per native method.
//
// A native method is handled by a member of its class's C++ class, named as
// the script names it (getters and setters as get_x and set_x): static members
// by the class object's class (`cls`), instance members by the instances'
// class (`instance`). `native("X::f")` names the handler: a member when X is
// the receiver's class, else a function called with the receiver first.
//
// A compiled method whose body is not written yet (marked `pending`) gets an
// entry in the record that raises Error 1001 "The method %1 is not
// implemented." naming it, and no declaration in NAMECode.h, so that a body
// written for it by hand no longer compiles once it is marked.
//
// Declaration files whose C++ is not written yet are "pending": their native
// methods get rows whose thunks raise the same error, their compiled methods
// the entries of pending methods, their classes native-class rows without
// sizes or creator. The block still parses and binds as it will once the C++
// is there. Files whose compiled bodies are written but not their natives are
// "bodies only": compiled functions, and natives and class rows as for pending
// files.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gen/BlockEmitter.h"
#include "tools/gen/BlockModel.h"
#include "tools/gen/ConstantsHeaderWriter.h"

namespace abcgen::decl {

struct RecordOptions {
    std::set<std::string> pendingFiles;      // as canonical paths
    std::set<std::string> bodiesOnlyFiles;   // compiled bodies written, natives not yet
    std::vector<std::string> nativeHeaders;  // included by NAMERecord.cpp
    std::vector<std::string> dependencies;   // names of the blocks whose records this one depends on
};

// The record's 20-byte identifier: derived from the block's name alone, so it
// is the same in every build and in every stub that names the block.
std::vector<uint8_t> recordIdentifier(const std::string& blockName);

// What the generator's writer of a body needs of the record's: the C++ head
// ("R name(params)") of the compiled function as NAMECode.h declares it in the
// block's `code`, and for an initializer the call of NAMECalls.h that stores its
// side's declared slot defaults ("" when the side has no slots).
struct GeneratedFunction {
    std::string head;
    std::string storeSlotDefaults;
};
std::map<const BlockMethod*, GeneratedFunction> generatedFunctions(const Block& block,
                                                                   const RecordOptions& options);

std::string writeCodeHeader(const Block& block, const RecordOptions& options);
std::string writeRecordSource(const Block& block, const RecordOptions& options);
// NAMESlotStorage.h: per native class with slots of its own, the struct its C++ class
// embeds as `m_slots` (one member per slot where the VM puts it) with its trace.
std::string writeSlotStorageHeader(const Block& block, const RecordOptions& options);
// NAMECalls.h: the offsets that depend on native parts, typed get_/set_ accessors and
// storeSlotDefaults per side (activations included), call_ helpers per method (through
// an object receiver's VTable, the interface dispatch for interface methods, or the
// class's methods for Number, String and Namespace values), constructBase per class,
// and the table of every slot's place.
std::string writeCallsHeader(const Block& block, const EmittedBlock& emitted, const RecordOptions& options);
// The same split for a block of kind api, so that a body parses only the packages it
// calls: NAMECallsPackage.<package>.h (NAMECallsPackage.h for the top level) holds the
// calls of one package's classes and includes that package's constants,
// NAMECallsScripts.h those of the scripts; each compiles alone. NAMECalls.h includes
// them all and holds the table of slot places.
std::vector<ConstantsFile> writeCallsHeaders(const Block& block, const EmittedBlock& emitted,
                                             const RecordOptions& options);
std::string callsPackageFileOf(const Block& block, const std::string& package);

// The registration table of a library of blocks: LIBRARYRecords.h declares
// `abcblocks::LIBRARY::registerRecords()`, and LIBRARYRecords.cpp defines it to
// add the record of every block to the registry of stubs, once however often it
// is called. The function names every record, so calling it links them all in,
// whatever the order of the libraries or whether they are archives.
std::string writeRegistryHeader(const std::string& library);
std::string writeRegistrySource(const std::string& library, const std::vector<std::string>& blocks);

}  // namespace abcgen::decl
