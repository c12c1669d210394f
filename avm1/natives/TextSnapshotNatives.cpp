// The TextSnapshot natives (class id 1067): a snapshot object (kind 26) carries the text
// snapshot record of a clip's static text (text/classic/TextSnapshotCore.h) as its
// collected native object. Ranges a script gives end before their second index; the
// record takes inclusive ends. A call with another argument count than its method takes
// does nothing.

#include <cstdint>
#include <string>

#include "avm1/core/AuxiliaryData.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "text/classic/TextSnapshotCore.h"

namespace avm1 {

namespace {

using coreplayer::TextSnapshotCore;

enum SnapshotIndex : uint64_t {
    kSnapshotConstruct = 0,
    kCharCount = 1,
    kSetSelected = 2,
    kGetSelected = 3,
    kGetText = 4,
    kGetSelectedText = 5,
    kHitTestTextNearPos = 6,
    kFindText = 7,
    kSetSelectColor = 8,
    kGetTextRunInfo = 9,
};

// What a snapshot object carries as its traced native object: its record.
class TextSnapshotHolder final : public Zunder::GCTraceableObject {
public:
    // Wrapping the record gives the script object a single traced pointer to hold; the record
    // lives as long as the holder does.
    explicit TextSnapshotHolder(TextSnapshotCore* record) : record(record) {}
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        // Without this the collector would see no path from the script object to the record and
        // could reclaim it while a script still uses the snapshot.
        gc->traceObjectPointer(record);
        return false;
    }
    Zunder::GCMember<TextSnapshotCore> record;
};

// The holder is a collected object the script object traces: nothing to free.
void textSnapshotFinalizer(ScriptObject*, uint64_t) {}

TextSnapshotCore* snapshotOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    // The kind decides whether the cast below is valid, so it must be tested before the native
    // object is read as a holder.
    if (!object || object->kind != kTextSnapshotObjectKind) return nullptr;
    auto* holder = static_cast<TextSnapshotHolder*>(object->auxiliaryData()->nativeObject.get());
    return holder ? holder->record.get() : nullptr;
}

// The record hands out UTF-16; the effective version decides how the script string is built from
// it.
void setText(ScriptRuntime& player, ScriptAtom& out, const std::u16string& text) {
    out.setStringRep(Zunder::VantorString16::fromUtf16N(player.strings(), text.c_str(), int(text.size()),
                                                        player.getEffectiveSwfVersion())
                         .rep());
}

std::u16string unitsOf(ScriptRuntime& player, ScriptAtom value) {
    Zunder::StringRep16* rep = player.atomToStringRep(value);
    // The length is passed along, so zero units inside the text are kept; no string and an empty
    // one both give an empty result.
    return rep && rep->length() ? std::u16string(rep->getBuffer(), rep->length()) : std::u16string();
}

// Converts object arguments before any method runs, and only for the argument counts that
// runMethod accepts. A call with a wrong count thus has no side effects from conversion, and args
// is not read past its end.
void preConvert(ScriptRuntime& player, NativeCallInfo& call) {
    const uint64_t index = call.nativeData;
    const uint32_t argc = call.argc;
    auto numbers = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) player.convertObjectToNumber(call.args[i]);
    };
    if ((index == kSetSelected && argc == 3) ||
        ((index == kGetSelected || index == kGetTextRunInfo) && argc == 2) ||
        (index == kGetText && (argc == 2 || argc == 3))) {
        // Only the two range indexes are numbers; a third argument is a flag, which runMethod
        // reads with atomToBoolean.
        numbers(2);
    } else if (index == kHitTestTextNearPos && (argc == 2 || argc == 3)) {
        // Here each argument is numeric: the two coordinates and the optional distance.
        numbers(argc);
    } else if (index == kFindText && argc == 3) {
        // The start index is converted before the text, in argument order; the third argument is
        // again a flag.
        numbers(1);
        player.convertObjectToStringRep(call.args[1]);
    } else if (index == kSetSelectColor && argc == 1) {
        numbers(1);
    }
}

void constructSnapshot(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    ScriptObject* self = objectOf(call.thisValue);
    // Anything but new with exactly one argument on a plain object leaves the object as it is,
    // without a record.
    if (!call.constructing || !self || !self->isPlainObject() || call.argc != 1 || !call.movie) return;
    if (call.args[0].unboxed().kind() != kMovieClipKind) return;
    coreplayer::ScriptThread* timeline = call.args[0].getSObject(player);
    coreplayer::SObject* clip = timeline ? timeline->rootObject : nullptr;
    coreplayer::SObject* callerRoot = call.movie->rootObject;
    if (!clip || !callerRoot) return;
    // Clip paths in the record are resolved against the caller's display root; the caller's own
    // root object stands in if the target info has none.
    coreplayer::SObject* root = player.getTargetInfo(true, callerRoot).displayRoot;
    TextSnapshotCore* record = TextSnapshotCore::create(&player, clip, TextSnapshotCore::PathMode::kByName,
                                                        root ? root : callerRoot);
    if (!record) return;
    // Kind and holder are set together, and only once the record exists, because snapshotOf trusts
    // the kind when it casts the native object.
    self->kind = kTextSnapshotObjectKind;
    self->setNativeDataObject(new (Zunder::GC::gcOf(self)) TextSnapshotHolder(record));
    self->setNativeFinalizer(textSnapshotFinalizer);
}

void runMethod(coreplayer::CorePlayer& player, NativeCallInfo& call, TextSnapshotCore& snapshot) {
    const uint32_t argc = call.argc;
    switch (call.nativeData) {
        case kCharCount:
            if (argc == 0) call.result.setNumber(player.collector(), snapshot.getCharCount());
            return;
        case kSetSelected:
            // The end index is lowered by one: a script's range 2 to 5 means characters 2, 3 and
            // 4, so the record is given 2 and 4. getSelected and getText do the same.
            if (argc == 3)
                snapshot.setSelected(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]) - 1,
                                     player.atomToBoolean(call.args[2]));
            return;
        case kGetSelected:
            if (argc == 2)
                call.result.setBoolean(
                    snapshot.getSelected(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]) - 1));
            return;
        case kGetText:
            // The flag is optional and false by default; testing argc first keeps args[2] from
            // being read when it was not given.
            if (argc == 2 || argc == 3)
                setText(player, call.result,
                        snapshot.getText(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]) - 1,
                                         argc == 3 && player.atomToBoolean(call.args[2])));
            return;
        case kGetSelectedText:
            if (argc <= 1)
                setText(player, call.result,
                        snapshot.getSelectedText(argc == 1 && player.atomToBoolean(call.args[0])));
            return;
        case kHitTestTextNearPos:
            // A missing distance counts as 0.
            if (argc == 2 || argc == 3)
                call.result.setNumber(
                    player.collector(),
                    snapshot.hitTestTextNearPos(player.atomToNumber(call.args[0], 0),
                                                player.atomToNumber(call.args[1], 0),
                                                argc == 3 ? player.atomToNumber(call.args[2], 0) : 0));
            return;
        case kFindText:
            if (argc == 3)
                call.result.setNumber(
                    player.collector(),
                    snapshot.findText(player.atomToInt(call.args[0]), unitsOf(player, call.args[1]),
                                      player.atomToBoolean(call.args[2])));
            return;
        case kSetSelectColor:
            // The alpha byte is forced to full, whatever the script gives: 0x00FF00 becomes
            // 0xFF00FF00.
            if (argc == 1) snapshot.setSelectColor(0xFF000000u | uint32_t(player.atomToInt(call.args[0])));
            return;
        case kGetTextRunInfo: {
            if (argc != 2) return;
            ScriptObject* runs = player.createArray(0);
            // The array becomes the result before it is filled, and null replaces it if the record
            // reports failure, so a script never sees a partly filled list.
            call.result = runs->atom();
            if (!snapshot.getTextRunInfo(player.atomToInt(call.args[0]), player.atomToInt(call.args[1]),
                                         runs))
                call.result.setNull();
            return;
        }
        default:
            return;
    }
}

}  // namespace

void textSnapshotNativeHandler(NativeCallInfo& call) {
    // A static cast without a check: the handler must only be registered with a player that is a
    // CorePlayer.
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    preConvert(player, call);
    // Has to come before the lookup below, since an object under construction has no record yet.
    // On any other object without a snapshot the methods do nothing and leave the result alone.
    if (call.nativeData == kSnapshotConstruct) return constructSnapshot(player, call);
    if (TextSnapshotCore* snapshot = snapshotOf(call.thisValue)) runMethod(player, call, *snapshot);
}

}  // namespace avm1
