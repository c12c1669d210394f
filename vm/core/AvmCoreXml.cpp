// XML names and the escaping of XML text, shared by E4X and namespace construction.

#include <algorithm>
#include <iterator>

#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"

namespace Quenvar {

namespace {

struct XmlCharRange {
    char16_t first;
    char16_t last;
};

#include "vm/core/XmlNameTables.inc"

template <size_t N>
bool inRanges(const XmlCharRange (&ranges)[N], char16_t unit) {
    const XmlCharRange* end = ranges + N;
    const XmlCharRange* range = std::upper_bound(
        ranges, end, unit, [](char16_t value, const XmlCharRange& r) { return value < r.first; });
    return range != ranges && unit <= (range - 1)->last;
}

bool isXmlWhitespace(char16_t unit) {
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

// Units [start, end) of `text` as an XML name: a name-start character, then name
// characters; `colons` allows ':' anywhere.
bool isNameOfUnits(const String* text, int32_t start, int32_t end, bool colons) {
    if (start >= end) return false;
    const char16_t first = text->charAt(start);
    if (!(colons && first == ':') && !inRanges(kXmlNameStartRanges, first)) return false;
    for (int32_t i = start + 1; i < end; ++i) {
        const char16_t unit = text->charAt(i);
        if (!(colons && unit == ':') && !inRanges(kXmlNameCharRanges, unit)) return false;
    }
    return true;
}

String* bufferString(AvmCore* core, const StringBuffer& buffer) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

// Units [start, end) of `text` with each unit that `entityOf` names written as that
// reference, every other unit as it is.
template <typename EntityOf>
String* escapedText(AvmCore* core, const String* text, int32_t start, int32_t end, EntityOf entityOf) {
    StringBuffer buffer(core);
    for (int32_t i = start; i < end; ++i) {
        const char16_t unit = text->charAt(i);
        if (const char* entity = entityOf(unit))
            buffer.writeCString(entity);
        else
            buffer.writeUnicodeChar(unit);
    }
    return bufferString(core, buffer);
}

}  // namespace

bool AvmCore::isXMLName(Atom atom) {
    if (isNullOrUndefinedAtom(atom)) return false;
    String* name = convertToString(atom);
    return isNameOfUnits(name, 0, name->length(), false);
}

bool AvmCore::isXMLMarkupName(const String* text, int32_t start, int32_t end) {
    return isNameOfUnits(text, start, end, true);
}

String* AvmCore::escapeElementValue(String* text, bool trim) {
    if (!text) return emptyString;
    int32_t start = 0;
    int32_t end = text->length();
    if (trim) {
        while (end > 0 && isXmlWhitespace(text->charAt(end - 1))) --end;
        while (start < end && isXmlWhitespace(text->charAt(start))) ++start;
    }
    return escapedText(this, text, start, end, [](char16_t unit) -> const char* {
        switch (unit) {
            case 0:
                return "&#x0;";
            case '&':
                return "&amp;";
            case '<':
                return "&lt;";
            case '>':
                return "&gt;";
            default:
                return nullptr;
        }
    });
}

String* AvmCore::escapeAttributeValue(Atom value) {
    String* text = convertToString(value);
    return escapedText(this, text, 0, text->length(), [](char16_t unit) -> const char* {
        switch (unit) {
            case 0:
                return "&#x0;";
            case 9:
                return "&#x9;";
            case 10:
                return "&#xA;";
            case 13:
                return "&#xD;";
            case '"':
                return "&quot;";
            case '&':
                return "&amp;";
            case '<':
                return "&lt;";
            default:
                return nullptr;
        }
    });
}

String* AvmCore::toXMLString(Atom atom) {
    if (isNullAtom(atom)) return nullString;
    if (isUndefinedAtom(atom)) return undefinedString;
    if (isObjectAtom(atom)) {
        ScriptObject* object = atomObject(atom);
        const uint32_t code = objectModel->builtinTypeOf(object);
        if (code == kBuiltinTypeXML || code == kBuiltinTypeXMLList)
            return objectModel->xmlToXMLString(object);
    }
    if (isObjectAtom(atom) || isNamespaceAtom(atom) || isStringAtom(atom))
        return escapeElementValue(convertToString(atom), true);
    return convertToString(atom);
}

}  // namespace Quenvar
