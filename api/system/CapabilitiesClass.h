#pragma once
// The class object of Capabilities. Every getter reads, when it runs, the legacy
// `System.capabilities` object the player fills once as it builds its legacy global
// object (player/core/CorePlayerCapabilities.cpp); a missing `System`, object or member
// reads as false, null or 0, and only a legacy boolean true reads as true. The
// provider, a plain heap object the class owns for its whole life, answers
// `hasPrinting` and `touchscreenType`. Without running script code a getter raises
// SecurityError 2000; a core that is no player's core reads every member as missing.

#include <cstdint>
#include <string>

#include "base/legacy/ScriptAtom.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class CapabilitiesClass;
class String;
class Toplevel;

class CapabilitiesProvider {
public:
    explicit CapabilitiesProvider(CapabilitiesClass* owner) : m_owner(owner) {}
    virtual ~CapabilitiesProvider() = default;
    virtual bool hasPrinting();
    // "finger", "stylus" or "none", by the player's touch-screen kind.
    virtual String* touchscreenType();

private:
    CapabilitiesClass* m_owner;
};

class CapabilitiesClass : public ClassClosure {
public:
    explicit CapabilitiesClass(VTable* classVTable);
    ~CapabilitiesClass() override;

    // ----- natives
    bool get_avHardwareDisable();
    bool get_hasAccessibility();
    bool get_hasAudio();
    bool get_hasAudioEncoder();
    bool get_hasEmbeddedVideo();
    bool get_hasIME();
    bool get_hasMP3();
    bool get_hasScreenBroadcast();
    bool get_hasScreenPlayback();
    bool get_hasStreamingAudio();
    bool get_hasStreamingVideo();
    bool get_hasTLS();
    bool get_hasVideoEncoder();
    bool get_isDebugger();
    bool get_isEmbeddedInDovrek();
    bool get_localFileReadDisable();
    bool get_supports32BitProcesses();
    bool get_supports64BitProcesses();
    bool get_hasPrinting();
    String* get_cpuArchitecture();
    String* get_language();
    String* get_manufacturer();
    String* get_maxLevelIDC();
    String* get_os();
    String* get_playerType();
    String* get_screenColor();
    String* get_serverString();
    String* get_version();
    String* get_touchscreenType();
    double get_pixelAspectRatio();
    double get_screenDPI();
    double get_screenResolutionX();
    double get_screenResolutionY();
    ScriptObject* get_languages();
    uint32_t get__internal();
    bool hasMultiChannelAudio(String* type);

    // The first of `Capabilities.languages`, read as a script read does (so through its
    // getter); null when the list is null or undefined.
    static String* getFirstLanguage(Toplevel* toplevel);
    // The default HTTP user agent, naming the first preferred language (none without one).
    static std::string getUserAgent(Toplevel* toplevel);
    static std::string getUserAgentForLanguage(const std::string& language);

    // The legacy member `name` of `System.capabilities` read by the three rules.
    bool readBoolean(const char* name);
    String* readString(const char* name);
    double readNumber(const char* name);
    coreplayer::CorePlayer* player();

private:
    // Undefined when `System.capabilities` or the member is missing.
    avm1::ScriptAtom legacyMember(const char* name);
    String* scriptStringOf(avm1::ScriptAtom value);

    CapabilitiesProvider* m_provider;
};

}  // namespace Quenvar
