#pragma once
// Property lists as data. An object the system hands over (`id`) is any value; it is a
// property list only when it holds a `PropertyListValue`. Only the XML format is
// written: UTF-8 text of a plist document, strings escaped for XML, reals in the
// shortest form that reads back to the same number.

#include <any>
#include <cstdint>
#include <optional>
#include <string>

#include "host/foundation/PropertyList.h"

namespace host {

enum NSPropertyListFormat : uint32_t {
    NSPropertyListOpenStepFormat = 1,
    NSPropertyListXMLFormat_v1_0 = 100,
    NSPropertyListBinaryFormat_v1_0 = 200,
};

class NSPropertyListSerialization {
public:
    static bool propertyList_isValidForFormat(const std::any& object, NSPropertyListFormat format);
    // Null for an object that is no property list or a format other than XML.
    static std::optional<std::string> dataWithPropertyList_format_options_error(const std::any& object,
                                                                                NSPropertyListFormat format,
                                                                                uint64_t options = 0);
};

// The XML document of a value.
std::string xmlPropertyListText(const PropertyListValue& value);

}  // namespace host
