#include "api/system/CapabilitiesClass.h"

#include <cmath>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

using coreplayer::CorePlayer;

bool CapabilitiesProvider::hasPrinting() {
    return m_owner->readBoolean("hasPrinting");
}

String* CapabilitiesProvider::touchscreenType() {
    CorePlayer* owner = m_owner->player();
    const int32_t kind = owner ? owner->touchscreenKind() : 0;
    const char* name = kind == 1 ? "finger" : kind == 2 ? "stylus" : "none";
    return m_owner->core()->internStringLatin1(name);
}

CapabilitiesClass::CapabilitiesClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc),
      m_provider(new CapabilitiesProvider(this)) {
    createVanillaPrototype();
}

CapabilitiesClass::~CapabilitiesClass() {
    delete m_provider;
}

CorePlayer* CapabilitiesClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

avm1::ScriptAtom CapabilitiesClass::legacyMember(const char* name) {
    if (auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(this->toplevel()))
        toplevel->getCallerSecurityContext();
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    CorePlayer* owner = player();
    avm1::ScriptObject* global = owner ? owner->getGlobalObject() : nullptr;
    if (!global) return value;
    avm1::ScriptAtom found = avm1::ScriptAtom::undefined();
    for (const char* step : {"System", "capabilities"}) {
        found.setUndefined();
        owner->getMemberByName(global, step, found, 0);
        global = avm1::objectOf(found);
        if (!global) return value;
    }
    owner->getMemberByName(global, name, value, 0);
    return value;
}

// A legacy string as a new script string with the same characters; null for any other value.
String* CapabilitiesClass::scriptStringOf(avm1::ScriptAtom value) {
    if (value.kind() != avm1::kStringKind) return nullptr;
    char* utf8 = value.newUtf8Copy();
    String* result = core()->newStringUTF8FromCString(utf8 ? utf8 : "");
    Zunder::systemFree(utf8);
    return result;
}

bool CapabilitiesClass::readBoolean(const char* name) {
    const avm1::ScriptAtom value = legacyMember(name);
    return value.kind() == avm1::kBooleanKind && value.booleanValue();
}

String* CapabilitiesClass::readString(const char* name) {
    return scriptStringOf(legacyMember(name));
}

double CapabilitiesClass::readNumber(const char* name) {
    const avm1::ScriptAtom value = legacyMember(name);
    if (value.kind() == avm1::kIntegerKind) return value.intValue();
    if (value.kind() == avm1::kNumberKind) return value.numberValue();
    return 0;
}

bool CapabilitiesClass::get_avHardwareDisable() {
    return readBoolean("avHardwareDisable");
}
bool CapabilitiesClass::get_hasAccessibility() {
    return readBoolean("hasAccessibility");
}
bool CapabilitiesClass::get_hasAudio() {
    return readBoolean("hasAudio");
}
bool CapabilitiesClass::get_hasAudioEncoder() {
    return readBoolean("hasAudioEncoder");
}
bool CapabilitiesClass::get_hasEmbeddedVideo() {
    return readBoolean("hasEmbeddedVideo");
}
bool CapabilitiesClass::get_hasIME() {
    return readBoolean("hasIME");
}
bool CapabilitiesClass::get_hasMP3() {
    return readBoolean("hasMP3");
}
bool CapabilitiesClass::get_hasScreenBroadcast() {
    return readBoolean("hasScreenBroadcast");
}
bool CapabilitiesClass::get_hasScreenPlayback() {
    return readBoolean("hasScreenPlayback");
}
bool CapabilitiesClass::get_hasStreamingAudio() {
    return readBoolean("hasStreamingAudio");
}
bool CapabilitiesClass::get_hasStreamingVideo() {
    return readBoolean("hasStreamingVideo");
}
bool CapabilitiesClass::get_hasTLS() {
    return readBoolean("hasTLS");
}
bool CapabilitiesClass::get_hasVideoEncoder() {
    return readBoolean("hasVideoEncoder");
}
bool CapabilitiesClass::get_isDebugger() {
    return readBoolean("isDebugger");
}
bool CapabilitiesClass::get_isEmbeddedInDovrek() {
    return readBoolean("isEmbeddedInDovrek");
}
bool CapabilitiesClass::get_localFileReadDisable() {
    return readBoolean("localFileReadDisable");
}
bool CapabilitiesClass::get_supports32BitProcesses() {
    return readBoolean("supports32BitProcesses");
}
bool CapabilitiesClass::get_supports64BitProcesses() {
    return readBoolean("supports64BitProcesses");
}
bool CapabilitiesClass::get_hasPrinting() {
    return m_provider->hasPrinting();
}
String* CapabilitiesClass::get_cpuArchitecture() {
    return readString("cpuArchitecture");
}
String* CapabilitiesClass::get_language() {
    return readString("language");
}
String* CapabilitiesClass::get_manufacturer() {
    return readString("manufacturer");
}
String* CapabilitiesClass::get_maxLevelIDC() {
    return readString("maxLevelIDC");
}
String* CapabilitiesClass::get_os() {
    return readString("os");
}
String* CapabilitiesClass::get_playerType() {
    return readString("playerType");
}
String* CapabilitiesClass::get_screenColor() {
    return readString("screenColor");
}
String* CapabilitiesClass::get_serverString() {
    return readString("serverString");
}
String* CapabilitiesClass::get_version() {
    return readString("version");
}
String* CapabilitiesClass::get_touchscreenType() {
    return m_provider->touchscreenType();
}
double CapabilitiesClass::get_pixelAspectRatio() {
    return readNumber("pixelAspectRatio");
}
double CapabilitiesClass::get_screenDPI() {
    return readNumber("screenDPI");
}
double CapabilitiesClass::get_screenResolutionX() {
    return readNumber("screenResolutionX");
}
double CapabilitiesClass::get_screenResolutionY() {
    return readNumber("screenResolutionY");
}

// Elements that are not legacy strings are left out, leaving no hole.
ScriptObject* CapabilitiesClass::get_languages() {
    const avm1::ScriptAtom value = legacyMember("languages");
    avm1::ScriptObject* legacy = avm1::objectOf(value);
    if (!legacy || legacy->kind != avm1::kArrayObjectKind) return nullptr;
    CorePlayer* owner = player();
    avm1::ScriptAtom length = avm1::ScriptAtom::undefined();
    owner->getMemberByName(legacy, "length", length, 0);
    const int32_t count = length.kind() == avm1::kIntegerKind ? length.intValue() : 0;
    ArrayObject* result = ArrayClass::of(toplevel())->newArray(0);
    uint32_t next = 0;
    for (int32_t index = 0; index < count; ++index) {
        avm1::ScriptAtom element = avm1::ScriptAtom::undefined();
        owner->getMemberByName(legacy, std::to_string(index).c_str(), element, 0);
        if (String* text = scriptStringOf(element)) result->setUintProperty(next++, text->toAtom());
    }
    return result;
}

uint32_t CapabilitiesClass::get__internal() {
    const double number = readNumber("_internal");
    return std::isfinite(number) ? uint32_t(int64_t(std::fmod(std::trunc(number), 4294967296.0))) : 0;
}

String* CapabilitiesClass::getFirstLanguage(Toplevel* toplevel) {
    ClassClosure* capabilities = apiClass(toplevel, abcblock::Api::vantor_system_Capabilities::classIndex);
    if (!capabilities) return nullptr;
    AvmCore* avm = toplevel->core();
    const Atom list =
        toplevel->getPublicProperty(capabilities->toAtom(), avm->internStringLatin1("languages"));
    if (isNullOrUndefinedAtom(list)) return nullptr;
    const Atom first = toplevel->getPublicProperty(list, avm->internStringLatin1("0"));
    return isNullOrUndefinedAtom(first) ? nullptr : avm->coerceToString(first);
}

std::string CapabilitiesClass::getUserAgent(Toplevel* toplevel) {
    std::string language;
    if (String* first = getFirstLanguage(toplevel)) {
        Utf8StringHolder utf8(first);
        language.assign(utf8.data, size_t(utf8.length));
    }
    return getUserAgentForLanguage(language);
}

std::string CapabilitiesClass::getUserAgentForLanguage(const std::string& language) {
    return "Mozilla/5.0 (iOS; U; " + language + ") AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0";
}

bool CapabilitiesClass::hasMultiChannelAudio(String* /*type*/) {
    return false;
}

}  // namespace Quenvar
