#pragma once
// The native half of a TextSnapshot: the engine's snapshot record of a clip's static
// text (text/classic/TextSnapshotCore.h), null for an instance script code made. End
// indices are exclusive here and inclusive in the record.

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class TextSnapshotCore;
}

namespace Quenvar {

class TextSnapshotObject : public ScriptObject {
public:
    TextSnapshotObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setSnapshot(coreplayer::TextSnapshotCore* snapshot);
    coreplayer::TextSnapshotCore* snapshot() const { return m_snapshot; }

    // ----- natives
    // TypeError 2007 naming "textToFind" for null.
    int32_t findText(int32_t beginIndex, String* textToFind, bool caseSensitive);
    int32_t get_charCount();
    bool getSelected(int32_t beginIndex, int32_t endIndex);
    String* getSelectedText(bool includeLineEndings);
    String* getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings);
    // An Array of one Object per glyph of the range, or null when the legacy runtime that
    // builds the records has no collector.
    ScriptObject* getTextRunInfo(int32_t beginIndex, int32_t endIndex);
    double hitTestTextNearPos(double x, double y, double maxDistance);
    // The low three bytes as the colour, opaque.
    void setSelectColor(uint32_t color);
    void setSelected(int32_t beginIndex, int32_t endIndex, bool select);

private:
    String* stringOf(const std::u16string& text);

    Zunder::GCMember<coreplayer::TextSnapshotCore> m_snapshot;
    // gcTrace names m_snapshot.
};

}  // namespace Quenvar
