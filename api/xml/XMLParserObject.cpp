/*
 * Drives an XML scanner one token per call and copies each token into a tag that scripts can read.
 * startParse has to come first: it builds the scanner, and getNext reads on from where that
 * scanner stands. A later startParse replaces both the scanner and the text it reads.
 */
#include "api/xml/XMLParserObject.h"

#include "api/xml/XMLTagObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

XMLParserObject::XMLParserObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

XMLParserObject::~XMLParserObject() = default;

bool XMLParserObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_text);
    return ScriptObject::gcTrace(gc, cursor);
}

void XMLParserObject::startParse(String* source, bool ignoreWhite) {
    if (!source) toplevel()->throwNullArgumentError("source");
    auto scanner = std::make_unique<E4XScanner>();
    scanner->initForRunningCode(core(), source);
    scanner->setIgnoreWhitespace(ignoreWhite);
    scanner->setNamesChecked(false);
    // Taken from the scanner rather than from source, because a source cut at a NUL is not the
    // string being scanned.
    m_text = scanner->text();
    m_scanner = std::move(scanner);
}

// The attributes become one plain Object, set in document order, so that a repeated
// name keeps its last value.
int32_t XMLParserObject::getNext(XMLTagObject* tag) {
    if (!tag) toplevel()->throwNullArgumentError("tag");
    if (!m_scanner) toplevel()->throwNullArgumentError("parser");
    E4XToken token(core()->gc);
    const int32_t status = m_scanner->nextToken(token);
    // Leaving before the first setter keeps the previous token's fields in the tag.
    if (status != E4XScanner::kToken) return status;
    tag->set_type(uint32_t(token.kind));
    tag->set_value(token.text);
    tag->set_empty(token.empty);
    // Names and values alternate in one array: a length of 4 means two attributes, with names at 0
    // and 2 and values at 1 and 3.
    const uint32_t attributeCount = token.attributes.length() / 2;
    if (attributeCount == 0) {
        tag->set_attrs(kNullObjectAtom);
        return E4XScanner::kToken;
    }
    ScriptObject* attributes = bodies::newPlainObject(toplevel());
    for (uint32_t i = 0; i < attributeCount; ++i)
        toplevel()->setPublicProperty(attributes->toAtom(), token.attributes.get(2 * i),
                                      token.attributes.get(2 * i + 1)->toAtom());
    tag->set_attrs(attributes->toAtom());
    return E4XScanner::kToken;
}

}  // namespace Quenvar
