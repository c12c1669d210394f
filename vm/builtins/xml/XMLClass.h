#pragma once
// The class object of XML: it holds the XML settings of its toplevel (the flag byte
// starts at 15, prettyIndent at 2 and is stored as given, negative values included)
// and the conversion ToXML. Every algorithm that consults the settings reaches them
// through the toplevel's builtin class 37.
//
// Called, XML converts its argument (none, null and undefined convert the empty
// string); constructed, it does the same but gives a new object on a deep copy when
// the argument already is XML or an XML list.

#include "BuiltinSlotStorage.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class XMLObject;

class XMLClass : public ClassClosure {
public:
    static constexpr int kClassId = 37;

    explicit XMLClass(VTable* classVTable);

    // The XML class of `toplevel`, made when needed.
    static XMLClass* of(Toplevel* toplevel);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // ToXML: null is TypeError 1009, undefined 1010; an XML object is itself; a list of
    // one item gives the item, any other list TypeError 1088; anything else is parsed
    // from its string.
    XMLObject* toXML(Atom value);

    E4XSettings& settings() { return m_settings; }

    // ----- natives
    bool get_ignoreComments() const { return m_settings.ignoreComments(); }
    void set_ignoreComments(bool on) { m_settings.set(E4XSettings::kIgnoreComments, on); }
    bool get_ignoreProcessingInstructions() const { return m_settings.ignoreProcessingInstructions(); }
    void set_ignoreProcessingInstructions(bool on) {
        m_settings.set(E4XSettings::kIgnoreProcessingInstructions, on);
    }
    bool get_ignoreWhitespace() const { return m_settings.ignoreWhitespace(); }
    void set_ignoreWhitespace(bool on) { m_settings.set(E4XSettings::kIgnoreWhitespace, on); }
    bool get_prettyPrinting() const { return m_settings.prettyPrinting(); }
    void set_prettyPrinting(bool on) { m_settings.set(E4XSettings::kPrettyPrinting, on); }
    int32_t get_prettyIndent() const { return m_settings.prettyIndent; }
    void set_prettyIndent(int32_t indent) { m_settings.prettyIndent = indent; }

private:
    static ScriptObject* createXMLObjectProc(ScriptObject* classObject);

    E4XSettings m_settings;

public:
    abcblock::Builtin::XML::statics::Slots m_slots;
};

}  // namespace Quenvar
