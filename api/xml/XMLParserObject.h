#pragma once
// A tokenizer over one source text that hands its tokens, one per `getNext`, to scripts
// through an XMLTag. It is the VM's XML scanner (the one E4X uses) with names taken as
// written and reference-decoded and texts left untrimmed; malformed input never throws
// here, it is answered by the scanner's negative status and the position stays where
// the scan stopped.

#include <memory>

#include "base/memory/GCMember.h"
#include "vm/builtins/xml/E4XScanner.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;
class XMLTagObject;

class XMLParserObject : public ScriptObject {
public:
    XMLParserObject(VTable* vtable, ScriptObject* delegate);
    ~XMLParserObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // Replaces the tokenizer by one at the start of `source` (cut at its first NUL unless
    // the running code keeps NULs); a null source is TypeError 2007.
    void startParse(String* source, bool ignoreWhite);
    // 0 with the next token in `tag`, or the scanner's negative status with `tag` as it
    // was; a null tag, or a parser never started, is TypeError 2007.
    int32_t getNext(XMLTagObject* tag);

private:
    // The scanner keeps a plain pointer to its text: m_text keeps that text alive.
    std::unique_ptr<E4XScanner> m_scanner;
    Zunder::RCMember<String> m_text;
    // gcTrace names m_text.
};

}  // namespace Quenvar
