#pragma once
// The native half of a DisplayObjectContainer: the child operations. Each checks its
// arguments and the running code's access to the children it hands out or takes, and
// only then asks the player to change the tree (CorePlayerPlacement.cpp), whose insert
// and remove operations dispatch "added", "addedToStage", "removed" and
// "removedFromStage". An index is a position in the node's child list, 0 first; the
// list is rebuilt first when it is stale.

#include <cstdint>

#include "api/display/InteractiveObject.h"

namespace coreplayer {
struct SObject;
}

namespace Quenvar {

class ContainerObject : public InteractiveObject {
public:
    ContainerObject(VTable* vtable, ScriptObject* delegate) : InteractiveObject(vtable, delegate) {
        addNativeKind(kContainerKind);
    }
    // The object as a ContainerObject, or null when it is none.
    static ContainerObject* from(DisplayObject* object) {
        return object && object->isNativeKind(kContainerKind) ? static_cast<ContainerObject*>(object)
                                                              : nullptr;
    }

    // ----- natives
    DisplayObject* addChild(DisplayObject* child);
    DisplayObject* addChildAt(DisplayObject* child, int32_t index);
    DisplayObject* removeChild(DisplayObject* child);
    DisplayObject* removeChildAt(int32_t index);
    void removeChildren(int32_t beginIndex, int32_t endIndex);
    DisplayObject* getChildAt(int32_t index);
    DisplayObject* getChildByName(String* name);
    int32_t getChildIndex(DisplayObject* child);
    void setChildIndex(DisplayObject* child, int32_t index);
    void swapChildren(DisplayObject* child1, DisplayObject* child2);
    void swapChildrenAt(int32_t index1, int32_t index2);
    bool contains(DisplayObject* child);
    int32_t get_numChildren();
    bool get_mouseChildren() { return hasFlag(kMouseChildren); }
    void set_mouseChildren(bool value) { setFlagDroppingHitTest(kMouseChildren, value); }
    bool get_tabChildren() { return m_tabChildren; }
    void set_tabChildren(bool value);
    ScriptObject* getObjectsUnderPoint(ScriptObject* point);
    bool areInaccessibleObjectsUnderPoint(ScriptObject* point);
    // Stops every MovieClip of the subtree, each container after its children and this
    // one last; a child the running code may not reach is left with its subtree, and a
    // child that is no container is passed over.
    void stopAllMovieClips();

private:
    static constexpr int32_t kAllChildren = 2147483647;
    // The child count after a rebuild of a stale child list; 0 without a node.
    int32_t childCount();
    coreplayer::SObject* childNodeAt(int32_t index);
    // RangeError 2006 unless 0 <= index < count.
    void checkIndex(int32_t index, int32_t count);
    void checkNotNull(const void* argument, const char* name);
    // The checks of both add operations before the index: null, the Stage, itself.
    void checkAddable(DisplayObject* child);
    // ArgumentError 2150 when the child is this container or one of its ancestors.
    void checkNotAncestor(DisplayObject* child);
    DisplayObject* insertChild(DisplayObject* child, int32_t index);
    // The child's position, or ArgumentError 2025 when it is not a child.
    int32_t indexOfChild(DisplayObject* child);
    // The script object of the child at the index, when the running code may have it.
    DisplayObject* accessibleChildAt(int32_t index, const char* member);
    void removeChildNode(DisplayObject* child);
    // The display objects under a stage point, all or only those the running code may
    // reach, into `out` (an Array) when given; answers whether one was out of reach.
    bool objectsUnderPoint(ScriptObject* point, ScriptObject* out);
    // Runs a change of the tree: its script errors become errors of this toplevel.
    template <typename Change>
    void changeTree(const Change& change);

    bool m_tabChildren = true;
};

}  // namespace Quenvar
