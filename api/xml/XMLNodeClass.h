#pragma once
// The class object of XMLNode: it makes the nodes (and the documents, whose class adds
// only script slots) and writes texts into markup for their `toString`.

#include <string>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class XMLNodeClass : public ClassClosure {
public:
    explicit XMLNodeClass(VTable* classVTable);

    // ----- natives
    // The five markup characters (& < > " ') as entity references; a text without any is
    // answered as it is, and null as the empty string.
    String* escapeXML(String* value);

    // The text with the same escapes, appended.
    static void appendEscaped(std::u16string& out, const String* text);
};

}  // namespace Quenvar
