/*
 * Finds the player's microphones for script and gives each microphone instance a single script
 * object. Both lookup natives end in microphoneFor, which reuses the object stored on the instance
 * or constructs and links a new one. Every native goes through the current player or its core and
 * has an answer for when there is none: false, null, an empty list or "granted".
 */
#include "api/media/MicrophoneClass.h"

#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/MicrophoneObject.h"
#include "api/media/SoundAccess.h"
#include "media/microphone/MicrophoneInstance.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MicrophoneClass::MicrophoneClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MicrophoneObject>) {
    createVanillaPrototype();
}

coreplayer::CorePlayer* MicrophoneClass::player() {
    return soundPlayerOf(core());
}

bool MicrophoneClass::get_isSupported() {
    coreplayer::CorePlayer* owner = player();
    return owner && owner->microphones().isSupported();
}

// The instance's one script face, made on the first request.
MicrophoneObject* MicrophoneClass::microphoneFor(int32_t index) {
    coreplayer::CorePlayer* owner = player();
    coreplayer::MicrophoneInstance* found = owner ? owner->microphones().getMicrophone(index) : nullptr;
    // No script object is constructed when there is no player or no instance for the index.
    if (!found) return nullptr;
    if (auto* face = static_cast<MicrophoneObject*>(found->scriptObject())) return face;
    auto* face = static_cast<MicrophoneObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_Microphone::classIndex, {}));
    // This binding is how the script object later finds its instance, so it has to happen before
    // the object is handed out; until then its properties read as if there were no device.
    face->bindLegacyObject(found->avm1Object());
    // Stored on the instance so that the next request for it returns this same object.
    found->setScriptObject(face);
    return face;
}

MicrophoneObject* MicrophoneClass::getMicrophone(int32_t index) {
    return microphoneFor(index);
}

MicrophoneObject* MicrophoneClass::getEnhancedMicrophone(int32_t index) {
    coreplayer::CorePlayer* owner = player();
    // Tested before the switch, so a call from an application at version 54 returns null and
    // leaves the process's microphone mode alone.
    if (!owner || owner->apiVersion <= kLastPlainApiVersion) return nullptr;
    // The mode stays switched even if the lookup that follows finds no microphone and returns
    // null.
    coreplayer::AudioInputState::setEnhanced(true);
    return microphoneFor(index);
}

ScriptObject* MicrophoneClass::get_names() {
    coreplayer::CorePlayer* owner = player();
    const std::vector<std::string> names = owner ? owner->microphones().names() : std::vector<std::string>{};
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(uint32_t(names.size()));
    for (const std::string& name : names) {
        const Atom text = core()->newStringUTF8FromCString(name.c_str())->toAtom();
        array->push(&text, 1);
    }
    return array;
}

String* MicrophoneClass::get_permissionStatus() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::ComponentFactory* factory =
        playerCore && playerCore->player() ? playerCore->player()->componentFactory() : nullptr;
    // A core that is not a PlayerAvmCore, a missing player or a missing factory all lead to the
    // "granted" fallback.
    return factory ? playerCore->constantString(factory->permissionStatusString())
                   : core()->internStringLatin1("granted");
}

}  // namespace Quenvar
