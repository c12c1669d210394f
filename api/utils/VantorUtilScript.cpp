#include "api/utils/VantorUtilScript.h"

#include <string>

#include "base/text/VantorString.h"
#include "base/vmpi/VMPI.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The first content version of compatibility level 7: versions from 10 on are level
// version - 9.
constexpr int32_t kFirstLevel7Version = 16;

coreplayer::PlayerToplevel* playerToplevelOf(ScriptObject* global) {
    return dynamic_cast<coreplayer::PlayerToplevel*>(global->toplevel());
}

int hexDigitValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return -1;
}

// The bytes of `text` with its escapes decoded (see the header for the rule).
std::string unescapedBytes(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t at = 0; at < length;) {
        if (text[at] != '%') {
            out.push_back(text[at++]);
            continue;
        }
        if (at + 2 >= length) break;
        const int high = hexDigitValue(uint8_t(text[at + 1]));
        if (high < 0) {
            at += 2;
            continue;
        }
        const int low = hexDigitValue(uint8_t(text[at + 2]));
        if (low < 0) {
            at += 3;
            continue;
        }
        out.push_back(char(high << 4 | low));
        at += 3;
    }
    return out;
}

}  // namespace

// Each argument's text, one space between two, then a line feed; no argument writes
// the line feed alone.
void VantorUtilScript::trace(ScriptObject* global, const Atom* arguments, uint32_t count) {
    AvmCore* core = global->core();
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) core->console.writeChar(' ');
        Utf8StringHolder text(core->convertToString(arguments[i]));
        core->console.writeCString(text.data);
    }
    core->console.writeChar('\n');
}

int32_t VantorUtilScript::getTimer(ScriptObject* global) {
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(global);
    const uint32_t start = toplevel ? uint32_t(toplevel->startTime()) : 0;
    return int32_t(uint32_t(Zunder::vmpiTickMillis()) - start);
}

String* VantorUtilScript::escapeMultiByte(ScriptObject* global, String* text) {
    AvmCore* core = global->core();
    Utf8StringHolder utf8(text ? text : core->nullString);
    Zunder::VantorString escaped;
    // Without a code-page switch the content version is not read.
    escaped.appendUrlEncoded(utf8.data, 0, false, 0);
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(escaped.buffer() ? escaped.buffer() : ""),
                               escaped.length());
}

String* VantorUtilScript::unescapeMultiByte(ScriptObject* global, String* text) {
    AvmCore* core = global->core();
    Utf8StringHolder utf8(text ? text : core->nullString);
    const std::string bytes = unescapedBytes(utf8.data, size_t(utf8.length));
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

Atom VantorUtilScript::getDefinitionByName(ScriptObject* global, String* name) {
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(global);
    return toplevel ? toplevel->getDefinitionByName(name) : kNullObjectAtom;
}

// An instance's type is its class's instance type, under which the alias is kept; a
// class's type is its static type, whose instance type holds it.
String* VantorUtilScript::getAliasName(ScriptObject* global, Atom value) {
    if (isNullAtom(value)) return nullptr;
    Toplevel* toplevel = global->toplevel();
    Traits* type = toplevel->toTraits(value);
    String* alias = toplevel->getAliasFromClass(type);
    if (!alias->isEmpty()) return alias;
    if (!type->instanceTraits()) return nullptr;
    alias = toplevel->getAliasFromClass(type->instanceTraits());
    return alias->isEmpty() ? nullptr : alias;
}

bool VantorUtilScript::watson(ScriptObject* global, int32_t query) {
    return query == kWatsonQuery && runningContentIsLevel7OrLater(global);
}

bool VantorUtilScript::runningContentIsLevel7OrLater(ScriptObject* global) {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(global->core()->codeContext());
    coreplayer::ScriptPlayer* movie = context ? context->movie() : nullptr;
    return movie && movie->getSwfVersion() >= kFirstLevel7Version;
}

}  // namespace Quenvar
