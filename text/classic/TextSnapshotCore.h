#pragma once
// The static text of a clip as scripts read it: the characters of its static text
// children joined in one text, searched, hit tested, selected and described glyph by
// glyph. A snapshot keeps no pointer to the clip: it records the path from `root` to it
// (instance names or depths) and finds it again on every call, so a clip that left the
// tree makes every operation answer its empty result.
//
// Invariants: the joined text and the run table are fixed at creation; `charCount` is the
// sum of the runs' counts and the length of `text` (countsMatchText); the path has at
// most kMaxLevels levels (pathWithinLimit). Snapshot indices run from 0 to charCount - 1
// over the runs in table order, which is ascending tab index, child order among equals.

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace avm1 {
class ScriptObject;
}

namespace coreplayer {

class CorePlayer;
struct SObject;

class TextSnapshotCore : public Zunder::GCFinalizedObject {
public:
    enum class PathMode { kByName, kByDepth };
    static constexpr int32_t kMaxLevels = 32;

    // Null when the clip is not a clip of a movie, lies deeper than kMaxLevels below
    // `root` or has a static text that cannot give its text.
    static TextSnapshotCore* create(CorePlayer* player, SObject* clip, PathMode mode, SObject* root);

    int32_t getCharCount() const { return m_charCount; }
    const std::u16string& text() const { return m_text; }
    // Ends are inclusive; both are clamped to the text.
    void setSelected(int32_t start, int32_t end, bool select);
    bool getSelected(int32_t start, int32_t end);
    std::u16string getText(int32_t start, int32_t end, bool includeLineEndings);
    std::u16string getSelectedText(bool includeLineEndings);
    // x, y and maxDistance in pixels of the clip's parent space: the glyph under the
    // point, else the one whose centre is nearest within maxDistance, else -1.
    int32_t hitTestTextNearPos(double x, double y, double maxDistance);
    // The first index at or after start where `find` occurs, -1 when none.
    int32_t findText(int32_t start, const std::u16string& find, bool caseSensitive) const;
    void setSelectColor(uint32_t argb);
    // Empties the legacy-runtime array and appends one object per glyph of the range.
    bool getTextRunInfo(int32_t start, int32_t end, avm1::ScriptObject* array);

    bool countsMatchText() const { return size_t(m_charCount) == m_text.size(); }
    bool pathWithinLimit() const { return m_levels.size() <= size_t(kMaxLevels); }

private:
    struct Level {
        int32_t depth = 0;
        std::string name;
    };
    struct Run {
        int32_t charCount = 0;
        Level key;
        int32_t tabIndex = -1;
    };
    // The part s..e (run-local, inclusive) of a run's object.
    template <typename Visit>
    void walkRange(int32_t start, int32_t end, Visit&& visit);
    SObject* findClip() const;
    SObject* runObject(SObject* clip, const Run& run) const;
    bool matches(const SObject& child, const Level& level) const;

    CorePlayer* m_player = nullptr;
    PathMode m_mode = PathMode::kByName;
    std::vector<Level> m_levels;  // from below the root down to the clip
    std::vector<Run> m_runs;
    int32_t m_charCount = 0;
    std::u16string m_text;
    Zunder::GCMember<SObject> m_root;
};

}  // namespace coreplayer
