// The Selection natives (class id 600), which read and move the keyboard focus and the
// selection of the focused text field, and the Mouse natives (class id 5), which show
// and hide the cursor.
//
// The focus lives on the display list of the calling movie (the main list without
// one). A path names the object to focus from the calling movie; a clip of a movie of
// SWF 6 or later takes the focus itself when it is a text field or a button, or a
// sprite acting as a button or with `focusEnabled` set, while in older movies the first
// text field inside the clip stands for it.

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace avm1 {

namespace {

using coreplayer::CharacterType;
using coreplayer::DisplayList;
using coreplayer::SObject;

enum SelectionIndex : uint64_t {
    kGetBeginIndex = 0,
    kGetEndIndex = 1,
    kGetCaretIndex = 2,
    kGetFocus = 3,
    kSetFocus = 4,
    kSetSelection = 5,
};

enum MouseIndex : uint64_t { kShowCursor = 0, kHideCursor = 1 };

constexpr int32_t kFirstVersionFocusingClips = 6;

bool hasType(const SObject* object, CharacterType type) {
    return object->characterType == int32_t(type);
}

bool isSpriteType(const SObject* object) {
    return hasType(object, CharacterType::Sprite) || hasType(object, CharacterType::LoadedContentHolder);
}

DisplayList* callerDisplayList(coreplayer::CorePlayer& player, const NativeCallInfo& call) {
    SObject* root = call.movie ? call.movie->rootObject : nullptr;
    if (DisplayList* list = root ? root->getDisplayList() : nullptr) return list;
    return &player.displayList;
}

textclassic::RichEdit* focusedEdit(DisplayList& list) {
    SObject* field = list.liveFocusedTextField();
    return field ? field->richEdit() : nullptr;
}

void setText(coreplayer::CorePlayer& player, ScriptAtom& out, const std::string& text, int32_t version) {
    out.setCString(player.strings(), text.c_str(), version);
}

// The focused text field's path: its own by instance name from SWF 6 on, else that of
// the variable it shows.
bool textFieldPath(coreplayer::CorePlayer& player, SObject* field, ScriptAtom& out) {
    const int32_t version = field->getSwfVersion();
    if (!field->name.empty() && version >= kFirstVersionFocusingClips) {
        setText(player, out, player.getTargetPath(field, '.'), version);
        return true;
    }
    textclassic::RichEdit* edit = field->richEdit();
    SObject* parent = field->parent.get();
    if (!edit || edit->variableName.empty() || !parent) return false;
    const std::string& variable = edit->variableName;
    const int separator = player.findVariableSeparator(variable.c_str());
    SObject* holder = parent;
    std::string name = variable;
    if (separator >= 0) {
        const std::string path = variable.substr(0, size_t(separator));
        name = variable.substr(size_t(separator) + 1);
        holder = path.empty() ? parent : player.findTargetClip(parent, path.c_str(), nullptr);
    }
    if (!holder) return false;
    setText(player, out, player.getTargetPath(holder, '.') + "." + name, holder->getSwfVersion());
    return true;
}

void getFocus(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    call.result.setNull();
    if (!call.movie) return;
    DisplayList& list = *callerDisplayList(player, call);
    if (SObject* field = list.liveFocusedTextField()) {
        if (textFieldPath(player, field, call.result)) return;
    }
    // A clip, or the clip that holds a focused button.
    for (SObject* at = list.focusedObject.get(); at; at = at->parent.get()) {
        if (isSpriteType(at) && at->timeline) {
            setText(player, call.result, player.getTargetPath(at, '.'), at->getSwfVersion());
            return;
        }
    }
}

SObject* firstTextField(SObject* object) {
    if (hasType(object, CharacterType::EditText)) return object;
    for (SObject* child = object->firstChild; child; child = child->nextSibling)
        if (SObject* found = firstTextField(child)) return found;
    return nullptr;
}

bool isFocusEnabled(coreplayer::CorePlayer& player, SObject* clip) {
    ScriptObject* object = player.scriptObjectOf(clip, false);
    ScriptAtom value = ScriptAtom::undefined();
    return object && player.getMemberByName(object, "focusEnabled", value, 0) && player.atomToBoolean(value);
}

// What takes the focus for a clip a path named; null when nothing may.
SObject* focusTargetOf(coreplayer::CorePlayer& player, SObject* clip) {
    const bool hasMovie = clip->timeline && clip->timeline->movie.get();
    if (hasMovie && clip->getSwfVersion() >= kFirstVersionFocusingClips) {
        if (hasType(clip, CharacterType::EditText) || hasType(clip, CharacterType::Button)) return clip;
        if (isSpriteType(clip) && (clip->actsAsButton() || isFocusEnabled(player, clip))) return clip;
        return nullptr;
    }
    return hasType(clip, CharacterType::Button) ? clip : firstTextField(clip);
}

// A text field or button a path names: the clips along the path resolve as targets do,
// and the last name is an instance name among the children of the last clip (matched
// without case before SWF 7). Null when nothing matches.
SObject* namedFieldOrButton(coreplayer::CorePlayer& player, const NativeCallInfo& call,
                            const std::string& path) {
    SObject* parent = call.movie->rootObject;
    std::string leaf = path;
    const size_t cut = path.find_last_of("./:");
    if (cut != std::string::npos) {
        const std::string clipPath = path.substr(0, cut);
        parent = player.findTargetClip(call.movie->rootObject, clipPath.c_str(), call.movie->movie.get());
        leaf = path.substr(cut + 1);
    }
    if (!parent || leaf.empty()) return nullptr;
    const bool exact = player.getEffectiveSwfVersion() >= 7;
    for (SObject* child = parent->firstChild; child; child = child->nextSibling) {
        if (child->destroyed ||
            !(hasType(child, CharacterType::EditText) || hasType(child, CharacterType::Button)))
            continue;
        if (exact ? child->name == leaf : strcasecmp(child->name.c_str(), leaf.c_str()) == 0) return child;
    }
    return nullptr;
}

// Text fields take the text focus with the keys; other objects the tab focus with its
// rectangle. Null clears both.
void moveFocus(DisplayList& list, SObject* object) {
    if (object && hasType(object, CharacterType::EditText))
        list.setScriptFocus(object);
    else
        list.setTabFocus(object, DisplayList::FocusReason::kScript);
}

void setFocus(coreplayer::CorePlayer& player, NativeCallInfo& call,
              const std::shared_ptr<coreplayer::LivenessToken>& token) {
    call.result.setBoolean(0);
    if (!call.movie || call.argc != 1) return;
    DisplayList& list = *callerDisplayList(player, call);
    const ScriptAtom target = call.args[0];
    if (!target.isNull() && !target.isUndefined()) {
        char* text = player.atomToCString(target);
        const std::string path = text ? text : "";
        Zunder::systemFree(text);
        SObject* clip = player.findTargetClip(call.movie->rootObject, path.c_str(), call.movie->movie.get());
        if (!clip && token->timeline) clip = namedFieldOrButton(player, call, path);
        if (!token->timeline) return;
        SObject* focus = nullptr;
        if (!clip) {
            textclassic::RichEdit* bound =
                player.editTextTable.first(player.canonicalVariablePath(call.movie, path.c_str()));
            focus = bound ? bound->owner : nullptr;
        } else {
            std::shared_ptr<coreplayer::LivenessToken> clipToken =
                clip->timeline ? clip->timeline->getLivenessToken() : nullptr;
            focus = focusTargetOf(player, clip);
            if (clipToken && !clipToken->timeline) focus = nullptr;
        }
        if (!focus || focus->destroyed) return;
        moveFocus(list, focus);
    } else {
        moveFocus(list, nullptr);
    }
    if (player.keyEventFlags & coreplayer::CorePlayer::kKeyDownDispatching)
        player.keyEventFlags |= coreplayer::CorePlayer::kFocusAssignedByScript;
    call.result.setBoolean(1);
}

}  // namespace

void selectionNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    std::shared_ptr<coreplayer::LivenessToken> token = call.movie ? call.movie->getLivenessToken() : nullptr;
    if ((index == kGetFocus || index == kSetFocus) && call.argc == 1 && !call.args[0].isUndefined() &&
        !call.args[0].isNull()) {
        player.convertObjectToStringRep(call.args[0]);
    } else if (index == kSetSelection && call.argc == 2) {
        player.convertObjectToNumber(call.args[0]);
        player.convertObjectToNumber(call.args[1]);
    }
    if (token && !token->timeline) return;
    DisplayList& list = *callerDisplayList(player, call);
    switch (index) {
        case kGetBeginIndex:
        case kGetEndIndex:
        case kGetCaretIndex: {
            textclassic::RichEdit* edit = focusedEdit(list);
            int64_t value = -1;
            if (edit && index == kGetBeginIndex) value = std::min(edit->selectionStart, edit->selectionEnd);
            if (edit && index == kGetEndIndex) value = std::max(edit->selectionStart, edit->selectionEnd);
            if (edit && index == kGetCaretIndex) value = edit->selectionEnd;
            call.result.setNumber(player.collector(), double(value));
            return;
        }
        case kGetFocus:
            return getFocus(player, call);
        case kSetFocus:
            return setFocus(player, call, token);
        case kSetSelection:
            if (textclassic::RichEdit* edit = call.argc == 2 ? focusedEdit(list) : nullptr) {
                edit->setSelection(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]), false);
                list.liveFocusedTextField()->setDirty(SObject::kDirty);
            }
            return;
        default:
            return;
    }
}

void mouseNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != kShowCursor && call.nativeData != kHideCursor) return;
    const bool wasVisible = player.setCursorVisible(call.nativeData == kShowCursor);
    call.result.setNumber(player.collector(), wasVisible ? 1 : 0);
}

}  // namespace avm1
