#pragma once
// The native halves of the text-engine content elements: text runs, inline graphics and
// groups of elements. An element knows the block whose content tree holds it and the
// group holding it (references upward); a group holds its children in a vector of its
// own (references downward). An element is the child of at most one group, and a group
// takes no element that is already some block's content or some group's child.
//
// Each element reports its raw text (what a block lays out: a graphic is one U+FDEF)
// and its text (what scripts see: a graphic is nothing); a group's are its children's
// concatenated. Index errors are RangeError 2006, type and ownership errors
// ArgumentError 2004, a rotation outside "rotate0", "rotate90", "rotate180" and
// "rotate270" ArgumentError 2008, a null rotation TypeError 2007.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ContainerObject;
class ElementFormatObject;
class GroupElementObject;
class ObjectVectorObject;

class ContentElementObject : public ScriptObject {
public:
    ContentElementObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // 0 "rotate0", 1 "rotate270", 2 "rotate180", 3 "rotate90".
    uint32_t textRotation = 0;

    ScriptObject* textBlock() const { return m_textBlock; }
    GroupElementObject* groupElement() const { return m_groupElement; }
    ElementFormatObject* elementFormat() const { return m_elementFormat; }
    void setGroupElement(GroupElementObject* group);
    // Leaves its group and its block.
    void detach();

    // Stores the block (a group also sets it on every child).
    virtual void setTextBlock(ScriptObject* block);
    // The UTF-16 length of the raw text.
    virtual int32_t rawTextLength() { return 0; }
    // The text the block lays out; never null.
    virtual String* rawText();
    // The text scripts see.
    virtual String* text();
    // Whether the element is a text element of non-zero rotation or a group holding one
    // anywhere inside it.
    virtual bool holdsRotatedText() { return false; }
    // Whether this element or any group enclosing it has a rotation other than 0.
    bool rotatedHere() const;
    // The index of the element's first character in its block's raw text; -1 when it
    // is in no block.
    int32_t beginIndex();

    // ----- natives
    ScriptObject* get_textBlock() { return m_textBlock; }
    int32_t get_textBlockBeginIndex() { return beginIndex(); }
    ElementFormatObject* get_elementFormat() { return m_elementFormat; }
    void set_elementFormat(ScriptObject* value);
    ScriptObject* get_eventMirror() { return m_eventMirror; }
    void set_eventMirror(ScriptObject* value) { m_eventMirror = value; }
    GroupElementObject* get_groupElement() { return m_groupElement; }
    String* get_rawText() { return rawText(); }
    String* get_text() { return text(); }
    String* get_textRotation();
    void set_textRotation(String* value);

    abcblock::Api::vantor_text_engine_ContentElement::instance::Slots m_slots{};

protected:
    // The element's own characters change: its block's lines over them are dropped.
    void invalidateLines();
    // The block's lines from the one that holds `index` on are dropped.
    void invalidateFrom(int32_t index);

private:
    Zunder::RCMember<ScriptObject> m_textBlock;
    Zunder::RCMember<ElementFormatObject> m_elementFormat;
    Zunder::RCMember<ScriptObject> m_eventMirror;
    Zunder::RCMember<GroupElementObject> m_groupElement;
};

class TextElementObject : public ContentElementObject {
public:
    TextElementObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    int32_t rawTextLength() override { return m_text ? m_text->length() : 0; }
    String* rawText() override;
    String* text() override { return m_text; }
    bool holdsRotatedText() override { return textRotation != 0; }
    // Stores the text without dropping any line.
    void storeText(String* value) { m_text = value; }

    // ----- natives
    void set_text(String* value);
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText);

private:
    Zunder::RCMember<String> m_text;
};

class GraphicElementObject : public ContentElementObject {
public:
    GraphicElementObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    int32_t rawTextLength() override { return 1; }
    String* rawText() override;

    // The container the graphic is added to, made by the constructor.
    ContainerObject* holder() const;
    void setHolder(ContainerObject* holder);

    // ----- natives
    ScriptObject* get_graphic() { return m_graphic; }
    void set_graphic(ScriptObject* value);
    double get_elementHeight() { return m_elementHeight; }
    void set_elementHeight(double value);
    double get_elementWidth() { return m_elementWidth; }
    void set_elementWidth(double value);

private:
    Zunder::RCMember<ScriptObject> m_graphic;
    Zunder::RCMember<ScriptObject> m_holder;
    double m_elementHeight = 15;
    double m_elementWidth = 15;
};

class GroupElementObject : public ContentElementObject {
public:
    GroupElementObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setTextBlock(ScriptObject* block) override;
    int32_t rawTextLength() override;
    String* rawText() override;
    String* text() override;
    bool holdsRotatedText() override;

    int32_t count() const;
    ContentElementObject* childAt(int32_t index) const;
    // The begin index of the child at `index`: the group's own plus the raw text
    // lengths of the children before it (-1 when the group is in no block).
    int32_t childBeginIndex(const ContentElementObject* child);

    // ----- natives
    int32_t get_elementCount() { return count(); }
    ContentElementObject* getElementAt(int32_t index);
    void setElements(ScriptObject* value);
    GroupElementObject* groupElements(int32_t beginIndex, int32_t endIndex);
    void ungroupElements(int32_t groupIndex);
    TextElementObject* mergeTextElements(int32_t beginIndex, int32_t endIndex);
    TextElementObject* splitTextElement(int32_t elementIndex, int32_t splitIndex);
    ScriptObject* replaceElements(int32_t beginIndex, int32_t endIndex, ScriptObject* newElements);
    ContentElementObject* getElementAtCharIndex(int32_t charIndex);

private:
    // ArgumentError 2004 at the first entry this group may not take.
    void checkNewElements(ObjectVectorObject* elements);
    // Replaces the children [begin, end) by `elements`; answers the removed ones.
    ObjectVectorObject* replace(int32_t beginIndex, int32_t endIndex, ObjectVectorObject* elements,
                                bool invalidate, bool detach);
    // A new, empty Vector.<ContentElement>.
    ObjectVectorObject* newElementVector();
    Zunder::RCMember<ObjectVectorObject> m_elements;
};

// The class objects: plain classes whose prototype is a new empty Object; the base's
// holds GRAPHIC_ELEMENT.
class ContentElementClass : public ClassClosure {
public:
    explicit ContentElementClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_text_engine_ContentElement::statics::Slots m_slots{};
};

class TextElementClass : public ClassClosure {
public:
    explicit TextElementClass(VTable* classVTable);
};

class GraphicElementClass : public ClassClosure {
public:
    explicit GraphicElementClass(VTable* classVTable);
};

class GroupElementClass : public ClassClosure {
public:
    explicit GroupElementClass(VTable* classVTable);
};

}  // namespace Quenvar
