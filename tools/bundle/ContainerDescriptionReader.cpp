/*
 * Turns the JSON text of a container description into a ContainerDescription, refusing unknown
 * keys wherever the set of keys is fixed. readContainerDescription parses the text, checks the
 * top-level keys and hands each section to a helper, and the helpers call one another down to
 * single values and file bytes. They pass along a dotted place such as info.KEY, which fail puts
 * in front of its message, so that an error names the spot in the description. A section that is
 * absent leaves its field as ContainerDescription sets it up.
 */
#include "tools/bundle/ContainerDescriptionReader.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/swf/Json.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneReader.h"

namespace bundlewriter {
namespace {

using swfwriter::JsonValue;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ContainerDescriptionError(where + ": " + what);
}

// The reference points into the value, so it is good only as long as the parsed tree lives.
const std::string& text(const JsonValue& value, const std::string& where) {
    if (!value.isString()) fail(where, "expected a string");
    return value.text;
}

// It also proves that the value is an object, so callers may look up members afterwards. A key
// that is missing is not reported here; callers test for the ones they need.
void onlyKeys(const JsonValue& value, const std::string& where, std::initializer_list<const char*> keys) {
    if (!value.isObject()) fail(where, "expected an object");
    for (const auto& [name, member] : value.members) {
        bool known = false;
        for (const char* key : keys) known |= name == key;
        if (!known) fail(where, "unknown key '" + name + "'");
    }
}

PlistValue plistValue(const JsonValue& value, const std::string& where) {
    switch (value.kind) {
        case JsonValue::Kind::String:
            return value.text;
        case JsonValue::Kind::Boolean:
            return value.boolean;
        case JsonValue::Kind::Number:
            // A number equal to its floor passes, so 2.0 is taken as 2 and 2.5 is refused.
            if (value.number != std::floor(value.number)) fail(where, "Info.plist numbers are integers");
            return int64_t(value.number);
        case JsonValue::Kind::Array: {
            std::vector<std::string> items;
            for (const JsonValue& item : value.items) items.push_back(text(item, where));
            return items;
        }
        default:
            fail(where, "expected a string, a boolean, an integer or an array of strings");
    }
}

std::vector<uint8_t> content(const JsonValue& value, const std::string& where,
                             const std::string& baseFolder) {
    onlyKeys(value, where, {"text", "hex", "copy", "scene"});
    // Exactly one member makes front() valid below, and with the key check it leaves scene as the
    // only kind once the other three are ruled out.
    if (value.members.size() != 1) fail(where, "expected one of text, hex, copy or scene");
    const auto& [kind, body] = value.members.front();
    if (kind == "text") {
        const std::string& spelled = text(body, where);
        return {spelled.begin(), spelled.end()};
    }
    if (kind == "hex") {
        std::vector<uint8_t> bytes;
        const std::string& digits = text(body, where);
        // The loop takes two digits at a time, so "0aff" becomes the bytes 10 and 255, and an odd
        // count would leave half a byte.
        if (digits.size() % 2) fail(where, "expected hexadecimal bytes");
        for (size_t i = 0; i < digits.size(); i += 2)
            bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    if (kind == "copy") {
        std::string path = text(body, where);
        if (path.empty() || path[0] != '/') path = baseFolder + "/" + path;
        // Binary mode keeps line ends and other bytes as they are in the file.
        std::ifstream in(path, std::ios::binary);
        if (!in) fail(where, "cannot read " + path);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string read = bytes.str();
        return {read.begin(), read.end()};
    }
    try {
        return swfwriter::writeMovie(swfwriter::readScene(body));
    } catch (const std::exception& error) {
        // A fault in the scene or in writing its movie is reported as a fault at this place of the
        // description.
        fail(where, error.what());
    }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> files(const JsonValue& value,
                                                                const std::string& where,
                                                                const std::string& baseFolder) {
    if (!value.isObject()) fail(where, "expected an object of paths");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
    for (const auto& [path, body] : value.members)
        list.emplace_back(path, content(body, where + "." + path, baseFolder));
    return list;
}

// A string is taken as the whole document, word for word; an object supplies the fields from which
// descriptorDocument builds one.
std::string descriptor(const JsonValue& value, const std::string& where) {
    if (value.isString()) return value.text;
    onlyKeys(value, where, {"namespace", "id", "version", "filename", "content"});
    // A missing key becomes an empty string, which is why the namespace, the one required key, is
    // tested separately below.
    auto field = [&](const char* key, const std::string& fallback) {
        const JsonValue* member = value.find(key);
        return member ? text(*member, where + "." + key) : fallback;
    };
    if (!value.find("namespace")) fail(where, "needs the descriptor namespace");
    return descriptorDocument(field("namespace", ""), field("id", ""), field("version", ""),
                              field("filename", ""), field("content", ""));
}

}  // namespace

ContainerDescription readContainerDescription(const std::string& jsonText, const std::string& baseFolder) {
    JsonValue top;
    try {
        top = swfwriter::parseJson(jsonText);
    } catch (const swfwriter::JsonError& error) {
        // No place is put in front, since there is no value yet to name.
        throw ContainerDescriptionError(error.what());
    }
    onlyKeys(top, "container", {"name", "info", "descriptor", "mmCfg", "bundle", "container"});
    ContainerDescription description;
    if (auto* name = top.find("name")) description.name = text(*name, "name");
    if (auto* info = top.find("info")) {
        if (!info->isObject()) fail("info", "expected an object of Info.plist keys");
        for (const auto& [key, value] : info->members)
            description.info.emplace_back(key, plistValue(value, "info." + key));
    }
    if (auto* document = top.find("descriptor")) description.descriptor = descriptor(*document, "descriptor");
    if (auto* lines = top.find("mmCfg")) {
        if (!lines->isArray()) fail("mmCfg", "expected an array of lines");
        // The list is created before the loop, so an empty array gives a list without lines, which
        // differs from having no mmCfg key at all.
        description.mmCfgLines.emplace();
        for (const JsonValue& line : lines->items) description.mmCfgLines->push_back(text(line, "mmCfg"));
    }
    if (auto* bundle = top.find("bundle")) description.bundleFiles = files(*bundle, "bundle", baseFolder);
    if (auto* container = top.find("container"))
        description.containerFiles = files(*container, "container", baseFolder);
    return description;
}

}  // namespace bundlewriter
