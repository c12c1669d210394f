#pragma once
// What the legacy FileReferenceList takes of the legacy FileReference class
// (FileReferenceNatives.cpp).

#include <string>
#include <vector>

#include "base/legacy/ScriptAtom.h"
#include "host/uikit/FileDialogs.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class FileReference;
}

namespace avm1 {

class ScriptObject;

// The file reference object gets `path` as a file the user selected for `caller`, to be
// read and uploaded; its engine file reference, null when the object is no file
// reference object.
net::FileReference* selectLegacyFile(ScriptObject* object, const std::string& path,
                                     coreplayer::SecurityContext* caller);
// The dialog filters of a legacy filter array: 1 to 1023 objects, each with its own
// non-empty "description" and "extension", and "macType" on all or none (non-empty
// where it is). False when any entry breaks a rule.
bool readLegacyFileFilters(coreplayer::CorePlayer* player, ScriptAtom value,
                           std::vector<host::FileDialogFilter>& out);

}  // namespace avm1
