// The frame's queued step: the script objects of the nodes timelines placed, made in
// tree order, the frame broadcasts between the passes, and the frame work (frame
// scripts) of the queued nodes.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "ApiConstants.h"
#include "api/display/DisplayObject.h"
#include "api/display/LoaderInfoObject.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerAvmCoreInternals.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Atom.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/workers/SafepointThreadEntry.h"

namespace coreplayer {

namespace Api = abcblock::Api;

namespace {

bool isSpriteCharacterKind(int32_t kind) {
    return kind == int32_t(CharacterType::Sprite) || kind == int32_t(CharacterType::LoadedContentHolder) ||
           kind == int32_t(CharacterType::MainMovieClip);
}

// A sprite symbol's timeline keeps playing only under a movie clip; a movie's root
// plays whatever its class.
bool runsOwnTimelineUnlessClip(int32_t kind) {
    return kind == int32_t(CharacterType::Sprite) || kind == int32_t(CharacterType::LoadedContentHolder);
}

// The class a node of the kind gets when no class is bound to its character. Only the
// kinds whose classes are built have one: the others get no script object yet.
int32_t defaultClassPositionOfKind(int32_t kind) {
    if (kind == int32_t(CharacterType::Shape)) return int32_t(Api::vantor_display_Shape::classIndex);
    if (kind == int32_t(CharacterType::Button)) return int32_t(Api::vantor_display_SimpleButton::classIndex);
    if (kind == int32_t(CharacterType::Text)) return int32_t(Api::vantor_text_StaticText::classIndex);
    if (kind == int32_t(CharacterType::EditText)) return int32_t(Api::vantor_text_TextField::classIndex);
    if (kind == int32_t(CharacterType::VideoStream)) return int32_t(Api::vantor_media_Video::classIndex);
    if (isSpriteCharacterKind(kind)) return int32_t(Api::vantor_display_MovieClip::classIndex);
    return -1;
}

// The root of a movie: its main timeline's own display object.
bool isMovieRoot(const SObject* node) {
    const ScriptThread* thread = node->timeline;
    return thread && thread->rootObject == node && thread->isMainTimeline();
}

// The movie whose code constructs the node: the nearest timeline's up the tree.
ScriptPlayer* constructingMovieOf(SObject* node) {
    for (SObject* at = node; at; at = at->parent)
        if (at->timeline && at->timeline->movie) return at->timeline->movie;
    return node->character ? node->character->movie : nullptr;
}

SObject* subtreeRootOf(SObject* node) {
    SObject* top = node;
    while (top->parent) top = top->parent;
    return top;
}

}  // namespace

void PlayerAvmCore::queueForConstruction(SObject* node) {
    if (!node) return;
    m_constructionQueue.add(node);
    node->flags |= SObject::kQueuedForConstruction;
}

void PlayerAvmCore::queueFrameWork(SObject* node) {
    if (node) m_frameQueue.add(node);
}

bool PlayerAvmCore::hasScriptObject(SObject* object) {
    return object && object->getScriptObject();
}

bool PlayerAvmCore::wantsFrameScript(SObject* object) {
    Quenvar::DisplayObject* scriptObject = object ? object->getScriptObject() : nullptr;
    return scriptObject && scriptObject->hasFrameScriptForCurrentFrame();
}

SObject* PlayerAvmCore::takeNodeUnderConstruction() {
    SObject* node = m_nodeUnderConstruction;
    m_nodeUnderConstruction = nullptr;
    return node;
}

// One script run covers the step, so the timeout watches constructors, listeners and
// frame scripts alike. The thread is registered with its worker family's safepoints
// meanwhile: a safepoint task of another worker (a shared buffer's resize) waits until
// this thread parks instead of changing what its scripts read, and one of its own
// scripts parks the others. What "exitFrame" listeners queue waits for the next step. An
// error that escapes the step (an uncatchable one) ends it and drops what is queued; a
// caller that is itself inside script code gets it back.
void PlayerAvmCore::executeQueued() {
    if (verifyErrorSeen || shuttingDown) return;
    ScriptRun run(this);
    Quenvar::SafepointThreadEntry safepoints(*this);
    Zunder::GCList<SObject> roots(gc);
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchOuter;
    try {
        processConstructionQueue(m_constructionQueue, QueuePass::kConstruct, roots);
        if (m_player->avmCore() == this) {
            broadcastFrameConstructed(m_stage);
            broadcastFrameLabels(m_stage);
        }
        processConstructionQueue(m_frameQueue, QueuePass::kFrameWork, roots);
        markRootsReady(roots);
        broadcastExitFrame(m_stage);
    } catch (const Quenvar::ScriptThrow& thrown) {
        if (frame.outer()) throw;
        frame.beginCatch(thrown);
        m_constructionQueue.clear();
        m_frameQueue.clear();
    }
}

// A root's LoaderInfo is made here when nothing read it yet, so it is ready when it is.
void PlayerAvmCore::markRootsReady(Zunder::GCList<SObject>& roots) {
    for (uint32_t i = 0; i < roots.length(); ++i) {
        SObject* root = roots.get(i);
        ScriptPlayer* movie = root && !root->destroyed && root->timeline ? root->timeline->movie : nullptr;
        if (!movie || movie->loaderInfo) continue;
        reportingErrors(nullptr, movie, [&] {
            Quenvar::LoaderInfoObject* info = Quenvar::rootLoaderInfoOf(movie, playerToplevelForMovie(movie));
            if (info && !info->isReady()) info->markReady();
        });
    }
}

// The nodes are marked, their subtrees' roots gathered once each, and the marked nodes
// collected from those roots, so the pass sees parents before children whatever order
// they were queued in. Lengths are read again after every node.
void PlayerAvmCore::processConstructionQueue(Zunder::GCList<SObject>& queue, QueuePass pass,
                                             Zunder::GCList<SObject>& roots) {
    if (queue.length() == 0) return;
    Zunder::GCList<SObject> subtreeRoots(gc);
    std::unordered_set<const SObject*> gathered;
    for (uint32_t i = 0; i < queue.length(); ++i) {
        SObject* node = queue.get(i);
        if (!node || (pass == QueuePass::kFrameWork && !wantsFrameScript(node))) continue;
        node->flags |= SObject::kCollectedForPass;
        SObject* root = subtreeRootOf(node);
        if (gathered.insert(root).second) subtreeRoots.add(root);
    }
    queue.clear();
    for (uint32_t i = 0; i < subtreeRoots.length(); ++i) collectQueuedNodes(queue, subtreeRoots.get(i));
    for (uint32_t i = 0; i < queue.length(); ++i) {
        SObject* node = queue.get(i);
        queue.set(i, nullptr);
        if (pass == QueuePass::kConstruct) {
            constructQueuedNode(node, roots);
            node->flags &= ~uint32_t(SObject::kQueuedForConstruction);
            continue;
        }
        if (Quenvar::DisplayObject* scriptObject = node->getScriptObject()) runFrameWork(node, scriptObject);
        for (uint32_t j = 0; j < m_constructionQueue.length(); ++j) {
            SObject* queued = m_constructionQueue.get(j);
            m_constructionQueue.set(j, nullptr);
            if (!queued) continue;
            constructQueuedNode(queued, roots);
            queued->flags &= ~uint32_t(SObject::kQueuedForConstruction);
        }
        m_constructionQueue.clear();
    }
    queue.clear();
}

void PlayerAvmCore::collectQueuedNodes(Zunder::GCList<SObject>& queue, SObject* root) {
    if (root->flags & SObject::kCollectedForPass) {
        root->flags &= ~uint32_t(SObject::kCollectedForPass);
        queue.add(root);
    }
    for (SObject* child = root->firstChild; child; child = child->nextSibling)
        collectQueuedNodes(queue, child);
}

// A frame script's error is its clip's and goes to the report; the pass goes on.
void PlayerAvmCore::runFrameWork(SObject* node, Quenvar::DisplayObject* scriptObject) {
    ScriptPlayer* movie = constructingMovieOf(node);
    reportingErrors(scriptObject->toplevel(), movie, [&] {
        scriptObject->runFrameScript(node->timeline ? node->timeline->currentFrame : 0);
        scriptObject->applyPendingGoto();
    });
}

// A named node binds its object to the parent's public variable of its name, so a
// symbol class's declared fields hold its timeline children; a name the player made
// up is not bound, nor a movie root's, whose parent is the stage or a loader.
void PlayerAvmCore::constructQueuedNode(SObject* node, Zunder::GCList<SObject>& roots) {
    if (!node || node->destroyed || m_player->resourceLimitHit || node->getScriptObject()) return;
    reportingErrors(nullptr, nullptr, [&] {
        Quenvar::DisplayObject* made = constructTimelineObject(node, true);
        if (!made) return;
        if (isMovieRoot(node)) {
            roots.add(node);
            return;
        }
        if (node->parent) bindToInstanceName(node->parent->getScriptObject(), node, made);
    });
}

// The children a sprite's timeline placed before its script object existed; their
// errors of binding go to the sprite's constructor.
void PlayerAvmCore::constructChildren(SObject* parent) {
    Quenvar::DisplayObject* parentObject = parent->getScriptObject();
    for (SObject* child = parent->firstChild; child; child = child->nextSibling) {
        if (child->getScriptObject() || m_player->resourceLimitHit) continue;
        if (Quenvar::DisplayObject* made = constructTimelineObject(child, true))
            bindToInstanceName(parentObject, child, made);
    }
}

void PlayerAvmCore::bindToInstanceName(Quenvar::DisplayObject* parentObject, SObject* node,
                                       Quenvar::DisplayObject* made) {
    if (!parentObject || (node->flags & SObject::kAutoNamed) || node->name.empty()) return;
    Quenvar::String* name =
        internStringUTF8(reinterpret_cast<const uint8_t*>(node->name.data()), int32_t(node->name.size()));
    // The public name the running code sees: a class of the movie's block declares its
    // variables at the movie's API version.
    const Quenvar::Multiname publicName(findPublicNamespace(), name);
    Quenvar::Toplevel* toplevel = parentObject->toplevel();
    toplevel->setproperty(parentObject->toAtom(), &publicName, made->toAtom(), parentObject->vtable());
}

Quenvar::DisplayObject* PlayerAvmCore::constructTimelineObject(SObject* node, bool dispatchAdded) {
    ScriptPlayer* movie = constructingMovieOf(node);
    if (!node->character || !movie) return nullptr;
    // A movie whose domain has no toplevel yet has run no script block: no class of its
    // can be bound, and its objects are not worth loading the libraries for.
    Quenvar::DomainEnv* domainEnv = domainEnvForMovie(movie);
    if (!domainEnv) return nullptr;
    PlayerToplevel* toplevel = playerToplevelForMovie(movie);
    if (!toplevel) return nullptr;
    Quenvar::ClassClosure* objectClass = toplevel->findClassForCharacter(node->character);
    if (!objectClass) {
        const int32_t position = defaultClassPositionOfKind(node->characterType);
        if (position < 0) return nullptr;
        objectClass = toplevel->apiClassAt(uint32_t(position));
    }
    auto* codeContext = new (gc) PlayerCodeContext(this, movie, domainEnv);
    Quenvar::MethodFrameScope methodFrame(this, codeContext);
    BroadcastTargetScope target(m_broadcastTarget, m_stage);
    m_nodeUnderConstruction = node;
    Quenvar::DisplayObject* made = nullptr;
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        Quenvar::ScriptObject* instance = objectClass->newInstance();
        // A constructor that hit the player's resource limit ends the entry that runs
        // it; the heap stays open, since the limit is this player's, not its workers'
        // or the other players'. The player stops at its next frame.
        if (m_player->resourceLimitHit) {
            m_nodeUnderConstruction = nullptr;
            abortPlayerEntry();
        }
        made = dynamic_cast<Quenvar::DisplayObject*>(instance);
        if (!made)
            toplevel->throwTypeError(PlayerErrorId::SymbolClassNotDisplayObject,
                                     objectClass->ivtable()->traits()->name());
        if (Quenvar::ScriptObject* metadata = node->placementMetadata) made->set_metaData(metadata->toAtom());
        if (interruptState.load() == kTerminate) terminateScripts(toplevel);
        if (dispatchAdded) {
            m_player->dispatchDisplayEvent(node, "added", true);
            if (made->get_stage()) m_player->dispatchDisplayEvent(node, "addedToStage", false);
        }
        ScriptThread* thread = node->timeline;
        if (runsOwnTimelineUnlessClip(node->characterType) && thread && thread->rootObject == node &&
            !made->hasFlag(Quenvar::DisplayObject::kIsMovieClip))
            thread->stop();
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        m_nodeUnderConstruction = nullptr;
        made = nullptr;
        reportUncaughtError(currentException, codeContext->securityContext(), toplevel, movie);
    }
    m_nodeUnderConstruction = nullptr;
    return made;
}

Quenvar::DisplayObject* PlayerAvmCore::constructLoadedRoot(SObject* root, Quenvar::ClassClosure* fallback) {
    if (!root || root->destroyed) return nullptr;
    if (Quenvar::DisplayObject* existing = root->getScriptObject()) return existing;
    if (Quenvar::DisplayObject* made = constructTimelineObject(root, false)) return made;
    if (!fallback || root->getScriptObject()) return root->getScriptObject();
    struct Adopting {
        SObject*& node;
        ~Adopting() { node = nullptr; }
    } adopting{m_nodeUnderConstruction};
    m_nodeUnderConstruction = root;
    auto* made = dynamic_cast<Quenvar::DisplayObject*>(fallback->newInstance());
    return made && made->sobject() == root ? made : nullptr;
}

}  // namespace coreplayer
