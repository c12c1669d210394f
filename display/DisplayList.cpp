/*
 * Applies placements, moves and removals to a parent's children, which are keyed by depth, one
 * object to a depth. Between `beginRebuild` and `endRebuild` the `placedInRebuild` marks decide
 * what survives: the first clears them, `placeObject` sets them, and the second erases the
 * children left unmarked. The two calls must be paired, since the level they count changes how
 * `placeObject` treats an occupied depth.
 */
#include "display/DisplayList.h"

namespace coreplayer {

// A field without its flag keeps the value the object has.
void DisplayList::applyPlacement(SObject& object, const PlaceInfo& info) {
    if (info.flags & PlaceInfo::kHasMatrix)
        object.matrix = info.matrix;
    if (info.flags & PlaceInfo::kHasColorTransform)
        object.colorTransform = info.colorTransform;
    if (info.flags & PlaceInfo::kHasRatio)
        object.ratio = info.ratio;
    if (info.flags & PlaceInfo::kHasName)
        object.name = info.name;
    if (info.flags & PlaceInfo::kHasClipDepth)
        object.clipDepth = info.clipDepth;
    if (info.flags & PlaceInfo::kHasBlendMode)
        object.blendMode = info.blendMode;
    if (info.flags & PlaceInfo::kHasVisible)
        object.visible = info.visible;
}

// During a rebuild an object already at the depth with the same character is the one
// the earlier play placed: it stays and takes the replayed placement.
SObject* DisplayList::placeObject(SObject* parent, const PlaceInfo& info) {
    if (!parent || !info.character)
        return nullptr;
    SObject* existing = parent->childAtDepth(info.depth);
    if (existing) {
        if (m_rebuildLevel > 0 && existing->character == info.character && !existing->placedInRebuild) {
            // Resets only the `Placement` part, so a field the replayed placement leaves out
            // returns to its default instead of keeping a value from a later frame.
            static_cast<Placement&>(*existing) = Placement();
            applyPlacement(*existing, info);
            existing->placedInRebuild = true;
            return existing;
        }
        if (m_rebuildLevel == 0 || existing->placedInRebuild)
            return nullptr;  // the depth is taken
    }
    auto object = std::make_unique<SObject>();
    object->character = info.character;
    object->depth = info.depth;
    applyPlacement(*object, info);
    object->placedInRebuild = m_rebuildLevel > 0;
    SObject* placed = object.get();
    // In a rebuild this may replace an unmarked child with another character.
    parent->children[info.depth] = std::move(object);
    return placed;
}

SObject* DisplayList::moveObject(SObject* parent, const PlaceInfo& info) {
    SObject* object = parent ? parent->childAtDepth(info.depth) : nullptr;
    if (!object)
        return nullptr;
    // The object itself stays, with its children and any placement fields not flagged.
    if (info.character && info.character != object->character)
        object->character = info.character;
    applyPlacement(*object, info);
    return object;
}

void DisplayList::removeObjectAtDepth(SObject* parent, int32_t depth) {
    if (parent)
        parent->children.erase(depth);
}

void DisplayList::beginRebuild(SObject* parent) {
    ++m_rebuildLevel;
    for (auto& [depth, child] : parent->children)
        child->placedInRebuild = false;
}

void DisplayList::endRebuild(SObject* parent) {
    // `erase` returns the next iterator, so the loop advances only in the other case.
    for (auto it = parent->children.begin(); it != parent->children.end();)
        it = it->second->placedInRebuild ? std::next(it) : parent->children.erase(it);
    for (auto& [depth, child] : parent->children)
        child->placedInRebuild = false;
    --m_rebuildLevel;
}

}  // namespace coreplayer
