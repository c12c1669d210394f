#pragma once
// What the TextFormat, TextField and StyleSheet natives share: the native object of a
// TextFormat (one text format record), the making of TextFormat objects from records,
// and the script text field placed from the placeholder text character of a movie.
//
// A TextFormat object (kind 18) carries its TextFormatData as its native object; the
// record's strings are those of the player's script core, made when the first format
// is. A text field reached by legacy scripts has a timeline of its own, so that its
// script face (kind 2) and movie-clip references to it exist.

#include <cstdint>

#include "base/legacy/ScriptAtom.h"
#include "base/memory/GCObject.h"
#include "storage/sharedobject/TextFormatRecord.h"

namespace coreplayer {
class CorePlayer;
struct SCharacter;
struct SObject;
class ScriptPlayer;
}  // namespace coreplayer

namespace textclassic {
class RichEdit;
}

namespace avm1 {

class DisplayScriptObject;
class ScriptObject;
struct NativeCallInfo;

class TextFormatData : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;

    // Null when the player has no collector.
    static TextFormatData* create(coreplayer::CorePlayer& player);
    explicit TextFormatData(Quenvar::AvmCore* core) : record(core) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    storage::TextFormatRecord record;
};

// The record of a TextFormat object, or null for any other value.
storage::TextFormatRecord* textFormatRecordOf(ScriptAtom value);
// Makes `object` a TextFormat: kind 18, the accessors on its prototype and the own
// method "getTextExtent".
void initTextFormatObject(ScriptObject* object, coreplayer::CorePlayer& player);
// The call's result becomes a new TextFormat object of the global class "TextFormat"
// holding `data`; nothing when no object can be made.
void buildTextFormatResult(NativeCallInfo& call, TextFormatData* data);

// The edit-text placeholder character of the movie that script text fields of `movie`
// are made from: the movie's own, or the root movie's for a movie below SWF 7 when the
// root movie does not run the current script generation. Made on first use; null when
// the id names a character of another kind and `requireEditText` is set.
coreplayer::SCharacter* scriptTextFieldCharacter(coreplayer::CorePlayer& player,
                                                 coreplayer::ScriptPlayer* movie, bool requireEditText);
// Places that character at `internalDepth` under `parent` with the identity transforms
// and the instance name, after whatever sat at the depth went; the new node, or null.
coreplayer::SObject* placeScriptTextField(coreplayer::CorePlayer& player, coreplayer::SObject* parent,
                                          coreplayer::SCharacter* character, int32_t internalDepth,
                                          const char* name);

// The field of an edit-text node (made from its record when missing), or null.
textclassic::RichEdit* textFieldOf(coreplayer::SObject* node);
// The script face of an edit-text node, made with the node's own timeline on first use;
// null for other nodes.
DisplayScriptObject* textFieldFace(coreplayer::CorePlayer& player, coreplayer::SObject* node);

}  // namespace avm1
