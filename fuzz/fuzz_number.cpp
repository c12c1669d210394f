// Number text and the URI and escape functions with text from outside. The first byte
// picks the radix and the switches; the rest is the text, as 8-bit characters and as
// little-endian 16-bit units. What is encoded or escaped must decode or unescape to the
// same text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzWorld.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/String.h"

namespace {

using Quenvar::MathUtils;
using Quenvar::String;
using Quenvar::TextView;
using Quenvar::Toplevel;

void parseNumbers(TextView text, uint8_t switches) {
    MathUtils::stringToNumber(text);
    double result = 0;
    MathUtils::parseDecimal(text, result, switches & 1, switches & 2);
    MathUtils::parseRadixInteger(text, int32_t(switches >> 2) % 38, switches & 1);
    MathUtils::skipSpaces(text, 0);
}

void roundTrips(Quenvar::AvmCore* core, String* text) {
    for (bool component : {false, true}) {
        if (String* encoded = Toplevel::encodeURIText(core, text, component)) {
            String* decoded = Toplevel::decodeURIText(core, encoded, component, true);
            if (!decoded || !decoded->equals(text)) __builtin_trap();
        }
        Toplevel::decodeURIText(core, text, component, false);
        Toplevel::decodeURIText(core, text, component, true);
    }
    String* unescaped = Toplevel::unescapeText(core, Toplevel::escapeText(core, text));
    if (!unescaped->equals(text)) __builtin_trap();
    Toplevel::unescapeText(core, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* world = new fuzzing::World(fuzzing::World::kCoreOnly);
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(data[i] | (data[i + 1] << 8));

    parseNumbers(TextView(bytes), switches);
    parseNumbers(TextView(std::u16string_view(units)), switches);

    Quenvar::AvmCore* core = world->core;
    fuzzing::refusalIsAnAnswer(core, [&] {
        roundTrips(core, core->newStringLatin1(bytes.data(), int32_t(bytes.size())));
        roundTrips(core, core->newStringUTF16(units.data(), int32_t(units.size())));
    });
    return 0;
}
