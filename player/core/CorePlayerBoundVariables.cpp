// Text fields kept in step with the script variables they are bound to: a write to a
// member of a clip's script object leaves the member's canonical variable path when a
// field is bound to it, and the fields of each path left take the variable's value when
// they are brought up to date. Fields that are gone have left the table of bound fields,
// so a path whose fields all went is dropped without effect.

#include <set>
#include <string>

#include "avm1/core/EditTextTable.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

void CorePlayer::memberWritten(avm1::ScriptObject* object, avm1::ScriptAtom name) {
    if (editTextTable.empty()) return;
    ScriptThread* timeline = timelineOf(object);
    if (!timeline) return;
    char* text = name.newUtf8Copy();
    std::string path = canonicalVariablePath(timeline, text ? text : "");
    Zunder::systemFree(text);
    if (editTextTable.first(path)) pendingBoundVariables.insert(std::move(path));
}

namespace {

void updateBoundFields(avm1::EditTextTable& fields, const std::string& path) {
    for (textclassic::RichEdit* field = fields.first(path); field; field = fields.next(field))
        field->takeBoundVariable();
}

}  // namespace

void CorePlayer::flushBoundVariable(const std::string& path) {
    if (pendingBoundVariables.erase(path)) updateBoundFields(editTextTable, path);
}

// Writes made while the fields take their values wait for the next time.
void CorePlayer::flushBoundVariables() {
    std::set<std::string> paths;
    paths.swap(pendingBoundVariables);
    for (const std::string& path : paths) updateBoundFields(editTextTable, path);
}

}  // namespace coreplayer
