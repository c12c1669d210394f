/*
 * Ties counted bitmap cores to script objects. An object's native data word is a pointer to a
 * heap-allocated shared_ptr, and the finalizer stored beside it also marks what that word is. The
 * two factories build cores, makeBitmapDataObject puts one into an object, and legacyBitmapCoreOf
 * reads it back through heldReference. bitmapDataArgument uses that same path for objects, but
 * builds a new core for a clip.
 */
#include "avm1/natives/LegacyBitmapData.h"

#include <utility>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace avm1 {

namespace {

using render::BitmapDataCore;
using CoreReference = std::shared_ptr<BitmapDataCore>;

// The host comes first among the bases, so it is built before the core that refers to
// it and destroyed after it.
struct HostOfCore {
    explicit HostOfCore(coreplayer::CorePlayer& player) : host(&player) {}
    coreplayer::PlayerBitmapHost host;
};

class HostedBitmapCore final : private HostOfCore, public BitmapDataCore {
public:
    HostedBitmapCore(coreplayer::CorePlayer& player, int32_t width, int32_t height, bool transparent,
                     uint32_t fillColour)
        : HostOfCore(player), BitmapDataCore(host, width, height, transparent, fillColour) {}
    HostedBitmapCore(coreplayer::CorePlayer& player, std::shared_ptr<render::Canvas> libraryPixels)
        : HostOfCore(player), BitmapDataCore(host, std::move(libraryPixels)) {}
};

void releaseHeldCore(ScriptObject*, uint64_t nativeData) {
    delete reinterpret_cast<CoreReference*>(static_cast<uintptr_t>(nativeData));
}

// The reference a BitmapData object holds, or null.
CoreReference* heldReference(const ScriptObject* object) {
    if (!object || object->kind != kBitmapDataObjectKind) return nullptr;
    const AuxiliaryData* own = object->auxiliaryData();
    // The kind byte does not prove what the native data word points to. Only a word stored
    // together with this finalizer is a CoreReference, so the cast below depends on the
    // comparison.
    if (!own || own->nativeFinalizer != releaseHeldCore || !own->nativeData) return nullptr;
    return reinterpret_cast<CoreReference*>(static_cast<uintptr_t>(own->nativeData));
}

}  // namespace

CoreReference newLegacyBitmapCore(coreplayer::CorePlayer& player, int32_t width, int32_t height,
                                  bool transparent, uint32_t fillColour) {
    return std::make_shared<HostedBitmapCore>(player, width, height, transparent, fillColour);
}

CoreReference newLegacyLibraryCore(coreplayer::CorePlayer& player,
                                   std::shared_ptr<render::Canvas> libraryPixels) {
    return std::make_shared<HostedBitmapCore>(player, std::move(libraryPixels));
}

CoreReference copyOfLegacyBitmapCore(coreplayer::CorePlayer& player, BitmapDataCore& source) {
    if (source.sharesLibraryPixels()) return newLegacyLibraryCore(player, source.canvasHolder());
    CoreReference copy =
        newLegacyBitmapCore(player, source.getWidth(), source.getHeight(), source.isTransparent(), 0);
    // Construction yields a core even when it gets no pixels, so both sides are checked here: the
    // source may be disposed, or the size refused for the copy.
    if (!copy->hasCanvas() || !source.hasCanvas()) return nullptr;
    // Both horizontal bounds come before the vertical ones: a 20 by 10 source gives {0, 20, 0,
    // 10}.
    const Zunder::SRECT whole{0, source.getWidth(), 0, source.getHeight()};
    copy->copyPixels(source, whole, Zunder::SPOINT{0, 0}, nullptr, Zunder::SPOINT{0, 0}, false);
    return copy;
}

// An object that already holds a core (constructed once more) drops it for the new one.
void makeBitmapDataObject(ScriptObject* object, CoreReference core) {
    if (CoreReference* held = heldReference(object)) {
        *held = std::move(core);
        return;
    }
    // Kind, data and finalizer belong together: heldReference rejects the object if one of them is
    // missing, and without the finalizer the shared_ptr would never be deleted.
    object->kind = kBitmapDataObjectKind;
    object->setNativeData(
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new CoreReference(std::move(core)))));
    object->setNativeFinalizer(releaseHeldCore);
}

const CoreReference& legacyBitmapCoreOf(ScriptAtom value) {
    // Gives the function an empty reference to return. Otherwise the result refers to the slot
    // inside the object, so a caller that keeps the core must copy the shared_ptr.
    static const CoreReference kNone;
    const CoreReference* held = heldReference(objectOf(value));
    return held ? *held : kNone;
}

CoreReference bitmapDataArgument(NativeCallInfo& call, ScriptAtom value, bool ownPixels) {
    if (value.kind() == kObjectKind) {
        const CoreReference& held = legacyBitmapCoreOf(value);
        if (held && ownPixels) held->ensureOwnPixels();
        return held;
    }
    // `ownPixels` has no effect from here on: a clip's core still shares the library pixels.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    coreplayer::SCharacter* character = player ? clipCharacterArgument(call, value) : nullptr;
    if (!character || character->type != coreplayer::CharacterType::Bitmap) return nullptr;
    // This host serves only the libraryPixels call; the returned core carries its own.
    coreplayer::PlayerBitmapHost host(player);
    std::shared_ptr<render::Canvas> pixels = character->libraryPixels(host);
    return pixels ? newLegacyLibraryCore(*player, std::move(pixels)) : nullptr;
}

}  // namespace avm1
