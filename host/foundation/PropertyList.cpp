/*
 * Stores property-list values, converts them to booleans and 32-bit integers, and builds them from
 * XML. Reading goes from file to text to a libxml2 tree, which `valueOf` walks recursively,
 * copying what it needs into values that do not refer to the tree. A failure at any depth travels
 * back up as an empty optional, so a caller gets the complete value or nothing.
 */
#include "host/foundation/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace host {

const PropertyListValue* PropertyListDictionary::find(const std::string& key) const {
    auto place = m_places.find(key);
    // The pointer leads into the entry vector, so an append through `set` may leave it dangling.
    return place == m_places.end() ? nullptr : &m_entries[place->second].second;
}

void PropertyListDictionary::set(const std::string& key, PropertyListValue value) {
    if (auto place = m_places.find(key); place != m_places.end()) {
        m_entries[place->second].second = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    // Places are indices, not pointers, so they survive the vector's growth. They stay right
    // because entries are only appended or overwritten, never removed or reordered.
    m_places.emplace(key, m_entries.size() - 1);
}

bool PropertyListValue::isNumber() const {
    return kind() == Kind::Boolean || kind() == Kind::Integer || kind() == Kind::Real;
}

namespace {

// The result points into the buffer of `text`, so the string must outlive it. At most one sign is
// skipped: "--5" leaves the cursor on the second minus, and the integer reading is 0.
const char* afterBlanksAndSign(const std::string& text, bool* negative = nullptr) {
    const char* cursor = text.c_str();
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r') ++cursor;
    if (negative) *negative = *cursor == '-';
    if (*cursor == '+' || *cursor == '-') ++cursor;
    return cursor;
}

bool textBoolValue(const std::string& text) {
    // The sign has no effect on truth: " -007" reaches the 7 and is true, while "0.5" stops at the
    // point and is false.
    const char* cursor = afterBlanksAndSign(text);
    while (*cursor == '0') ++cursor;
    char first = *cursor;
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

// A number that is not one (NaN) is 0.
int32_t saturated(long double number) {
    if (std::isnan(number)) return 0;
    // The limits are tested before the cast because converting an out-of-range floating value to
    // an integer is undefined.
    if (number >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
    if (number <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(number);
}

int32_t textIntValue(const std::string& text) {
    bool negative = false;
    const char* cursor = afterBlanksAndSign(text, &negative);
    int64_t magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*cursor)); ++cursor) {
        magnitude = magnitude * 10 + (*cursor - '0');
        // Stopping just past 2147483648 keeps the product far from 64-bit overflow however many
        // digits follow, yet still lets "-2147483648" through exactly. "99999999999" stops at
        // 9999999999 and saturates.
        if (magnitude > int64_t{INT32_MAX} + 1) break;
    }
    return saturated(static_cast<long double>(negative ? -magnitude : magnitude));
}

}  // namespace

bool PropertyListValue::boolValue() const {
    switch (kind()) {
        case Kind::String:
            return textBoolValue(*string());
        case Kind::Boolean:
            return std::get<bool>(m_value);
        case Kind::Integer:
            return std::get<int64_t>(m_value) != 0;
        case Kind::Real:
            return std::get<double>(m_value) != 0.0;
        default:
            return false;
    }
}

int32_t PropertyListValue::intValue() const {
    switch (kind()) {
        case Kind::String:
            return textIntValue(*string());
        case Kind::Boolean:
            return std::get<bool>(m_value) ? 1 : 0;
        case Kind::Integer:
            return saturated(static_cast<long double>(std::get<int64_t>(m_value)));
        case Kind::Real:
            return saturated(static_cast<long double>(std::get<double>(m_value)));
        default:
            return 0;
    }
}

bool PropertyListValue::operator==(const PropertyListValue& other) const {
    // The variant compares the kind first, so integer 1 equals neither true nor real 1.0.
    return m_value == other.m_value;
}

bool PropertyListDictionary::operator==(const PropertyListDictionary& other) const {
    // Order counts: the same keys and values set in a different order compare unequal. The index
    // is left out because it follows from the entries.
    return m_entries == other.m_entries;
}

namespace {

using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool named(const xmlNode* node, const char* name) {
    return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    // libxml2 returns an allocated copy that the caller must free, so the text is moved into a
    // string first.
    xmlFree(content);
    return text;
}

// The element children only: blanks and comments between elements carry nothing.
std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    return children;
}

std::optional<int64_t> integerText(const std::string& text) {
    // `strtoll` sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be consumed: "12" is read, "12 " and "0x1F" are refused. Empty text
    // needs its own test, as there the end pointer already stands on the terminator.
    if (text.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
    return number;
}

std::optional<double> realText(const std::string& text) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // No range test here, unlike for integers: "1e999" becomes infinity, which `intValue`
    // saturates.
    if (text.empty() || *end != '\0') return std::nullopt;
    return number;
}

std::optional<PropertyListValue> valueOf(const xmlNode* node, int depth) {
    // Nesting this deep is no plist a bundle carries; refusing it keeps the reader's
    // recursion bounded on hostile input.
    constexpr int kDeepestNesting = 256;
    if (depth > kDeepestNesting) return std::nullopt;
    if (named(node, "string")) return PropertyListValue(textOf(node));
    if (named(node, "true")) return PropertyListValue(true);
    if (named(node, "false")) return PropertyListValue(false);
    if (named(node, "integer")) {
        auto number = integerText(textOf(node));
        return number ? std::optional<PropertyListValue>(PropertyListValue(*number)) : std::nullopt;
    }
    if (named(node, "real")) {
        auto number = realText(textOf(node));
        return number ? std::optional<PropertyListValue>(PropertyListValue(*number)) : std::nullopt;
    }
    if (named(node, "array")) {
        PropertyListArray array;
        for (const xmlNode* child : elementChildren(node)) {
            auto value = valueOf(child, depth + 1);
            // One unreadable element refuses the whole array, since skipping it would shift the
            // later indices.
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return PropertyListValue(std::move(array));
    }
    if (named(node, "dict")) {
        PropertyListDictionary dictionary;
        auto children = elementChildren(node);
        // Keys and values alternate, so an odd count means one lacks its partner. Testing this
        // first keeps `children[i + 1]` in range.
        if (children.size() % 2 != 0) return std::nullopt;
        for (size_t i = 0; i < children.size(); i += 2) {
            if (!named(children[i], "key")) return std::nullopt;
            auto value = valueOf(children[i + 1], depth + 1);
            if (!value) return std::nullopt;
            // With keys a, b, a and values 1, 2, 3 the result is a=3, b=2, in that order.
            dictionary.set(textOf(children[i]), std::move(*value));
        }
        return PropertyListValue(std::move(dictionary));
    }
    return std::nullopt;
}

}  // namespace

std::optional<PropertyListValue> readXmlPropertyList(const std::string& text) {
    // No network and no external entities: the document's DTD is named, never fetched.
    XmlDocument document(xmlReadMemory(text.data(), static_cast<int>(text.size()), "Info.plist", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                         &xmlFreeDoc);
    if (!document) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !named(root, "plist")) return std::nullopt;
    auto children = elementChildren(root);
    // The root must hold exactly one value; an empty plist or one with two values gives nothing.
    if (children.size() != 1) return std::nullopt;
    return valueOf(children[0], 0);
}

std::optional<PropertyListValue> readXmlPropertyListFile(const std::string& path) {
    // Binary mode hands the parser the file's bytes without newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return readXmlPropertyList(text);
}

}  // namespace host
