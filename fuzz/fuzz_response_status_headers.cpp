// Bytes from outside as the raw header block of an HTTP response, split into the
// URLRequestHeaders of a response-status event in a player's toplevel. The first byte
// picks how the rest becomes script text (bit 0: UTF-8, else one unit per byte).
//
// Whatever they hold, the headers are those a plain split gives: one per "\r\n"-separated
// line with a colon, named by the text before its first colon and valued by the rest
// without its leading and trailing spaces and tabs, in the order of the lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ApiCallsPackage.vantor.net.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/api/events/ResponseHeaderSplit.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace {

using Units = std::u16string;
using Header = std::pair<Units, Units>;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

Units unitsOf(Quenvar::String* text) {
    Units units;
    for (int32_t i = 0; i < text->length(); ++i) units += char16_t(text->charAt(i));
    return units;
}

bool isSpaceOrTab(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// The split as the rule reads, over plain units.
std::vector<Header> plainSplit(const Units& block) {
    std::vector<Header> headers;
    size_t start = 0;
    for (;;) {
        const size_t separator = block.find(u"\r\n", start);
        const Units line = block.substr(start, separator == Units::npos ? Units::npos : separator - start);
        if (const size_t colon = line.find(u':'); colon != Units::npos) {
            size_t from = colon + 1, to = line.size();
            while (from < to && isSpaceOrTab(line[from])) ++from;
            while (to > from && isSpaceOrTab(line[to - 1])) --to;
            headers.emplace_back(line.substr(0, colon), line.substr(from, to - from));
        }
        if (separator == Units::npos) return headers;
        start = separator + 2;
    }
}

struct PlayerWorld {
    PlayerWorld() : core(player.ensureAvmCore()) {
        movie = coreplayer::ScriptPlayer::create(&player);
        movie->securityContext = player.securityContexts.getContext("app://fuzz/main.swf", 30, true, 1);
        Quenvar::ExceptionFrame frame(core);
        try {
            toplevel = core->playerToplevelForMovie(movie);
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
        check(toplevel != nullptr);
    }
    coreplayer::CorePlayer player;
    coreplayer::PlayerAvmCore* core;
    coreplayer::ScriptPlayer* movie = nullptr;
    coreplayer::PlayerToplevel* toplevel = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PlayerWorld world;
    if (size < 1) return 0;
    namespace RequestHeader = abcblock::Api::vantor_net_URLRequestHeader;
    Quenvar::AvmCore* core = world.core;
    const bool utf8 = data[0] & 1;
    Quenvar::String* block =
        utf8 ? core->newStringUTF8(data + 1, int32_t(size - 1))
             : core->newStringLatin1(reinterpret_cast<const char*>(data + 1), int32_t(size - 1));
    if (!block) return 0;
    const std::vector<std::pair<Units, Units>> expected = plainSplit(unitsOf(block));
    Quenvar::ArrayObject* headers = Quenvar::ArrayClass::of(world.toplevel)->newArray();
    Quenvar::ExceptionFrame frame(core);
    try {
        Quenvar::eventBodies::addHeadersOfBlock(world.toplevel, headers, block);
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        __builtin_trap();  // making a header from two strings never raises
    }
    check(headers->getLength() == expected.size());
    for (uint32_t i = 0; i < headers->getLength(); ++i) {
        Quenvar::ScriptObject* header = Quenvar::atomObject(headers->getUintProperty(i));
        check(header != nullptr);
        Quenvar::String* name = RequestHeader::instance::get_name(header);
        Quenvar::String* value = RequestHeader::instance::get_value(header);
        check(name && value);
        check(unitsOf(name) == expected[i].first);
        check(unitsOf(value) == expected[i].second);
    }
    return 0;
}
