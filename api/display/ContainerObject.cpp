/*
 * Turns the child operations of scripts into changes of the node tree and answers questions about
 * children from the node's child list. An operation checks its arguments, then finds the child's
 * index or tests access, and last hands the change to the player through changeTree, which turns
 * tree errors into script errors. No child is stored here: the list is read through childCount,
 * which rebuilds it when stale, so a new reader has to call that before it touches childList. The
 * point queries and stopAllMovieClips go down the subtree and judge each script object by the
 * access of the running code.
 */
#include "api/display/ContainerObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "api/display/AVM1MovieObject.h"
#include "api/display/MovieClipObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectChildList.h"
#include "display/node/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SObject;

namespace {

// The node and its subtree draw anew: their render caches go.
void freeCacheTree(SObject* node) {
    node->freeCache();
    for (SObject* child = node->firstChild; child; child = child->nextSibling) freeCacheTree(child);
}

}  // namespace

// Only a DisplayTreeError is translated: the own-subtree case becomes an ArgumentError, other ids
// a plain Error with the same id. Any other exception passes through untouched.
template <typename Change>
void ContainerObject::changeTree(const Change& change) {
    try {
        change();
    } catch (const coreplayer::DisplayTreeError& error) {
        if (error.errorId == ErrorId::AddedIntoOwnSubtree) toplevel()->throwArgumentError(error.errorId);
        toplevel()->throwError(error.errorId);
    }
}

int32_t ContainerObject::childCount() {
    SObject* node = sobject();
    if (!node) return 0;
    // A node that has no list yet is treated like one with a stale list, so callers can use
    // childList() after this call as long as there is a node.
    if ((node->flags & SObject::kChildListStale) || !node->childList()) node->rebuildChildList();
    return int32_t(node->childCount);
}

SObject* ContainerObject::childNodeAt(int32_t index) {
    // childCount gives the bound and also freshens the list read below. Without a node it answers
    // 0, so the node is not dereferenced. With 3 children, index 2 gives the last one, and 3 or -1
    // gives null.
    if (index < 0 || index >= childCount()) return nullptr;
    return sobject()->childList()->children.get(uint32_t(index));
}

void ContainerObject::checkIndex(int32_t index, int32_t count) {
    // With a count of 0 even index 0 fails, which is why addChildAt makes its own test instead of
    // calling this.
    if (index < 0 || index >= count) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
}

void ContainerObject::checkNotNull(const void* argument, const char* name) {
    // The name is the parameter's name as the script knows it and becomes part of the error.
    if (!argument)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1(name));
}

void ContainerObject::checkAddable(DisplayObject* child) {
    checkNotNull(child, "child");
    // With a core of another kind there is no Stage to compare with, and that test is skipped.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (playerCore && child == playerCore->stage())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::StageAddedAsChild);
    if (child == this) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::AddedAsOwnChild);
    // Loaded legacy content stays where its loader put it.
    if (child->sobject() && child->sobject()->parent && dynamic_cast<AVM1MovieObject*>(child) && player() &&
        player()->getEffectiveSwfVersion() >= 10)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::LegacyContentMoveRefused);
}

void ContainerObject::checkNotAncestor(DisplayObject* child) {
    SObject* node = sobject();
    SObject* childNode = child->sobject();
    if (node && childNode && node->isDescendantOf(childNode))
        toplevel()->throwArgumentError(ErrorId::AddedIntoOwnSubtree);
}

DisplayObject* ContainerObject::insertChild(DisplayObject* child, int32_t index) {
    // Asked before the player is involved, so a cycle is refused while the tree is still
    // untouched.
    checkNotAncestor(child);
    SObject* node = sobject();
    SObject* childNode = child->sobject();
    coreplayer::CorePlayer* owner = player();
    // Without a node on both sides, or without a player, nothing changes and the child is still
    // answered. The last argument is true here and false in setChildIndex, which only moves a
    // child already in this container.
    if (node && childNode && owner) changeTree([&] { owner->addChildAt(childNode, node, index, true); });
    return child;
}

DisplayObject* ContainerObject::addChild(DisplayObject* child) {
    checkAddable(child);
    // The count is the position after the last child: with 3 children the new one goes in at index
    // 3. It is taken before the change, so a child that is already here is still included in it.
    return insertChild(child, childCount());
}

// Index 0 is always accepted, even in an empty container; the count itself appends.
DisplayObject* ContainerObject::addChildAt(DisplayObject* child, int32_t index) {
    checkAddable(child);
    if (index != 0) {
        const int32_t count = childCount();
        // The count itself is allowed, unlike in checkIndex: with 2 children, 0 to 2 pass and 3
        // raises the RangeError.
        if (index < 0 || index > count) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    }
    return insertChild(child, index);
}

void ContainerObject::removeChildNode(DisplayObject* child) {
    // Works on the node alone and does not ask whose child it is, so the callers establish first
    // that it sits in this container.
    SObject* childNode = child->sobject();
    coreplayer::CorePlayer* owner = player();
    if (!childNode || !owner) return;
    changeTree([&] { owner->removeObject(childNode, true); });
    // Reached only when the removal went through, since a tree error leaves changeTree as an
    // exception.
    freeCacheTree(childNode);
}

int32_t ContainerObject::indexOfChild(DisplayObject* child) {
    // Children are compared by node. A child without a node skips the loop and ends in the same
    // ArgumentError as a stranger. The throw does not return, so no value is needed after it.
    SObject* childNode = child->sobject();
    const int32_t count = childCount();
    for (int32_t index = 0; childNode && index < count; ++index)
        if (sobject()->childList()->children.get(uint32_t(index)) == childNode) return index;
    toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NotAChildOfCaller);
}

DisplayObject* ContainerObject::removeChild(DisplayObject* child) {
    checkNotNull(child, "child");
    // The index is not used; the call is here for the ArgumentError it raises when the object is
    // not a child.
    indexOfChild(child);
    removeChildNode(child);
    return child;
}

// A child without a script object is no child the running code can have: nothing is
// removed or answered. One of another security context must pass the access test.
DisplayObject* ContainerObject::accessibleChildAt(int32_t index, const char* member) {
    checkIndex(index, childCount());
    SObject* childNode = childNodeAt(index);
    DisplayObject* child = childNode ? childNode->getScriptObject() : nullptr;
    if (!child) return nullptr;
    // The member name goes into the SecurityError, so that the message tells which operation was
    // refused.
    checkAccessTo(child, member);
    return child;
}

DisplayObject* ContainerObject::removeChildAt(int32_t index) {
    DisplayObject* child = accessibleChildAt(index, "removeChildAt");
    if (child) removeChildNode(child);
    return child;
}

// Every index is checked before the first removal; the children are collected first.
void ContainerObject::removeChildren(int32_t beginIndex, int32_t endIndex) {
    if (beginIndex < 0 || endIndex < 0 || endIndex < beginIndex)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    const int32_t count = childCount();
    // An empty container returns before the end is compared with the count, so here any range that
    // is neither negative nor reversed is accepted.
    if (count == 0) return;
    if (endIndex != kAllChildren && endIndex >= count) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // kAllChildren is brought down to the last position: with 5 children, begin 1 and the default
    // end, last is min(2147483647, 4) = 4 and children 1 to 4 go. A begin beyond the last child
    // then selects nothing.
    const int32_t last = std::min(endIndex, count - 1);
    std::vector<DisplayObject*> removed;
    for (int32_t index = beginIndex; index <= last; ++index)
        if (SObject* childNode = childNodeAt(index))
            if (DisplayObject* child = childNode->getScriptObject()) removed.push_back(child);
    // Each removal shifts the positions after it and may run listeners, so this loop goes by the
    // collected objects and not by index.
    for (DisplayObject* child : removed) removeChildNode(child);
}

DisplayObject* ContainerObject::getChildAt(int32_t index) {
    return accessibleChildAt(index, "getChildAt");
}

// A node's name is kept as UTF-8 bytes, up to its first NUL. A name of ASCII bytes only
// has its bytes for its units, so it is compared in place; only other names are made
// into a script string to compare, as they decode.
namespace {

bool nodeNameMatches(AvmCore* core, const std::string& nodeName, String* name) {
    const char* bytes = nodeName.c_str();
    // One byte of 0x80 or more sends the whole name to the decoding path. The cast matters where
    // char is signed: the byte 0xC3 would read as -61 and never reach the limit.
    for (const char* at = bytes; *at; ++at)
        if (static_cast<unsigned char>(*at) >= 0x80)
            return core->newStringUTF8FromCString(bytes)->equals(name);
    return name->equalsLatin1(bytes);
}

}  // namespace

DisplayObject* ContainerObject::getChildByName(String* name) {
    checkNotNull(name, "name");
    const int32_t count = childCount();
    for (int32_t index = 0; index < count; ++index) {
        SObject* childNode = childNodeAt(index);
        // Unnamed children are passed over before any comparison.
        if (childNode->name.empty() || !nodeNameMatches(core(), childNode->name, name)) continue;
        DisplayObject* child = childNode->getScriptObject();
        if (child) checkAccessTo(child, "getChildByName");
        // The first matching name ends the search, so later children of the same name are not
        // found. Access is tested for this one child only, and a match without a script object
        // answers null.
        return child;
    }
    return nullptr;
}

int32_t ContainerObject::getChildIndex(DisplayObject* child) {
    checkNotNull(child, "child");
    return indexOfChild(child);
}

void ContainerObject::setChildIndex(DisplayObject* child, int32_t index) {
    checkNotNull(child, "child");
    // Only an existing position is accepted, so the count is refused here. The index is checked
    // before the child, so a bad index raises the RangeError even for an object that is no child.
    checkIndex(index, childCount());
    const int32_t current = indexOfChild(child);
    if (current == index) return;
    coreplayer::CorePlayer* owner = player();
    if (owner) changeTree([&] { owner->addChildAt(child->sobject(), sobject(), index, false); });
}

void ContainerObject::swapChildren(DisplayObject* child1, DisplayObject* child2) {
    checkNotNull(child1, "child1");
    checkNotNull(child2, "child2");
    const int32_t index1 = indexOfChild(child1);
    const int32_t index2 = indexOfChild(child2);
    // Both indices were read before the first move. In A B C D, swapping B and D moves B to 3,
    // giving A C D B, and then D to 1, giving A D C B. With the same child given twice, both moves
    // return at once.
    setChildIndex(child1, index2);
    setChildIndex(child2, index1);
}

void ContainerObject::swapChildrenAt(int32_t index1, int32_t index2) {
    const int32_t count = childCount();
    checkIndex(index1, count);
    checkIndex(index2, count);
    // Both indices have passed checkIndex, so the nodes exist; their script objects may not, and
    // then neither child is moved.
    DisplayObject* child1 = childNodeAt(index1)->getScriptObject();
    DisplayObject* child2 = childNodeAt(index2)->getScriptObject();
    if (!child1 || !child2) return;
    setChildIndex(child1, index2);
    setChildIndex(child2, index1);
}

bool ContainerObject::contains(DisplayObject* child) {
    checkNotNull(child, "child");
    SObject* node = sobject();
    SObject* childNode = child->sobject();
    // The test of checkNotAncestor turned round: there the child must not lie above this node,
    // here it must lie below it.
    return node && childNode && childNode->isDescendantOf(node);
}

int32_t ContainerObject::get_numChildren() {
    return childCount();
}

void ContainerObject::set_tabChildren(bool value) {
    if (value == m_tabChildren) return;
    // The field is set before the event goes out, so a listener already reads the new value.
    // Assigning the same value dispatches nothing.
    m_tabChildren = value;
    dispatchPlainEvent(core()->internStringLatin1("tabChildrenChange"), true, false);
}

// The point's whole pixels, from the display list's root to the stage and through the
// stage matrix into the device raster; then the subtree's exact hit test, which keeps
// every object hit in drawing order: this container when its own drawing holds the
// point, then each child's subtree, first child first, under the masks and clip layers
// that apply. Objects without a script object are passed over.
bool ContainerObject::objectsUnderPoint(ScriptObject* point, ScriptObject* out) {
    checkNotNull(point, "point");
    AvmCore* avm = core();
    auto wholePixelsInTwips = [&](const char* name) {
        const double pixels =
            avm->toNumber(toplevel()->getPublicProperty(point->toAtom(), avm->internStringLatin1(name)));
        // The fraction is dropped toward zero before the conversion: at 20 twips to a pixel, 10.7
        // becomes 200 twips and -10.7 becomes -200.
        return pixelsToTwipsSaturated(std::trunc(pixels));
    };
    Zunder::SPOINT stagePoint{wholePixelsInTwips("x"), wholePixelsInTwips("y")};
    SObject* node = sobject();
    coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (!list || !list->getRoot()) return false;
    SObject* root = list->getRoot();
    if (coreplayer::CorePlayer* owner = player()) owner->localToGlobal(root, stagePoint, 0);
    Zunder::SPOINT devicePoint;
    list->stageMatrix.transformPoint(stagePoint, devicePoint);
    coreplayer::RenderContext parentContext;
    // The root has no parent to take a context from, so it starts from the stage's own matrix and
    // colour transform. Any other node takes the context its ancestors add up to, and without one
    // nothing is hit.
    if (node == root) {
        parentContext.matrix = list->stageMatrix;
        parentContext.colorTransform = list->stageColorTransform;
    } else if (!node->getConcatenatedContext(parentContext, false)) {
        return false;
    }
    coreplayer::Scale9Mapping gridStorage;
    const coreplayer::Scale9Mapping* grid = node->getInheritedScale9Mapping(gridStorage);
    std::vector<SObject*> hits;
    SObject* topmost = nullptr;
    // The result is read from hits; topmost is passed because the call takes it and is not read
    // afterwards.
    node->hitTestTree(topmost, parentContext, grid, devicePoint, nullptr, false, false, false, &hits);
    bool inaccessible = false;
    auto* found = static_cast<ArrayObject*>(out);
    const coreplayer::SecurityContext* caller = callerSecurityContext();
    for (SObject* at : hits) {
        DisplayObject* object = at->getScriptObject();
        if (!object) continue;
        if (contentAccessResult(caller, object->securityContext()) == 1) {
            const Atom value = object->toAtom();
            if (found) found->push(&value, 1);
        } else {
            inaccessible = true;
        }
    }
    return inaccessible;
}

ScriptObject* ContainerObject::getObjectsUnderPoint(ScriptObject* point) {
    // A new array on each call, left empty when nothing reachable is hit. The flag for unreachable
    // objects is dropped here.
    ArrayObject* found = ArrayClass::of(toplevel())->newArray(0);
    objectsUnderPoint(point, found);
    return found;
}

bool ContainerObject::areInaccessibleObjectsUnderPoint(ScriptObject* point) {
    return objectsUnderPoint(point, nullptr);
}

// A depth-first walk with a stack of the next child position of each open container,
// so a deep tree needs no deep recursion; stopping runs no script, so the tree stays as
// it is during the walk.
void ContainerObject::stopAllMovieClips() {
    struct Open {
        ContainerObject* container;
        int32_t nextChild;
    };
    const coreplayer::SecurityContext* caller = callerSecurityContext();
    std::vector<Open> open{{this, 0}};
    while (!open.empty()) {
        // The reference points into the vector, and push_back may move its elements. So nextChild
        // is advanced before the push, and the loop starts over without using the reference again.
        Open& top = open.back();
        if (top.nextChild < top.container->childCount()) {
            SObject* childNode = top.container->childNodeAt(top.nextChild++);
            auto* child = dynamic_cast<ContainerObject*>(childNode ? childNode->getScriptObject() : nullptr);
            // A child that is null, no container or out of reach is not pushed, which leaves out
            // everything below it as well.
            if (child && contentAccessResult(caller, child->securityContext()) == 1)
                open.push_back({child, 0});
            continue;
        }
        // Reached once all children of this container are done, so with this > A > B the order is
        // B, A, this. A container that is no MovieClip is only popped.
        if (auto* clip = dynamic_cast<MovieClipObject*>(top.container)) clip->stop();
        open.pop_back();
    }
}

}  // namespace Quenvar
