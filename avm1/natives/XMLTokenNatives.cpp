// The native handler of the XML tokenizer class (300): the text of argument 0 becomes a
// flat list of token objects in argument 1, from which a script side builds its tree.
// Each token is a new object with "type" (1 tag, 3 text, 4 XML declaration, 5 DOCTYPE,
// 6 CDATA), "value" (the tag name, an end tag's with its leading "/", or the text),
// "empty" (the tag ended with "/>") and "attrs" (one string member per attribute, in
// order), stored under the index of its place in the text. The result is 0 when the
// text ended normally, else the tokenizer's negative status; the tokens made before an
// error stay.

#include <string>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "base/text/TextEncoding.h"
#include "base/text/VantorString16.h"
#include "base/text/XMLToken.h"
#include "base/text/XMLToken16.h"
#include "base/text/XMLTokenizer.h"
#include "base/text/XMLTokenizer16.h"

namespace avm1 {

namespace {

ScriptAtom unitsText(ScriptRuntime& player, const char16_t* units, int count) {
    ScriptAtom value = ScriptAtom::undefined();
    value.setStringRep(Zunder::VantorString16::fromUtf16N(player.strings(), units, count, 6).rep());
    return value;
}

ScriptObject* tokenObject(ScriptRuntime& player, const Zunder::XMLTokenizer16& scanner,
                          const Zunder::XMLToken16& token) {
    ScriptObject* object = player.createObject(4);
    object->setMember(player.nameOf("type"), ScriptAtom::fromInt(player.collector(), token.kind), 0);
    const char16_t* units = scanner.text() + token.start;
    ScriptAtom value = unitsText(player, units, token.length);
    if (token.kind == Zunder::XMLToken::kText && token.hasEntities) {
        std::u16string decoded(units, size_t(token.length));
        scanner.decodeEntities(decoded.data());
        value = unitsText(player, decoded.c_str(), int(std::char_traits<char16_t>::length(decoded.c_str())));
    }
    object->setMember(player.nameOf("value"), value, 0);
    ScriptAtom empty;
    empty.setBoolean(token.emptyElement ? 1 : 0);
    object->setMember(player.nameOf("empty"), empty, 0);
    ScriptObject* attributes = player.createObject(0);
    object->setMember(player.nameOf("attrs"), attributes->atom(), 0);
    for (const Zunder::XMLToken16::Attribute* at = token.attributes; at; at = at->next) {
        char* nameText = Zunder::utf16ToUtf8Alloc(at->name, false);
        if (!nameText) continue;
        const ScriptAtom name = player.nameOf(nameText);
        Zunder::systemFree(nameText);
        attributes->setMember(
            name, unitsText(player, at->value, int(std::char_traits<char16_t>::length(at->value))), 0);
    }
    return object;
}

}  // namespace

void xmlTokenizerNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    if (call.argc != 3) return;
    player.convertObjectToStringRep(call.args[0]);
    ScriptObject* output = objectOf(call.args[1]);
    if (!output) return;
    const bool ignoreWhite = player.atomToBoolean(call.args[2]);
    Zunder::StringRep16* text = player.atomToStringRep(call.args[0]);
    if (!text) return;
    // The text stays on the argument block, which the collector scans, while its units
    // are read.
    Zunder::XMLTokenizer16 scanner;
    scanner.init(text->getBuffer(), player.getEffectiveSwfVersion(), player.hostUsesCodePage(), ignoreWhite);
    Zunder::XMLToken16 token;
    int32_t status = Zunder::XMLTokenizer::kToken;
    for (int32_t index = 0;; ++index) {
        status = scanner.nextToken(&token);
        if (status != Zunder::XMLTokenizer::kToken) break;
        ScriptObject* object = tokenObject(player, scanner, token);
        output->setMember(player.nameOf(std::to_string(index).c_str()), object->atom(), 0);
    }
    call.result =
        ScriptAtom::fromInt(player.collector(), status == Zunder::XMLTokenizer::kEndOfText ? 0 : status);
}

}  // namespace avm1
