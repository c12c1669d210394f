// Text from outside parsed as a legacy movie's XML document, then written back. The
// first byte picks the running SWF version (5 to 8, bits 0-1) and ignore-white (bit 2);
// the rest is the document as UTF-8. Any input may end in a parse status, never crash,
// hang or recurse with its depth. A deep copy of the tree writes the same text as the
// tree, and what was written parses and writes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avm1/core/ScriptXMLNode.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/UTF16Buffer.h"
#include "base/text/VantorString16.h"
#include "fuzz/LegacyRuntime.h"
#include "player/core/CorePlayer.h"

namespace {

std::u16string written(avm1::ScriptXMLNode* node) {
    Zunder::UTF16Buffer buffer(128);
    node->serialize(buffer);
    return std::u16string(buffer.units(), buffer.length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    coreplayer::CorePlayer* runtime = fuzzing::legacyRuntime();
    const fuzzing::LegacyCodeScope code(runtime, data[0]);
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    Zunder::StringRep16* text =
        Zunder::VantorString16::fromCString(runtime->strings(), source.c_str(), code.swfVersion()).rep();

    auto* document = avm1::ScriptXMLDocument::create(runtime, nullptr, nullptr);
    document->setIgnoreWhite((data[0] & 4) != 0);
    document->parse(text);
    const std::u16string tree = written(document);
    if (written(document->clone(true)) != tree) __builtin_trap();

    Zunder::UTF16Buffer full(128);
    document->serializeDocument(full);
    Zunder::StringRep16* again = Zunder::VantorString16::fromUtf16N(runtime->strings(), full.units(),
                                                                    int(full.length()), code.swfVersion())
                                     .rep();
    auto* reparsed = avm1::ScriptXMLDocument::create(runtime, nullptr, nullptr);
    reparsed->parse(again);
    written(reparsed);
    return 0;
}
