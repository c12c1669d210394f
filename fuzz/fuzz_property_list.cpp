// Bytes from outside as an Info.plist document through the property-list reader. A value
// it reads answers its conversions, and its XML text reads back as a value whose text is
// the same: the writer and the reader agree on every value the reader can produce.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/foundation/NSPropertyListSerialization.h"
#include "host/foundation/PropertyList.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void convertAll(const host::PropertyListValue& value) {
    value.boolValue();
    value.intValue();
    if (const host::PropertyListArray* array = value.array())
        for (const host::PropertyListValue& item : *array) convertAll(item);
    if (const host::PropertyListDictionary* dictionary = value.dictionary())
        for (const auto& [key, item] : dictionary->entries()) {
            check(dictionary->find(key) == &item);
            convertAll(item);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<host::PropertyListValue> value =
        host::readXmlPropertyList(std::string(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    convertAll(*value);
    const std::string text = host::xmlPropertyListText(*value);
    const std::optional<host::PropertyListValue> again = host::readXmlPropertyList(text);
    check(again.has_value());
    check(host::xmlPropertyListText(*again) == text);
    return 0;
}
