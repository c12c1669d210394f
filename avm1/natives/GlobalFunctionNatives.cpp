// The global functions of legacy scripts, served by eight class ids of the dispatch
// table: property-flag editing (1), native member registration (4), the primitive
// conversions and Number's radix toString (3), the URL and number functions (100), the
// string case function (102), Math (200), updateAfterEvent (9) and the query of how the
// running action block was entered (2).

#include <cmath>
#include <cstring>
#include <string>

#include "avm1/actions/ActionContext.h"
#include "avm1/core/NumberCoercion.h"
#include "avm1/core/NumberParsing.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/ScriptXMLNode.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/math/NumberHelpers.h"
#include "base/math/TRandomFast.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/VantorString.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

namespace avm1 {

namespace {

// The text of a value as a new systemAlloc'd copy freed on scope exit; null when the
// value has no text.
class NativeArgumentText {
public:
    NativeArgumentText(ScriptRuntime& player, ScriptAtom value) : m_text(player.atomToCString(value)) {}
    ~NativeArgumentText() { Zunder::systemFree(m_text); }
    NativeArgumentText(const NativeArgumentText&) = delete;
    NativeArgumentText& operator=(const NativeArgumentText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text;
};

void storeResultText(NativeCallInfo& call, const char* text) {
    call.result = ScriptAtom::undefined();
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}

void storeResultNumber(NativeCallInfo& call, double value) {
    call.result.setNumber(call.player->collector(), value);
}

// Calls `visit` with each comma-separated piece of the text (empty pieces included).
template <class Visit>
void forEachCommaPiece(const char* text, Visit&& visit) {
    std::string piece;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            visit(piece);
            piece.clear();
            if (*p == '\0') return;
        } else {
            piece += *p;
        }
    }
}

// A registration name's leading version digit: 6 to 9 and 10 give the visibility flag
// of that version; a 1 not followed by 0 is dropped with no flag.
uint16_t takeVersionPrefix(std::string& name) {
    if (name.empty()) return 0;
    switch (name[0]) {
        case '6':
            name.erase(0, 1);
            return kMemberSwf6AndLater;
        case '7':
            name.erase(0, 1);
            return kMemberSwf7AndLater;
        case '8':
            name.erase(0, 1);
            return kMemberSwf8AndLater;
        case '9':
            name.erase(0, 1);
            return kMemberSwf9AndLater;
        case '1':
            if (name.size() > 1 && name[1] == '0') {
                name.erase(0, 2);
                return kMemberSwf10AndLater;
            }
            name.erase(0, 1);
            return 0;
        default:
            return 0;
    }
}

int urlHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes become their bytes (from SWF 9 on %00 stays as it is) and "+" a space;
// a "%" without two hexadecimal digits stays.
std::string unescapeText(const char* text, int swfVersion) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '+') {
            out += ' ';
        } else if (*p == '%' && urlHexDigit(p[1]) >= 0 && urlHexDigit(p[2]) >= 0) {
            const char byte = char(urlHexDigit(p[1]) * 16 + urlHexDigit(p[2]));
            if (byte == 0 && swfVersion >= 9) {
                out.append(p, 3);
            } else if (byte != 0) {
                out += byte;
            }
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

// parseInt: a "0x" prefix reads hexadecimal (or in the given radix) from the third
// character; a sign before the prefix applies to the digits after it. Other text reads
// in the given radix, else octal for octal text, else decimal.
double parseIntText(const char* text, bool hasRadix, int radix) {
    const bool signedPrefix = (text[0] == '+' || text[0] == '-') && text[1] == '0' && (text[2] | 0x20) == 'x';
    if (signedPrefix) {
        const double magnitude = parseNumberRadix(text + 3, hasRadix ? radix : 16);
        return text[0] == '-' ? -magnitude : magnitude;
    }
    if (text[0] == '0' && (text[1] | 0x20) == 'x') return parseNumberRadix(text + 2, hasRadix ? radix : 16);
    if (hasRadix) return parseNumberRadix(text, radix);
    return parseNumberRadix(text, isOctalText(text) ? 8 : 10);
}

uint32_t nextMathRandom(ScriptRuntime& player) {
    auto* core = dynamic_cast<coreplayer::CorePlayer*>(&player);
    if (core && core->globals()) return core->globals()->random.random();
    static Zunder::TRandomFast fallback;
    return fallback.random();
}

}  // namespace

void setPropertyFlagsNative(NativeCallInfo& call) {
    if (call.argc < 3) return;
    ScriptRuntime& player = *call.player;
    player.coerceToObject(call.args[0]);
    player.convertObjectToStringRep(call.args[1]);
    player.convertObjectToNumber(call.args[2]);
    if (call.argc > 3) player.convertObjectToNumber(call.args[3]);
    ScriptObject* object = player.atomToObject(call.args[0]);
    if (!object) return;
    const uint16_t setMask = uint16_t(player.atomToInt(call.args[2]));
    const uint16_t clearMask =
        call.argc > 3 && object->kind == kPlainObjectKind ? uint16_t(player.atomToInt(call.args[3])) : 0;
    if (setMask == 0 && clearMask == 0) {
        object->setLength(0, true);
        return;
    }
    Zunder::GC* gc = player.collector();
    auto change = [&](ScriptMember* member) {
        member->clearFlags(clearMask);
        if (setMask) member->setFlags(gc, setMask);
    };
    if (call.args[1].isNull()) {
        for (uint32_t i = 0; i < object->memberCount(); ++i) {
            ScriptMember* member = object->memberAt(i);
            if (!member->isHole()) change(member);
        }
        return;
    }
    NativeArgumentText names(player, call.args[1]);
    if (!names.get()) return;
    forEachCommaPiece(names.get(), [&](const std::string& name) {
        if (ScriptMember* member = object->findOwnMemberByName(name.c_str())) change(member);
    });
}

void registerNativeMembersNative(NativeCallInfo& call) {
    if (call.argc < 3) return;
    ScriptRuntime& player = *call.player;
    player.coerceToObject(call.args[0]);
    player.convertObjectToNumber(call.args[1]);
    player.convertObjectToStringRep(call.args[2]);
    if (call.argc > 3) player.convertObjectToNumber(call.args[3]);
    const uint32_t classId = uint32_t(player.atomToInt(call.args[1]));
    NativeArgumentText names(player, call.args[2]);
    if (!names.get()) return;
    int32_t index = call.argc > 3 ? player.atomToInt(call.args[3]) : 0;
    const bool accessors = call.nativeData == 1;
    forEachCommaPiece(names.get(), [&](std::string name) {
        const uint16_t flags = takeVersionPrefix(name);
        ScriptObject* object = player.atomToObject(call.args[0]);
        if (accessors) {
            ScriptAtom getter = ScriptAtom::undefined(), setter = ScriptAtom::undefined();
            player.createNativeFunction(classId, uint32_t(index), false, getter);
            player.createNativeFunction(classId, uint32_t(index + 1), false, setter);
            if (object) object->addProperty(player.nameOf(name.c_str()), getter, setter, flags);
            index += 2;
        } else {
            ScriptAtom method = ScriptAtom::undefined();
            player.createNativeFunction(classId, uint32_t(index), false, method);
            if (object) object->setMember(player.nameOf(name.c_str()), method, flags);
            index += 1;
        }
    });
}

void conversionNative(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    if (call.nativeData == 4) {
        if (call.argc) player.convertObjectToNumber(call.args[0]);
        const double value = player.atomToNumber(call.thisValue, 0);
        const int32_t radix = call.argc ? player.atomToInt(call.args[0]) : 10;
        if (radix != 10 && radix >= 2 && radix <= 36) {
            const auto digits = intToStringRadix(int32_t(toUint32(value)), radix);
            storeResultText(call, digits ? digits->c_str() : "");
            return;
        }
        ScriptAtom number;
        number.setNumber(player.collector(), value);
        NativeArgumentText decimal(player, number);
        storeResultText(call, decimal.get() ? decimal.get() : "");
        return;
    }
    if (call.argc != 1) return;
    switch (call.nativeData) {
        case 0: {
            player.convertObjectToStringRep(call.args[0]);
            NativeArgumentText text(player, call.args[0]);
            storeResultText(call, text.get() ? text.get() : "");
            break;
        }
        case 1:
            player.convertObjectToNumber(call.args[0]);
            storeResultNumber(call, player.atomToNumber(call.args[0], 0));
            break;
        case 2:
            call.result.setBoolean(player.atomToBoolean(call.args[0]));
            break;
        case 3:
            player.coerceToObject(call.args[0]);
            player.toObject(call.args[0], call.result);
            break;
        default:
            break;
    }
}

void urlAndNumberNative(NativeCallInfo& call) {
    if (call.argc == 0) return;
    ScriptRuntime& player = *call.player;
    player.convertObjectToStringRep(call.args[0]);
    const bool hasRadix = call.nativeData == 2 && call.argc >= 2;
    if (hasRadix) player.convertObjectToNumber(call.args[1]);
    NativeArgumentText text(player, call.args[0]);
    if (!text.get()) return;
    const int version = player.getEffectiveSwfVersion();
    switch (call.nativeData) {
        case 0: {
            Zunder::VantorString encoded;
            encoded.appendUrlEncoded(text.get(), version, false, 0);
            storeResultText(call, encoded.buffer() ? encoded.buffer() : "");
            break;
        }
        case 1:
            storeResultText(call, unescapeText(text.get(), version).c_str());
            break;
        case 2:
            storeResultNumber(
                call, parseIntText(text.get(), hasRadix, hasRadix ? player.atomToInt(call.args[1]) : 10));
            break;
        case 3: {
            double value = Zunder::getNaN();
            if (!parseNumberText(skipSpaceChars(text.get()), value, false)) value = Zunder::getNaN();
            storeResultNumber(call, value);
            break;
        }
        case 5:
            storeResultText(call, escapeXmlText(text.get()).c_str());
            break;
        default:  // 4: the trace goes to a connected debugger
            player.debuggerTrace(text.get());
            break;
    }
}

// ASCII letters change case; every other byte, UTF-8 continuations included, stays.
void stringCaseNative(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    NativeArgumentText text(player, call.thisValue);
    if (!text.get()) return;
    std::string changed = text.get();
    const bool lower = call.nativeData != 0;
    for (char& c : changed) {
        if (lower && c >= 'A' && c <= 'Z') c = char(c + 32);
        if (!lower && c >= 'a' && c <= 'z') c = char(c - 32);
    }
    storeResultText(call, changed.c_str());
}

void mathNative(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const double nan = Zunder::getNaN();
    const double x = call.argc > 0 ? player.atomToNumber(call.args[0], 0) : nan;
    const double y = call.argc > 1 ? player.atomToNumber(call.args[1], 0) : nan;
    double result = nan;
    switch (call.nativeData) {
        case 0:
            result = std::fabs(x);
            break;
        case 1:
            result = call.argc == 0 ? Zunder::getInfinity()
                                    : (std::isnan(x) || std::isnan(y) ? nan : (x < y ? x : y));
            break;
        case 2:
            result = call.argc == 0 ? -Zunder::getInfinity()
                                    : (std::isnan(x) || std::isnan(y) ? nan : (x > y ? x : y));
            break;
        case 3:
            result = std::sin(x);
            break;
        case 4:
            result = std::cos(x);
            break;
        case 5:
            result = std::atan2(x, y);
            break;
        case 6:
            result = std::tan(x);
            break;
        case 7:
            result = std::exp(x);
            break;
        case 8:
            result = std::log(x);
            break;
        case 9:
            result = std::sqrt(x);
            break;
        case 10:
            result = std::floor(x + 0.5);
            break;
        case 11:
            result = double(nextMathRandom(player)) * (1.0 / 2147483648.0);
            break;
        case 12:
            result = std::floor(x);
            break;
        case 13:
            result = std::ceil(x);
            break;
        case 14:
            result = std::atan(x);
            break;
        case 15:
            result = std::asin(x);
            break;
        case 16:
            result = std::acos(x);
            break;
        case 17:
            result = std::pow(x, y);
            break;
        case 18:
            call.result.setBoolean(std::isnan(x));
            return;
        case 19:
            call.result.setBoolean(std::isfinite(x));
            return;
        default:
            break;
    }
    storeResultNumber(call, result);
}

// System.capabilities.Query: the player writes its capability record onto the receiver.
void capabilitiesNativeHandler(NativeCallInfo& call) {
    if (ScriptObject* capabilities = objectOf(call.thisValue)) call.player->queryCapabilities(capabilities);
}

void updateAfterEventNative(NativeCallInfo& call) {
    if (auto* core = dynamic_cast<coreplayer::CorePlayer*>(call.player))
        core->updateAfterEventRequested = true;
}

// True while a legacy action block runs that its call routine entered in mode 2.
void actionContextModeNative(NativeCallInfo& call) {
    auto* core = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    const coreplayer::ActionContext* running = core ? core->actionContextTop : nullptr;
    call.result.setBoolean(running && running->callMode == 2);
}

}  // namespace avm1
