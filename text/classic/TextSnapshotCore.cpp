/*
 * Takes a snapshot of the static text directly inside a clip and answers queries on it by
 * character index. `create` records the text, one run per text object and the path from the root
 * to the clip, but no pointer to the clip or its children. Later calls find them again through
 * `findClip` and `runObject`, so a clip that has gone gives an empty result, not a stale pointer.
 * Selection state lives in the display objects, and most range calls reach them through
 * `walkRange`.
 */
#include "text/classic/TextSnapshotCore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cwctype>

#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

bool isClip(const SObject* object) {
    if (!object || !object->character) return false;
    const auto kind = CharacterType(object->characterType);
    return kind == CharacterType::Sprite || kind == CharacterType::LoadedContentHolder ||
           kind == CharacterType::MainMovieClip;
}

bool isStaticText(const SObject* object) {
    return object && object->character && object->characterType == int32_t(CharacterType::Text);
}

const std::u16string kLineEnd = u"\n";

// Folds one UTF-16 unit at a time under the current C locale, so supplementary characters, held as
// surrogate pairs, are not folded.
char16_t folded(char16_t unit) {
    return char16_t(std::towlower(wint_t(unit)));
}

}  // namespace

// Returns null when the clip is unsuitable, lies too deep, or holds a static text that cannot be
// read.
TextSnapshotCore* TextSnapshotCore::create(CorePlayer* player, SObject* clip, PathMode mode, SObject* root) {
    if (!player || !isClip(clip) || !clip->character->movie) return nullptr;
    auto* core = new (player->heap()) TextSnapshotCore();
    core->m_player = player;
    core->m_mode = mode;
    core->m_root = root;
    // Collects levels from the clip upwards, leaving out the root, then reverses them so
    // `findClip` can walk down: for root > a > b it pushes b, a and keeps a, b.
    for (SObject* at = clip; at && at != root && at->parent; at = at->parent) {
        if (core->m_levels.size() == size_t(kMaxLevels)) return nullptr;
        core->m_levels.push_back({at->depth, mode == PathMode::kByName ? at->name : std::string()});
    }
    std::reverse(core->m_levels.begin(), core->m_levels.end());
    for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
        if (!isStaticText(child)) continue;
        std::u16string text;
        bool hadSeparator = false;
        if (!child->getStaticText(0, UINT32_MAX, nullptr, text, hadSeparator)) return nullptr;
        core->m_text += text;
        core->m_charCount += int32_t(text.size());
        Level key{child->depth, mode == PathMode::kByName ? child->name : std::string()};
        core->m_runs.push_back({int32_t(text.size()), std::move(key), child->aux().tabIndex});
    }
    // Stable, so runs with equal tab indices keep their order in the child list.
    std::stable_sort(core->m_runs.begin(), core->m_runs.end(),
                     [](const Run& a, const Run& b) { return a.tabIndex < b.tabIndex; });
    // Done once every text has been read, so a failed snapshot leaves existing selections as they
    // were.
    for (SObject* child = clip->firstChild; child; child = child->nextSibling)
        if (isStaticText(child)) child->clearStaticTextSelection();
    assert(core->countsMatchText() && core->pathWithinLimit());
    return core;
}

bool TextSnapshotCore::matches(const SObject& child, const Level& level) const {
    return m_mode == PathMode::kByName ? child.name == level.name : child.depth == level.depth;
}

// Resolved afresh on each call. At each level the first matching sibling wins; an empty path gives
// the root itself, and a match that is no longer a clip gives null.
SObject* TextSnapshotCore::findClip() const {
    SObject* at = m_root;
    for (const Level& level : m_levels) {
        if (!at) return nullptr;
        SObject* child = at->firstChild;
        while (child && !matches(*child, level)) child = child->nextSibling;
        at = child;
    }
    return isClip(at) ? at : nullptr;
}

SObject* TextSnapshotCore::runObject(SObject* clip, const Run& run) const {
    for (SObject* child = clip->firstChild; child; child = child->nextSibling)
        if (matches(*child, run.key) && (m_mode == PathMode::kByName || isStaticText(child))) return child;
    return nullptr;
}

// Turns an inclusive range over the snapshot into inclusive ranges local to each run. With runs of
// 5 and 4 characters, 3 to 6 visits 3 to 4 in the first and 0 to 1 in the second. Out-of-range
// ends are clamped, an end before the start gives one character, and a visitor returning false
// stops the walk.
template <typename Visit>
void TextSnapshotCore::walkRange(int32_t start, int32_t end, Visit&& visit) {
    SObject* clip = findClip();
    if (!clip || m_charCount == 0) return;
    const int32_t last = m_charCount - 1;
    start = std::clamp(start, 0, last);
    end = std::clamp(std::max(start, end), 0, last);
    int32_t runStart = 0;
    for (const Run& run : m_runs) {
        if (start < run.charCount) {
            // A run whose object is gone is not visited, but its characters still count, so later
            // runs keep their positions.
            if (SObject* object = runObject(clip, run))
                if (!visit(*object, run, start, std::min(end, run.charCount - 1), runStart)) return;
            if (end < run.charCount) return;
            // Past the first run touched, each run is entered at its beginning.
            start = 0;
        } else {
            start -= run.charCount;
        }
        end -= run.charCount;
        runStart += run.charCount;
    }
}

void TextSnapshotCore::setSelected(int32_t start, int32_t end, bool select) {
    walkRange(start, end, [&](SObject& object, const Run& run, int32_t s, int32_t e, int32_t) {
        object.setSelected(uint32_t(run.charCount), uint32_t(s), uint32_t(e), select ? 1 : 0);
        return true;
    });
}

// The walk stops at the first run that reports a selection, so `any` is never overwritten by a
// later one.
bool TextSnapshotCore::getSelected(int32_t start, int32_t end) {
    bool any = false;
    walkRange(start, end, [&](SObject& object, const Run&, int32_t s, int32_t e, int32_t) {
        any = object.getSelected(uint32_t(s), uint32_t(e));
        return !any;
    });
    return any;
}

std::u16string TextSnapshotCore::getText(int32_t start, int32_t end, bool includeLineEndings) {
    if (!findClip() || m_charCount == 0) return {};
    if (!includeLineEndings) {
        const int32_t last = m_charCount - 1;
        start = std::clamp(start, 0, last);
        end = std::clamp(std::max(start, end), 0, last);
        // Both ends are inclusive, hence the added one.
        return m_text.substr(size_t(start), size_t(end - start + 1));
    }
    std::u16string result;
    bool first = true;
    walkRange(start, end, [&](SObject& object, const Run&, int32_t s, int32_t e, int32_t) {
        std::u16string part;
        bool hadSeparator = false;
        if (object.getStaticText(uint32_t(s), uint32_t(e), &kLineEnd, part, hadSeparator)) {
            // The separator goes between parts actually read, so an unreadable run leaves no blank
            // line.
            if (!first) result += kLineEnd;
            result += part;
            first = false;
        }
        return true;
    });
    return result;
}

// Asks each object for its own selection. With line endings, a separator is added only when the
// next selected glyph belongs to a different object, so objects without selected glyphs add none.
std::u16string TextSnapshotCore::getSelectedText(bool includeLineEndings) {
    std::u16string result;
    SObject* clip = findClip();
    if (!clip) return result;
    int32_t runStart = 0;
    const SObject* previous = nullptr;
    for (const Run& run : m_runs) {
        SObject* object = runObject(clip, run);
        const StaticTextSelection* selection = object ? object->staticTextSelection() : nullptr;
        if (selection && selection->hasSelectedGlyphs()) {
            // Also bounded by the recorded run length, so a larger selection array cannot index
            // past this run's characters.
            for (uint32_t i = 0; i < selection->count && int32_t(i) < run.charCount; ++i) {
                if (!selection->selected[i]) continue;
                if (!includeLineEndings) {
                    result += m_text[size_t(runStart) + i];
                    continue;
                }
                std::u16string glyph;
                bool hadSeparator = false;
                if (!object->getStaticText(i, i, &kLineEnd, glyph, hadSeparator)) continue;
                if (previous && previous != object) result += kLineEnd;
                result += glyph;
                previous = object;
            }
        }
        runStart += run.charCount;
    }
    return result;
}

// Takes pixels and works in twips. A direct hit in any run returns at once; otherwise the nearest
// character seen over all runs is used if it lies within `maxDistance`.
int32_t TextSnapshotCore::hitTestTextNearPos(double x, double y, double maxDistance) {
    SObject* clip = findClip();
    if (!clip) return -1;
    auto twips = [](double pixels) {
        const double value = std::trunc(pixelsToTwips(pixels));
        // Clamped before the cast, as converting an out-of-range double to an integer is
        // undefined; NaN and infinities become 0.
        return std::isfinite(value) ? int32_t(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;
    };
    const int32_t distance = std::fabs(maxDistance) >= 32767 ? 32767 : twips(maxDistance);
    // Distances are compared squared, in 64 bits because the square can exceed 32: 5 pixels are
    // 100 twips, a radius of 10000.
    const int64_t radius = int64_t(distance) * distance;
    const int32_t px = twips(x), py = twips(y);
    int32_t nearest = -1, best = 0x7FFFFFFF;
    int32_t runStart = 0;
    for (const Run& run : m_runs) {
        if (SObject* object = runObject(clip, run)) {
            // With a zero radius null pointers are passed, so no nearest character is collected
            // and only a direct hit counts.
            const int32_t hit = object->hitTestTextNearPos(px, py, runStart, radius ? &nearest : nullptr,
                                                           radius ? &best : nullptr);
            if (hit >= 0) return hit;
        }
        runStart += run.charCount;
    }
    return radius && nearest >= 0 && int64_t(best) <= radius ? nearest : -1;
}

// Searches the stored text alone, so it works even after the clip is gone. Returns an index in
// UTF-16 units, or -1 for no match, an empty search string or a start outside the text.
int32_t TextSnapshotCore::findText(int32_t start, const std::u16string& find, bool caseSensitive) const {
    const int32_t length = int32_t(m_text.size());
    if (start < 0 || start >= length || find.empty() || m_text.empty()) return -1;
    const size_t count = find.size();
    // Adding `count` on the left avoids the unsigned wrap that subtracting it from the size would
    // cause for a search string longer than the text.
    for (size_t at = size_t(start); at + count <= m_text.size(); ++at) {
        bool same = true;
        for (size_t i = 0; same && i < count; ++i)
            same = caseSensitive ? m_text[at + i] == find[i] : folded(m_text[at + i]) == folded(find[i]);
        if (same) return int32_t(at);
    }
    return -1;
}

void TextSnapshotCore::setSelectColor(uint32_t argb) {
    SObject* clip = findClip();
    if (!clip) return;
    for (const Run& run : m_runs)
        if (SObject* object = runObject(clip, run)) object->setSelectColor(uint32_t(run.charCount), argb);
}

// Empties the array first by setting its length to 0, then lets each object in the range add its
// entries. A failing object stops the walk and makes the result false; a missing clip leaves the
// array empty and returns true.
bool TextSnapshotCore::getTextRunInfo(int32_t start, int32_t end, avm1::ScriptObject* array) {
    if (!array || !m_player) return false;
    avm1::ScriptAtom empty;
    empty.setInt(Zunder::GC::gcOf(array), 0);
    array->setMember(m_player->nameOf("length"), empty, avm1::kMemberDontEnum | avm1::kMemberDontDelete);
    bool ok = true;
    walkRange(start, end, [&](SObject& object, const Run&, int32_t s, int32_t e, int32_t) {
        ok = object.getTextRunInfo(uint32_t(s), uint32_t(e), array);
        return ok;
    });
    return ok;
}

}  // namespace coreplayer
