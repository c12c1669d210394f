#include "host/foundation/NSPropertyListSerialization.h"

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string realText(double number) {
    char buffer[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, number);
        if (std::strtod(buffer, nullptr) == number) break;
    }
    return buffer;
}

void write(const PropertyListValue& value, std::string& out, int depth) {
    const std::string indent(size_t(depth), '\t');
    using Kind = PropertyListValue::Kind;
    switch (value.kind()) {
        case Kind::String:
            out += indent + "<string>" + escaped(*value.string()) + "</string>\n";
            return;
        case Kind::Boolean:
            out += indent + (value.boolValue() ? "<true/>\n" : "<false/>\n");
            return;
        case Kind::Integer:
            out += indent + "<integer>" + std::to_string(*value.integer()) + "</integer>\n";
            return;
        case Kind::Real:
            out += indent + "<real>" + realText(*value.real()) + "</real>\n";
            return;
        case Kind::Array:
            if (value.array()->empty()) {
                out += indent + "<array/>\n";
                return;
            }
            out += indent + "<array>\n";
            for (const PropertyListValue& item : *value.array()) write(item, out, depth + 1);
            out += indent + "</array>\n";
            return;
        case Kind::Dictionary:
            if (value.dictionary()->empty()) {
                out += indent + "<dict/>\n";
                return;
            }
            out += indent + "<dict>\n";
            for (const auto& [key, item] : value.dictionary()->entries()) {
                out += indent + "\t<key>" + escaped(key) + "</key>\n";
                write(item, out, depth + 1);
            }
            out += indent + "</dict>\n";
            return;
    }
}

}  // namespace

std::string xmlPropertyListText(const PropertyListValue& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    write(value, out, 0);
    return out + "</plist>\n";
}

bool NSPropertyListSerialization::propertyList_isValidForFormat(const std::any& object,
                                                                NSPropertyListFormat format) {
    return format == NSPropertyListXMLFormat_v1_0 && std::any_cast<PropertyListValue>(&object) != nullptr;
}

std::optional<std::string> NSPropertyListSerialization::dataWithPropertyList_format_options_error(
    const std::any& object, NSPropertyListFormat format, uint64_t /*options*/) {
    if (!propertyList_isValidForFormat(object, format)) return std::nullopt;
    return xmlPropertyListText(*std::any_cast<PropertyListValue>(&object));
}

}  // namespace host
