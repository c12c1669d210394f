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

String* bufferText(AvmCore* core, const StringBuffer& buffer) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

}  // namespace

bool AvmCore::isXMLName(Atom atom) {
    if (isNullOrUndefinedAtom(atom)) return false;
    String* name = convertToString(atom);
    const int32_t length = name->length();
    if (length == 0 || !inRanges(kXmlNameStartRanges, name->charAt(0))) return false;
    for (int32_t i = 1; i < length; ++i)
        if (!inRanges(kXmlNameCharRanges, name->charAt(i))) return false;
    return true;
}

bool AvmCore::isXMLMarkupName(const String* text, int32_t start, int32_t end) {
    if (start >= end) return false;
    const char16_t first = text->charAt(start);
    if (first != ':' && !inRanges(kXmlNameStartRanges, first)) return false;
    for (int32_t i = start + 1; i < end; ++i) {
        const char16_t unit = text->charAt(i);
        if (unit != ':' && !inRanges(kXmlNameCharRanges, unit)) return false;
    }
    return true;
}

String* AvmCore::escapeElementValue(String* text, bool trim) {
    if (!text) return emptyString;
    int32_t start = 0;
    int32_t end = text->length();
    if (trim) {
        while (end > 0 && isXmlWhitespace(text->charAt(end - 1))) --end;
        while (start < end && isXmlWhitespace(text->charAt(start))) ++start;
    }
    StringBuffer buffer(this);
    for (int32_t i = start; i < end; ++i) {
        const char16_t unit = text->charAt(i);
        switch (unit) {
            case 0:
                buffer.writeCString("&#x0;");
                break;
            case '&':
                buffer.writeCString("&amp;");
                break;
            case '<':
                buffer.writeCString("&lt;");
                break;
            case '>':
                buffer.writeCString("&gt;");
                break;
            default:
                buffer.writeUnicodeChar(unit);
                break;
        }
    }
    return bufferText(this, buffer);
}

String* AvmCore::escapeAttributeValue(Atom value) {
    String* text = convertToString(value);
    StringBuffer buffer(this);
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t unit = text->charAt(i);
        switch (unit) {
            case 0:
                buffer.writeCString("&#x0;");
                break;
            case 9:
                buffer.writeCString("&#x9;");
                break;
            case 10:
                buffer.writeCString("&#xA;");
                break;
            case 13:
                buffer.writeCString("&#xD;");
                break;
            case '"':
                buffer.writeCString("&quot;");
                break;
            case '&':
                buffer.writeCString("&amp;");
                break;
            case '<':
                buffer.writeCString("&lt;");
                break;
            default:
                buffer.writeUnicodeChar(unit);
                break;
        }
    }
    return bufferText(this, buffer);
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
