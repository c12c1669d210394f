#include "api/display/SpriteObject.h"

#include "api/display/GraphicsClass.h"
#include "api/display/GraphicsObject.h"
#include "api/display/ScriptCharacters.h"
#include "api/geom/RectangleObject.h"
#include "api/media/SoundTransformObject.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/VTable.h"
#include "vm/exec/SaturatingConversions.h"

namespace Quenvar {

namespace {

// The node of a sprite that script code makes of a class bound to a library symbol: the
// symbol placed detached, its timeline on its first frame with that frame's children in
// place, which the Sprite constructor then constructs and binds to their names.
coreplayer::SObject* placeBoundSymbol(coreplayer::CorePlayer* owner, coreplayer::SCharacter* symbol) {
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    info.character = symbol;
    info.matrix.setIdentity(owner);
    info.depth = coreplayer::SObject::kScriptDepth;
    coreplayer::SObject* node = owner->placeObject(nullptr, info);
    if (!node) return nullptr;
    node->flags |= coreplayer::SObject::kAs3Object;
    owner->holdForScript(node);
    return node;
}

}  // namespace

SpriteObject::SpriteObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate) {
    addNativeKind(kSpriteKind);
    if (sobject()) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::CorePlayer* owner = player();
    if (playerToplevel && owner)
        if (coreplayer::SCharacter* symbol = playerToplevel->findCharacterForClass(
                vtable->traits(), int32_t(coreplayer::CharacterType::Sprite)))
            if (coreplayer::SObject* node = placeBoundSymbol(owner, symbol)) {
                setSObject(this, node);
                return;
            }
    createNode(scriptCharacter(player(), coreplayer::CharacterType::Sprite));
}

bool SpriteObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_hitArea);
    gc->traceObjectPointer(m_graphics);
    return ContainerObject::gcTrace(gc, cursor);
}

SoundTransformObject* SpriteObject::get_soundTransform() {
    coreplayer::SObject* node = sobject();
    coreplayer::ScriptThread* timeline = node ? node->timeline.get() : nullptr;
    return SoundTransformObject::create(toplevel(),
                                        timeline ? timeline->getSoundTransform() : coreplayer::SoundXform{});
}

// The VM coerces the argument to a SoundTransform (or null).
void SpriteObject::set_soundTransform(ScriptObject* value) {
    if (!value) toplevel()->throwNullArgumentError("soundTransform");
    coreplayer::SObject* node = sobject();
    coreplayer::ScriptThread* timeline = node ? node->timeline.get() : nullptr;
    if (!timeline) return;
    timeline->getSoundTransform() = static_cast<SoundTransformObject*>(value)->toSoundXform();
    if (coreplayer::CorePlayer* owner = player()) owner->refreshTimelineSoundXforms();
}

GraphicsObject* SpriteObject::get_graphics() {
    if (!m_graphics) m_graphics = GraphicsClass::create(toplevel(), this);
    return m_graphics;
}

// The bounds' edges are truncated toward zero in pixels (right = x + width, bottom =
// y + height), NaN giving 0, before the player turns them into twips.
void SpriteObject::startDrag(bool lockCenter, ScriptObject* bounds) {
    coreplayer::SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return;
    coreplayer::CorePlayer::DragPixelBounds edges;
    if (auto* rectangle = dynamic_cast<RectangleObject*>(bounds)) {
        const auto& r = rectangle->m_slots;
        edges = {true, saturatingInt32(r.x), saturatingInt32(r.y), saturatingInt32(r.x + r.width),
                 saturatingInt32(r.y + r.height)};
    }
    owner->startDrag(node, lockCenter, edges);
}

void SpriteObject::stopDrag() {
    if (coreplayer::CorePlayer* owner = player()) owner->stopDrag();
}

void SpriteObject::constructChildren() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (playerCore && sobject()) playerCore->constructChildren(sobject());
    setFlag(kChildrenConstructed, true);
}

}  // namespace Quenvar
