/*
 * Keeps the tree of text runs, graphics and groups that a text block lays out, and tells the block
 * which lines to drop when that tree changes. Links run both ways: a group's vector lists its
 * children, while each child points up at its group and block, so an edit has to update both
 * sides. Character positions are not stored; they are worked out on demand by walking up to the
 * root and summing the lengths of earlier siblings. Script calls that restructure a group mostly
 * go through one splice routine, which detaches old children, links new ones, stores the new list
 * and only then reads positions that depend on it.
 */
#include "api/text/engine/TextEngineContent.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineFormats.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Read in both directions: the getter looks up a name by code, the setter a code by name. The
// codes run against the angles (1 is 270 degrees, 3 is 90), so a code times 90 does not give the
// rotation.
struct ContentRotationName {
    uint32_t code;
    const char* name;
};

constexpr ContentRotationName kContentRotations[] = {
    {0, "rotate0"}, {1, "rotate270"}, {2, "rotate180"}, {3, "rotate90"}};

// Answers null for an atom that holds no content element, so callers test the result instead of
// the atom.
ContentElementObject* contentElementOf(Atom value) {
    return isObjectAtom(value) ? dynamic_cast<ContentElementObject*>(atomObject(value)) : nullptr;
}

// Whether `element` is one of the three element kinds a group takes.
bool isGroupableElement(ContentElementObject* element) {
    return dynamic_cast<TextElementObject*>(element) || dynamic_cast<GraphicElementObject*>(element) ||
           dynamic_cast<GroupElementObject*>(element);
}

// Null counts as empty here, because a text element that was never given text answers null from
// text(). The result is null only when both sides are.
String* contentConcat(String* left, String* right) {
    if (!right) return left;
    if (!left) return right;
    return String::concatStrings(left, right);
}

}  // namespace

// ----- ContentElement

ContentElementObject::ContentElementObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

// Reports the links and slots of the base; each element subclass reports its own fields first and
// then ends with this method, so a new pointer field belongs in the gcTrace of the class that
// declares it.
bool ContentElementObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_textBlock);
    gc->traceObjectPointer(m_elementFormat);
    gc->traceObjectPointer(m_eventMirror);
    gc->traceObjectPointer(m_groupElement);
    m_slots.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

void ContentElementObject::setGroupElement(GroupElementObject* group) {
    m_groupElement = group;
}

// Clears only the child's upward links; the caller has to take it out of the group's vector.
// setTextBlock is virtual, so detaching a group clears the block through its whole subtree, while
// the elements inside keep their links to that group.
void ContentElementObject::detach() {
    m_groupElement = nullptr;
    setTextBlock(nullptr);
}

void ContentElementObject::setTextBlock(ScriptObject* block) {
    m_textBlock = block;
}

String* ContentElementObject::rawText() {
    return core()->emptyString;
}

// Graphics inherit this empty text although their raw text is one character long, so an index into
// text() is not an index into rawText().
String* ContentElementObject::text() {
    return core()->emptyString;
}

// Starts at the element itself and climbs to the root, so a group with rotation 0 still answers
// true inside a rotated one.
bool ContentElementObject::rotatedHere() const {
    for (const ContentElementObject* element = this; element; element = element->m_groupElement)
        if (element->textRotation != 0) return true;
    return false;
}

// Recurses upwards: each group adds the lengths before its child, and the root answers 0 if a
// block holds it, otherwise -1. That -1 comes back down unchanged through childBeginIndex().
int32_t ContentElementObject::beginIndex() {
    if (m_groupElement) return m_groupElement->childBeginIndex(this);
    return m_textBlock ? 0 : -1;
}

// Covers only this element's own range, so it fits changes that keep the length, such as format,
// rotation or graphic size. A change of length moves all later characters and needs
// invalidateFrom() instead.
void ContentElementObject::invalidateLines() {
    const int32_t length = rawTextLength();
    if (!m_textBlock || length <= 0) return;
    if (auto* block = dynamic_cast<TextBlockObject*>(m_textBlock.get()))
        block->invalidateRange(beginIndex(), length, true);
}

// A negative index, which beginIndex() gives for an element in no block, is ignored, so callers
// may pass its result on unchecked.
void ContentElementObject::invalidateFrom(int32_t index) {
    if (!m_textBlock || index < 0) return;
    if (auto* block = dynamic_cast<TextBlockObject*>(m_textBlock.get())) block->invalidateFrom(index);
}

void ContentElementObject::set_elementFormat(ScriptObject* object) {
    // The parameter's type makes it an ElementFormat.
    auto* value = static_cast<ElementFormatObject*>(object);
    invalidateLines();
    m_elementFormat = value;
    // A format is locked once an element uses it. Null is accepted and leaves the element without
    // a format.
    if (value && !value->locked) value->lock();
}

String* ContentElementObject::get_textRotation() {
    for (const ContentRotationName& entry : kContentRotations)
        if (entry.code == textRotation) return core()->internStringLatin1(entry.name);
    // Reached only if textRotation, a public field, holds a code outside the table.
    return nullptr;
}

void ContentElementObject::set_textRotation(String* value) {
    Toplevel* world = toplevel();
    if (!value) world->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "textRotation");
    // Rotated text may not sit inside a rotated group, so the rule is tested both ways: upwards
    // through the enclosing groups, and downwards when this element is itself a group. The test
    // comes before the name is looked up, so in such a place even "rotate0" is refused with
    // InvalidParam.
    const bool groupHoldsRotated = dynamic_cast<GroupElementObject*>(this) && holdsRotatedText();
    if ((m_groupElement && m_groupElement->rotatedHere()) || groupHoldsRotated)
        world->throwArgumentError(ErrorId::InvalidParam);
    const ContentRotationName* found = nullptr;
    for (const ContentRotationName& entry : kContentRotations)
        if (value->equalsLatin1(entry.name)) found = &entry;
    if (!found) world->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "textRotation");
    invalidateLines();
    textRotation = found->code;
}

// ----- TextElement

TextElementObject::TextElementObject(VTable* vtable, ScriptObject* delegate)
    : ContentElementObject(vtable, delegate) {}

bool TextElementObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_text);
    return ContentElementObject::gcTrace(gc, cursor);
}

// m_text may be null, and text() passes that null on, but the raw text must be a string for the
// block.
String* TextElementObject::rawText() {
    return m_text ? static_cast<String*>(m_text) : core()->emptyString;
}

void TextElementObject::set_text(String* value) {
    m_text = value;
    // Everything from this element on is dropped, since a new length shifts all later characters.
    // The begin index depends only on what precedes the element, so reading it after the store is
    // fine.
    if (textBlock()) invalidateFrom(beginIndex());
}

// Puts newText in place of the characters [beginIndex, endIndex). With "abcdef", 2, 4 and "XY!",
// the pieces "ab", "XY!" and "ef" give "abXY!ef". A null newText just deletes the range.
void TextElementObject::replaceText(int32_t beginIndex, int32_t endIndex, String* newText) {
    // Without any text the only valid range is 0 to 0, and the call amounts to setting the text.
    if (!m_text) {
        if (beginIndex != 0 || endIndex != 0) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        set_text(newText);
        return;
    }
    // An empty range with nothing to insert returns before the bounds are tested, so it raises no
    // error whatever the index.
    if (beginIndex == endIndex && (!newText || newText->length() == 0)) return;
    String* current = m_text;
    const int32_t length = current->length();
    if (beginIndex < 0 || beginIndex > length || endIndex < 0 || endIndex > length)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    String* replaced = contentConcat(contentConcat(current->substring(0, beginIndex), newText),
                                     current->substring(endIndex, length));
    m_text = replaced ? replaced : core()->emptyString;
    if (!textBlock()) return;
    // Content of version 26 and later lays the whole block out again.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    auto* block = dynamic_cast<TextBlockObject*>(textBlock());
    if (player && block && player->getEffectiveSwfVersion() >= 26)
        block->invalidateFromFirstLine();
    else
        invalidateFrom(this->beginIndex() + beginIndex);
}

// ----- GraphicElement

GraphicElementObject::GraphicElementObject(VTable* vtable, ScriptObject* delegate)
    : ContentElementObject(vtable, delegate) {}

bool GraphicElementObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_graphic);
    gc->traceObjectPointer(m_holder);
    return ContentElementObject::gcTrace(gc, cursor);
}

// Must stay exactly one UTF-16 unit, because rawTextLength() answers 1 and the positions of all
// later siblings are summed from it.
String* GraphicElementObject::rawText() {
    const char16_t graphicCharacter = u'\uFDEF';
    return core()->newStringUTF16(&graphicCharacter, 1);
}

// The downcast holds because setHolder(), which takes a ContainerObject, is the only place that
// stores m_holder.
ContainerObject* GraphicElementObject::holder() const {
    return static_cast<ContainerObject*>(static_cast<ScriptObject*>(m_holder));
}

void GraphicElementObject::setHolder(ContainerObject* holder) {
    m_holder = holder;
}

void GraphicElementObject::set_graphic(ScriptObject* object) {
    // The parameter's type makes it a DisplayObject.
    auto* value = static_cast<DisplayObject*>(object);
    ContainerObject* container = holder();
    // The holder shows the current graphic as its child 0, so the old one is taken out before the
    // new one is added. Setting null only empties the holder.
    if (container && container->get_numChildren() > 0) container->removeChildAt(0);
    m_graphic = object;
    if (container && value) container->addChild(value);
}

void GraphicElementObject::set_elementHeight(double value) {
    m_elementHeight = value;
    invalidateLines();
}

void GraphicElementObject::set_elementWidth(double value) {
    m_elementWidth = value;
    invalidateLines();
}

// ----- GroupElement

GroupElementObject::GroupElementObject(VTable* vtable, ScriptObject* delegate)
    : ContentElementObject(vtable, delegate) {}

bool GroupElementObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_elements);
    return ContentElementObject::gcTrace(gc, cursor);
}

// A group that was never filled, or was set to null, has no vector at all and counts 0.
int32_t GroupElementObject::count() const {
    return m_elements ? int32_t(m_elements->getLength()) : 0;
}

// Needs a vector to be present: loops bounded by count() never get here without one, and other
// callers check the index against count() first.
ContentElementObject* GroupElementObject::childAt(int32_t index) const {
    return contentElementOf(m_elements->getNativeUintProperty(uint32_t(index)));
}

// The call on each child is virtual, so nested groups pass the block on to their own children and
// the whole subtree agrees on it.
void GroupElementObject::setTextBlock(ScriptObject* block) {
    ContentElementObject::setTextBlock(block);
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i)) child->setTextBlock(block);
}

int32_t GroupElementObject::rawTextLength() {
    int32_t length = 0;
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i)) length += child->rawTextLength();
    return length;
}

String* GroupElementObject::rawText() {
    String* joined = core()->emptyString;
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i)) joined = contentConcat(joined, child->rawText());
    return joined;
}

// For the children "ab", a graphic and "cd" this gives "abcd", 4 characters, while rawText() gives
// 5.
String* GroupElementObject::text() {
    String* joined = core()->emptyString;
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i)) joined = contentConcat(joined, child->text());
    return joined;
}

bool GroupElementObject::holdsRotatedText() {
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i); child && child->holdsRotatedText()) return true;
    return false;
}

// In a group that begins at 5 with children of lengths 3, 1 and 4, the third begins at 5 + 3 + 1 =
// 9. A child missing from the vector gets the index just past the group's end, so a newly linked
// child has to be in m_elements before its position is asked for.
int32_t GroupElementObject::childBeginIndex(const ContentElementObject* child) {
    int32_t index = beginIndex();
    if (index < 0) return -1;
    for (int32_t i = 0, n = count(); i < n; ++i) {
        ContentElementObject* entry = childAt(i);
        if (entry == child) break;
        if (entry) index += entry->rawTextLength();
    }
    return index;
}

// The vector is typed by the ContentElement class, found through this object's toplevel.
ObjectVectorObject* GroupElementObject::newElementVector() {
    Toplevel* world = toplevel();
    ClassClosure* elementClass =
        blockClass(world, ClassBlock::Api, abcblock::Api::vantor_text_engine_ContentElement::classIndex);
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(world)->getTypedVectorClass(elementClass));
    return vectors->newVector();
}

// Changes nothing itself, so a refused list leaves the group as it was when callers run this
// first. Null passes, as an empty list does.
void GroupElementObject::checkNewElements(ObjectVectorObject* elements) {
    if (!elements) return;
    Toplevel* world = toplevel();
    const uint32_t n = elements->getLength();
    bool rotatedText = false;
    for (uint32_t i = 0; i < n; ++i) {
        ContentElementObject* entry = contentElementOf(elements->getNativeUintProperty(i));
        if (!entry || entry == this || !isGroupableElement(entry))
            world->throwArgumentError(ErrorId::InvalidParam);
        // Also refuses the group's present children, as they still have their link to it: a list
        // that repeats a current child fails.
        if (entry->textBlock() || entry->groupElement()) world->throwArgumentError(ErrorId::InvalidParam);
        // A duplicate has to be looked for here, since the links tested above are set only after
        // the whole list has passed, and the first copy would not yet show as taken.
        for (uint32_t k = 0; k < i; ++k)
            if (contentElementOf(elements->getNativeUintProperty(k)) == entry)
                world->throwArgumentError(ErrorId::InvalidParam);
        rotatedText = rotatedText || entry->holdsRotatedText();
    }
    // Only text counts: a rotated group, or one inside a rotated group, still takes elements as
    // long as no rotated text lies anywhere within them.
    if (rotatedText && rotatedHere()) world->throwArgumentError(ErrorId::InvalidParam);
}

ContentElementObject* GroupElementObject::getElementAt(int32_t index) {
    if (index < 0 || index >= count()) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    return childAt(index);
}

void GroupElementObject::setElements(ScriptObject* object) {
    // The parameter's type makes it a Vector.<ContentElement>.
    auto* value = static_cast<ObjectVectorObject*>(object);
    // Runs before the old children are detached, so an error leaves the group and its links
    // untouched.
    checkNewElements(value);
    // The children given up keep no link to this group or its block, so they may join
    // another group.
    for (int32_t i = 0, n = count(); i < n; ++i)
        if (ContentElementObject* child = childAt(i)) {
            child->detach();
        }
    if (!value) {
        m_elements = nullptr;
        return;
    }
    // The group fills a vector of its own, so later changes to the script's vector do not reach
    // the children behind its back.
    ObjectVectorObject* elements = newElementVector();
    ScriptObject* block = textBlock();
    for (uint32_t i = 0, n = value->getLength(); i < n; ++i) {
        const Atom entry = value->getNativeUintProperty(i);
        ContentElementObject* child = contentElementOf(entry);
        // Not tested for null, as checkNewElements() has already thrown for an entry that is no
        // content element.
        child->setGroupElement(this);
        if (block) child->setTextBlock(block);
        elements->setUintProperty(i, entry);
    }
    m_elements = elements;
    // The new vector must be stored first, because rawTextLength() sums over it.
    if (rawTextLength() > 0) invalidateFrom(beginIndex());
}

// Splices the child list: with children A, B, C, D, the range 1 to 3 and the list X, the group
// becomes A, X, D and the answer is a vector of B and C. `detach` is false when the removed
// children already belong elsewhere, and `invalidate` is false when the caller looks after the
// lines. Once the group has a vector, the entries are not checked here, so callers must pass ones
// the group may take.
ObjectVectorObject* GroupElementObject::replace(int32_t beginIndex, int32_t endIndex,
                                                ObjectVectorObject* elements, bool invalidate, bool detach) {
    if (!m_elements) {
        if (beginIndex != 0 || endIndex != 0) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        setElements(elements);
        return nullptr;
    }
    const uint32_t added = elements ? elements->getLength() : 0;
    if (beginIndex == endIndex && added == 0) return nullptr;
    const int32_t n = count();
    if (beginIndex < 0 || beginIndex > n || endIndex < 0 || endIndex > n || endIndex < beginIndex)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    ObjectVectorObject* removed = newElementVector();
    int32_t invalidFrom = -1;
    bool remembered = false;
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        ContentElementObject* child = childAt(i);
        if (i == beginIndex && child) {
            // Has to be read before the detach below, after which the child has no group or block
            // and would answer -1.
            invalidFrom = child->beginIndex();
            remembered = true;
        }
        removed->setUintProperty(uint32_t(i - beginIndex), m_elements->getNativeUintProperty(uint32_t(i)));
        if (detach && child) {
            child->detach();
        }
    }
    ScriptObject* block = textBlock();
    for (uint32_t i = 0; i < added; ++i) {
        ContentElementObject* child = contentElementOf(elements->getNativeUintProperty(i));
        if (!child) continue;
        child->setGroupElement(this);
        // For a new group this reaches its whole subtree, so a group built outside any block joins
        // this one in a single call.
        if (block) child->setTextBlock(block);
    }
    // The spliced list, a new vector so that every child stays referenced while it is
    // built: the children before the range, the new ones, the rest.
    ObjectVectorObject* list = newElementVector();
    ObjectVectorObject* old = m_elements;
    uint32_t at = 0;
    for (int32_t i = 0; i < beginIndex; ++i)
        list->setUintProperty(at++, old->getNativeUintProperty(uint32_t(i)));
    for (uint32_t i = 0; i < added; ++i) list->setUintProperty(at++, elements->getNativeUintProperty(i));
    for (int32_t i = endIndex; i < n; ++i)
        list->setUintProperty(at++, old->getNativeUintProperty(uint32_t(i)));
    m_elements = list;
    // A pure insertion removed nothing to take a position from, so the first new child gives it.
    // That works only now that m_elements holds the new list.
    if (!remembered && added > 0)
        if (ContentElementObject* first = contentElementOf(elements->getNativeUintProperty(0))) {
            invalidFrom = first->beginIndex();
            remembered = true;
        }
    if (invalidate && remembered && block) invalidateFrom(invalidFrom);
    return removed;
}

ScriptObject* GroupElementObject::replaceElements(int32_t beginIndex, int32_t endIndex,
                                                  ScriptObject* object) {
    auto* newElements = static_cast<ObjectVectorObject*>(object);
    // Done before the splice, which starts detaching children as it goes.
    checkNewElements(newElements);
    return replace(beginIndex, endIndex, newElements, true, true);
}

GroupElementObject* GroupElementObject::groupElements(int32_t beginIndex, int32_t endIndex) {
    const int32_t n = count();
    if (beginIndex > endIndex || beginIndex < 0 || beginIndex >= n || endIndex > n)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    ObjectVectorObject* members = newElementVector();
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        if (ContentElementObject* child = childAt(i)) {
            // The children must leave this group before the new one takes them, since an element
            // that still has a group or a block is refused by checkNewElements(). They stay in
            // m_elements until the splice below.
            child->detach();
        }
        members->setUintProperty(uint32_t(i - beginIndex), m_elements->getNativeUintProperty(uint32_t(i)));
    }
    auto* group = static_cast<GroupElementObject*>(
        constructBlockClass(toplevel(), ClassBlock::Api,
                            abcblock::Api::vantor_text_engine_GroupElement::classIndex, {members->toAtom()}));
    // The new group takes the place of the whole range. With equal indices the range is empty, and
    // an empty group is inserted at that position.
    ObjectVectorObject* replacement = newElementVector();
    replacement->setUintProperty(0, group->toAtom());
    // The range's elements now belong to the new group: detaching them again would cut
    // them off from it.
    replace(beginIndex, endIndex, replacement, false, false);
    return group;
}

void GroupElementObject::ungroupElements(int32_t groupIndex) {
    if (groupIndex < 0 || groupIndex >= count()) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    auto* inner = dynamic_cast<GroupElementObject*>(childAt(groupIndex));
    if (!inner) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    const int32_t innerCount = inner->count();
    // An empty inner group is left where it is.
    if (innerCount == 0) return;
    ObjectVectorObject* members = newElementVector();
    for (int32_t i = 0; i < innerCount; ++i) {
        if (ContentElementObject* child = inner->childAt(i)) {
            child->detach();
        }
        members->setUintProperty(uint32_t(i), inner->m_elements->getNativeUintProperty(uint32_t(i)));
    }
    // The children are about to belong to this group, so the inner one gives up its vector;
    // otherwise two groups would list the same elements.
    inner->m_elements = nullptr;
    // Swaps the one slot of the inner group for its former children, in order: A, [B, C], D with
    // groupIndex 1 becomes A, B, C, D. The inner group itself is detached.
    replace(groupIndex, groupIndex + 1, members, false, true);
}

TextElementObject* GroupElementObject::mergeTextElements(int32_t beginIndex, int32_t endIndex) {
    const int32_t n = count();
    if (beginIndex < 0 || beginIndex >= n || endIndex > n || beginIndex > endIndex)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // An empty range merges nothing: the text element at that index is returned unchanged, and an
    // element of another kind is an error.
    if (beginIndex == endIndex) {
        auto* only = dynamic_cast<TextElementObject*>(childAt(beginIndex));
        if (!only) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        return only;
    }
    String* joined = core()->emptyString;
    // Every element of the range is checked and its text collected before the group changes, so an
    // error leaves the group intact. This also makes the static_cast below valid.
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        auto* run = dynamic_cast<TextElementObject*>(childAt(i));
        if (!run) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        joined = contentConcat(joined, run->text());
    }
    auto* first = static_cast<TextElementObject*>(childAt(beginIndex));
    // Drops all but the first element: merging "ab", "cd" and "ef" over 0 to 3 removes children 1
    // and 2, and the first then gets "abcdef". Lines are not invalidated here because set_text()
    // does so from the first element's start.
    replace(beginIndex + 1, endIndex, nullptr, false, true);
    first->set_text(joined);
    return first;
}

// The existing element keeps the tail and is the one returned, while a new element with the same
// format takes the head and goes in before it. Splitting "hello" at 2 gives a new "he" followed by
// the old element with "llo".
TextElementObject* GroupElementObject::splitTextElement(int32_t elementIndex, int32_t splitIndex) {
    if (elementIndex < 0 || elementIndex >= count()) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    auto* run = dynamic_cast<TextElementObject*>(childAt(elementIndex));
    if (!run) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    String* whole = run->text();
    // Index 0 is allowed and yields an empty head; the length itself is not, so an element with
    // empty text cannot be split.
    if (!whole || splitIndex < 0 || splitIndex >= whole->length())
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    ElementFormatObject* format = run->elementFormat();
    auto* head = static_cast<TextElementObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_text_engine_TextElement::classIndex,
        {whole->substring(0, splitIndex)->toAtom(), format ? format->toAtom() : kNullObjectAtom}));
    // Stored without dropping lines: head and tail together spell the same characters as before.
    run->storeText(whole->substring(splitIndex, whole->length()));
    ObjectVectorObject* inserted = newElementVector();
    inserted->setUintProperty(0, head->toAtom());
    // Equal indices make this a pure insertion, so nothing is removed and the new head lands just
    // before the old element.
    replace(elementIndex, elementIndex, inserted, false, true);
    return run;
}

// The index counts raw characters from the start of this group, not of the block. With children of
// lengths 3, 1 and 4, index 3 passes the first (end 3) and finds the second (end 4). A child
// without raw text is never the answer, as it does not move `end`.
ContentElementObject* GroupElementObject::getElementAtCharIndex(int32_t charIndex) {
    const int32_t n = count();
    if (charIndex < 0 || n == 0) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    int32_t end = 0;
    for (int32_t i = 0; i < n; ++i) {
        ContentElementObject* child = childAt(i);
        if (child) end += child->rawTextLength();
        if (end > charIndex) return child;
    }
    // No return follows: the throw helpers do not come back, which the index checks in the methods
    // above rely on too.
    toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
}

// ----- classes

ContentElementClass::ContentElementClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ContentElementObject>) {
    // The creator function passed to the base pairs the script class with its native half; the
    // three element classes below do the same with theirs.
    createVanillaPrototype();
}

// The static slots belong to the class object, separate from the slots each instance traces for
// itself.
bool ContentElementClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

TextElementClass::TextElementClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextElementObject>) {
    createVanillaPrototype();
}

GraphicElementClass::GraphicElementClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GraphicElementObject>) {
    createVanillaPrototype();
}

GroupElementClass::GroupElementClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GroupElementObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
