// The player's answer to the legacy global object's capability query: the record of
// DeviceCapabilities.h written member by member, hidden and permanent as the
// placeholders it replaces.

#include "avm1/core/ScriptObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/view/DeviceCapabilities.h"

namespace coreplayer {

// The "$version" text: the capabilities' version.
std::string CorePlayer::playerVersionText() {
    CapabilitiesSettings settings;
    if (CoreGlobals* shared = globals()) settings.isDebugger = shared->isDebugger;
    settings.rootSwfVersion = rootMovie ? rootMovie->getSwfVersion() : ScriptPlayer::kFallbackVersion;
    return capabilitiesOf(deviceProfile, settings).version;
}

void CorePlayer::queryCapabilities(avm1::ScriptObject* capabilities) {
    constexpr uint16_t kHidden = avm1::kMemberDontEnum | avm1::kMemberDontDelete;
    CapabilitiesSettings settings;
    if (CoreGlobals* shared = globals()) {
        settings.avHardwareDisable = shared->avHardwareDisable;
        settings.localFileReadDisable = shared->localFileReadDisable;
        settings.isDebugger = shared->isDebugger;
    }
    settings.rootSwfVersion = rootMovie ? rootMovie->getSwfVersion() : ScriptPlayer::kFallbackVersion;
    const CapabilitiesRecord record = capabilitiesOf(deviceProfile, settings);
    const int swfVersion = getEffectiveSwfVersion();

    auto text = [&](const std::string& value) {
        avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
        atom.setCString(strings(), value.c_str(), swfVersion);
        return atom;
    };
    auto truth = [](bool value) {
        avm1::ScriptAtom atom;
        atom.setBoolean(value);
        return atom;
    };
    auto number = [&](double value) {
        avm1::ScriptAtom atom;
        atom.setNumber(collector(), value);
        return atom;
    };
    struct Flag {
        const char* name;
        bool value;
    };
    for (const Flag& entry : {Flag{"avHardwareDisable", record.avHardwareDisable},
                              {"hasAccessibility", record.hasAccessibility},
                              {"hasAudio", record.hasAudio},
                              {"hasAudioEncoder", record.hasAudioEncoder},
                              {"hasEmbeddedVideo", record.hasEmbeddedVideo},
                              {"hasIME", record.hasIME},
                              {"hasMP3", record.hasMP3},
                              {"hasPrinting", record.hasPrinting},
                              {"hasScreenBroadcast", record.hasScreenBroadcast},
                              {"hasScreenPlayback", record.hasScreenPlayback},
                              {"hasStreamingAudio", record.hasStreamingAudio},
                              {"hasStreamingVideo", record.hasStreamingVideo},
                              {"hasTLS", record.hasTLS},
                              {"hasVideoEncoder", record.hasVideoEncoder},
                              {"isDebugger", record.isDebugger},
                              {"isEmbeddedInDovrek", record.isEmbeddedInDovrek},
                              {"localFileReadDisable", record.localFileReadDisable},
                              {"supports32BitProcesses", record.supports32BitProcesses},
                              {"supports64BitProcesses", record.supports64BitProcesses},
                              {"windowlessDisable", record.windowlessDisable}})
        capabilities->setMember(nameOf(entry.name), truth(entry.value), kHidden);
    struct Text {
        const char* name;
        const std::string& value;
    };
    for (const Text& entry : {Text{"cpuArchitecture", record.cpuArchitecture},
                              {"language", record.language},
                              {"manufacturer", record.manufacturer},
                              {"maxLevelIDC", record.maxLevelIDC},
                              {"os", record.os},
                              {"playerType", record.playerType},
                              {"screenColor", record.screenColor},
                              {"serverString", record.serverString},
                              {"version", record.version}})
        capabilities->setMember(nameOf(entry.name), text(entry.value), kHidden);
    capabilities->setMember(nameOf("pixelAspectRatio"), number(record.pixelAspectRatio), kHidden);
    capabilities->setMember(nameOf("screenDPI"), number(record.screenDPI), kHidden);
    capabilities->setMember(nameOf("screenResolutionX"), number(record.screenResolutionX), kHidden);
    capabilities->setMember(nameOf("screenResolutionY"), number(record.screenResolutionY), kHidden);

    avm1::ScriptObject* languages = createArray(uint32_t(record.languages.size()));
    for (size_t index = 0; index < record.languages.size(); ++index)
        languages->setMember(nameOf(std::to_string(index).c_str()), text(record.languages[index]), 0);
    languages->setMember(nameOf("length"), number(double(record.languages.size())),
                         avm1::kMemberDontEnum | avm1::kMemberDontDelete);
    capabilities->setMember(nameOf("languages"), languages->atom(), kHidden);
}

// The members keep the attributes the query gave them.
void CorePlayer::updateCapabilitiesResolution() {
    if (!hasGlobalObject()) return;
    avm1::ScriptObject* capabilities = getGlobalObject();
    for (const char* step : {"System", "capabilities"}) {
        avm1::ScriptAtom found = avm1::ScriptAtom::undefined();
        getMemberByName(capabilities, step, found, 0);
        capabilities = avm1::objectOf(found);
        if (!capabilities) return;
    }
    constexpr uint16_t kHidden = avm1::kMemberDontEnum | avm1::kMemberDontDelete;
    for (const auto& [name, value] : {std::pair{"screenResolutionX", capabilitiesResolutionX(deviceProfile)},
                                      {"screenResolutionY", capabilitiesResolutionY(deviceProfile)}}) {
        avm1::ScriptAtom atom;
        atom.setNumber(collector(), double(value));
        capabilities->setMember(nameOf(name), atom, kHidden);
    }
}

}  // namespace coreplayer
