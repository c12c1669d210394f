// The E4X parser with text from outside, as 8-bit characters and as little-endian
// 16-bit units. The first byte picks the XML settings and whether the text is parsed
// under a wrapper or as a document of its own. A tree that parses is printed with and
// without pretty printing, read as a string, copied and compared: the copy must equal
// the tree, and the printed text must parse again. The same text is also scanned as the
// API's XMLParser scans it (names unchecked and decoded): the scan ends within one
// token per character, and every tag has a name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzWorld.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/E4XScanner.h"
#include "vm/builtins/xml/E4XTreeBuilder.h"
#include "vm/builtins/xml/E4XWriter.h"
#include "vm/core/String.h"

namespace {

using Quenvar::E4XNode;
using Quenvar::E4XScanner;
using Quenvar::E4XSettings;
using Quenvar::E4XToken;
using Quenvar::E4XTreeBuilder;
using Quenvar::E4XWriter;

void exercise(fuzzing::World& world, Quenvar::String* text, uint8_t switches) {
    Quenvar::AvmCore* core = world.core;
    Quenvar::Namespace* publicNs = core->findPublicNamespace();
    E4XSettings settings;
    settings.flags = uint8_t(switches & 15);
    settings.prettyIndent = (switches >> 4) & 3;
    if (switches & 0x40) settings.prettyIndent = -1;
    Quenvar::Namespace* wrapperNs = (switches & 0x80) ? nullptr : publicNs;
    fuzzing::refusalIsAnAnswer(core, [&] {
        E4XNode* root = E4XTreeBuilder::build(core, world.toplevel, text, wrapperNs, settings, publicNs);
        if (!root) return;
        if (!root->equals(core, root->deepCopy(core, settings, publicNs))) __builtin_trap();
        Quenvar::String* printed = E4XWriter::toXMLString(core, root, settings, publicNs);
        E4XWriter::toString(core, root, settings, publicNs);
        settings.set(E4XSettings::kPrettyPrinting, !settings.prettyPrinting());
        E4XWriter::toXMLString(core, root, settings, publicNs);
        // Whatever parses prints as markup that parses again.
        bool parsesAgain = false;
        fuzzing::refusalIsAnAnswer(core, [&] {
            E4XTreeBuilder::build(core, world.toplevel, printed, wrapperNs, settings, publicNs);
            parsesAgain = true;
        });
        if (!parsesAgain) __builtin_trap();
    });
    fuzzing::refusalIsAnAnswer(core, [&] {
        E4XTreeBuilder::buildSingleNode(core, world.toplevel, text, publicNs, settings, publicNs);
    });
    fuzzing::refusalIsAnAnswer(core, [&] {
        E4XTreeBuilder::buildListWrapper(core, world.toplevel, text, publicNs, settings, publicNs);
    });
}

void scanAsXMLParser(fuzzing::World& world, Quenvar::String* text, uint8_t switches) {
    E4XScanner scanner;
    scanner.init(world.core, text, switches & 1);
    scanner.setIgnoreWhitespace(switches & 2);
    scanner.setNamesChecked(false);
    E4XToken token(world.core->gc);
    for (int32_t calls = 0; scanner.nextToken(token) == E4XScanner::kToken; ++calls) {
        if (calls > text->length()) __builtin_trap();
        if (token.kind == E4XToken::kTag && (!token.text || token.text->isEmpty())) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* world = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    Quenvar::AvmCore* core = world->core;
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(data[i] | (data[i + 1] << 8));
    exercise(*world, core->newStringLatin1(reinterpret_cast<const char*>(data + 1), int32_t(size - 1)),
             switches);
    exercise(*world, core->newStringUTF16(units.data(), int32_t(units.size())), switches);
    scanAsXMLParser(*world, core->newStringLatin1(reinterpret_cast<const char*>(data + 1), int32_t(size - 1)),
                    switches);
    return 0;
}
