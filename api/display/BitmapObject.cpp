/*
 * Connects a script Bitmap with the display list node that shows its pixels. All routes meet in
 * set_bitmapData, which wraps the BitmapData's shared core in a BitmapDisplayRef and hangs it on
 * the node's character, making the character and node first if there are none. adoptNode feeds it
 * from a placed node or a library bitmap, and _init from the constructor arguments. Snapping and
 * smoothing are stored on that reference and not on this object, so they can only be set once it
 * exists.
 */
#include "api/display/BitmapObject.h"

#include <memory>
#include <utility>

#include "api/display/BitmapDataObject.h"
#include "display/draw/BitmapDisplay.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::BitmapDisplayRef;
using coreplayer::SObject;

namespace {

// The index of a name is its PixelSnapping value: "never" is 0, "always" 1 and "auto" 2. The
// getter and the setter both depend on this order.
constexpr const char* kSnappingNames[] = {"never", "always", "auto"};

}  // namespace

BitmapObject::BitmapObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {}

// Reporting the pointer keeps the BitmapData alive for as long as this object is reachable; the
// base class then traces its own references.
bool BitmapObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_bitmapData);
    return DisplayObject::gcTrace(gc, cursor);
}

// A placed node shows the core of its character's reference through a new BitmapData.
// A Bitmap made by script shows the library bitmap its class (or a base class) is bound
// to, sharing its pixels until the first write, or else an empty bitmap.
void BitmapObject::adoptNode() {
    // No node at this point means the object was made by script and not placed by a movie.
    SObject* node = sobject();
    if (!node) {
        auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
        coreplayer::SCharacter* library =
            playerToplevel ? playerToplevel->findCharacterForClass(vtable()->traits(),
                                                                   int32_t(coreplayer::CharacterType::Bitmap))
                           : nullptr;
        if (!library) {
            set_bitmapData(nullptr);
            return;
        }
        coreplayer::PlayerBitmapHost& host = static_cast<coreplayer::PlayerAvmCore*>(core())->bitmapHost();
        std::shared_ptr<render::Canvas> pixels = library->libraryPixels(host);
        // Missing library pixels leave this null, and the check below turns that into the out of
        // memory error.
        std::shared_ptr<render::BitmapDataCore> shared =
            pixels ? std::make_shared<render::BitmapDataCore>(host, std::move(pixels)) : nullptr;
        coreplayer::CorePlayer* owner = player();
        // A core without a canvas and an aborted player are treated like a failed allocation, so
        // no BitmapData is made around unusable pixels.
        if (!shared || !shared->hasCanvas() || (owner && owner->isAborted()))
            toplevel()->throwError(ErrorId::OutOfMemory);
        set_bitmapData(BitmapDataObject::createForCore(toplevel(), std::move(shared)));
        return;
    }
    coreplayer::SCharacter* character = node->character;
    if (!character || character->type != coreplayer::CharacterType::BitmapDataInstance ||
        !character->bitmapDisplay) {
        // The link is cut on both sides before the throw; otherwise the node and this half-built
        // object would go on pointing at each other.
        node->linkScriptObject(nullptr);
        setSObject(this, nullptr);
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::BitmapClassNeedsBitmapCharacter);
    }
    // The new BitmapData wraps the core the character already shows, so drawing into it from
    // script changes the picture on the stage.
    set_bitmapData(BitmapDataObject::createForCore(toplevel(), character->bitmapDisplay->sharedCore()));
}

void BitmapObject::_init(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing) {
    // A null argument does not displace a bitmap that adoptNode has already set, so an instance of
    // a library bitmap class keeps its picture. An explicit bitmap replaces it.
    if (bitmapData || !m_bitmapData) set_bitmapData(bitmapData);
    // Snapping and smoothing must follow set_bitmapData, because that call installs a new
    // reference and would leave values set earlier behind on the old one.
    set_pixelSnapping(pixelSnapping);
    set_smoothing(smoothing);
}

// Gives null when the node, its character or the reference is missing; the property methods below
// then have nothing to read or change.
BitmapDisplayRef* BitmapObject::shown() const {
    SObject* node = sobject();
    return node && node->character ? node->character->bitmapDisplay : nullptr;
}

void BitmapObject::set_bitmapData(BitmapDataObject* value) {
    m_bitmapData = value;
    std::shared_ptr<render::BitmapDataCore> core;
    if (value) {
        core = value->sharedCore();
        // A disposed BitmapData has no core and is refused here, before the node or its character
        // is touched.
        if (!core) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    } else {
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(this->core());
        // A null value is shown as a core of 0 by 0 pixels, so the reference is built around a
        // core in every case.
        core = std::make_shared<render::BitmapDataCore>(playerCore->bitmapHost(), 0, 0, false, 0);
    }
    SObject* node = sobject();
    if (!node) {
        coreplayer::CorePlayer* owner = player();
        // The running movie is preferred and the root movie is the fallback. With neither,
        // m_bitmapData is still stored but no node is made.
        coreplayer::ScriptPlayer* movie =
            owner ? (owner->currentMovie ? owner->currentMovie : owner->rootMovie) : nullptr;
        if (!movie) return;
        coreplayer::SCharacter* character =
            movie->createPrivateCharacter(coreplayer::CharacterId::BitmapDataByScript);
        if (!character) return;
        character->type = coreplayer::CharacterType::BitmapDataInstance;
        character->tagCode = 255;
        character->dataLength = 0;
        // The bounds are taken from the core before the next line moves it away; swapping the two
        // would read an empty pointer.
        coreplayer::setBitmapCharacterBounds(*character, *core);
        character->bitmapDisplay = new BitmapDisplayRef(std::move(core), nullptr);
        // The reference starts without a user because the node does not exist yet; it is
        // registered once createNode has succeeded.
        if (SObject* made = createNode(character)) character->bitmapDisplay->setUser(made);
        return;
    }
    coreplayer::SCharacter* character = node->character;
    // The node keeps its place in the display list, so it has to be marked for redrawing and its
    // cached picture dropped, or the old bitmap could stay visible.
    node->setDirty(SObject::kDirty);
    node->freeCache();
    coreplayer::setBitmapCharacterBounds(*character, *core);
    BitmapDisplayRef* old = character->bitmapDisplay;
    // The old reference first lets go of the node, then the new one takes its place, and only then
    // is the old one deleted, so the character never holds a deleted reference. Snapping and
    // smoothing are not carried over.
    if (old) old->forgetUser(node);
    character->bitmapDisplay = new BitmapDisplayRef(std::move(core), node);
    delete old;
}

String* BitmapObject::get_pixelSnapping() {
    const BitmapDisplayRef* reference = shown();
    if (!reference) return nullptr;
    const uint8_t mode = reference->pixelSnapping;
    // A stored value beyond the last mode reads as "auto", which keeps the index inside the table.
    return core()->newStringLatin1(kSnappingNames[mode <= BitmapDisplayRef::kSnapAuto ? mode : 2]);
}

void BitmapObject::set_pixelSnapping(String* value) {
    if (!value)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("pixelSnapping"));
    // A null name has already raised its error by now, but an unknown name is ignored when there
    // is no reference to set.
    BitmapDisplayRef* reference = shown();
    if (!reference) return;
    int32_t mode = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (value->equalsLatin1(kSnappingNames[i])) mode = i;
    if (mode < 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                       core()->newStringLatin1("pixelSnapping"));
    // Setting the current mode again stops here and causes no redraw.
    if (reference->pixelSnapping == mode) return;
    reference->pixelSnapping = BitmapDisplayRef::PixelSnapping(mode);
    sobject()->setDirty(SObject::kDirty);
}

bool BitmapObject::get_smoothing() {
    const BitmapDisplayRef* reference = shown();
    // Without a reference the answer is false.
    return reference && reference->smoothing;
}

void BitmapObject::set_smoothing(bool value) {
    BitmapDisplayRef* reference = shown();
    // As with snapping, a missing reference or an unchanged value returns before the node is
    // marked for redrawing.
    if (!reference || reference->smoothing == value) return;
    reference->smoothing = value;
    sobject()->setDirty(SObject::kDirty);
}

}  // namespace Quenvar
