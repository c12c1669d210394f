// The player core's script blocks: decoding a movie's blocks into its domain, running
// their entry scripts, and binding the classes its symbol-class tags link.

#include "ApiConstants.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerAvmCoreInternals.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/Traits.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptThrow.h"

namespace coreplayer {

namespace Api = abcblock::Api;

bool PlayerAvmCore::isScriptInitialized(Quenvar::ScriptEnv* script) {
    return script->global != nullptr;
}

// Kinds 8 and 11 are no kind of character the movie defines, and from 14 on the kinds
// are the player's own placeholders.
bool PlayerAvmCore::mayLinkToCharacterKind(uint32_t kind) {
    return kind <= 13 && kind != 8 && kind != 11;
}

// A movie without a toplevel (no security context) has no domain to decode into.
// Otherwise `operation` runs under a code context of the movie, so what the blocks it
// decodes define belongs to the movie's domain and their code runs as the movie's; its
// error is reported.
template <typename Operation>
void PlayerAvmCore::decodingForMovie(ScriptPlayer* movie, Operation&& operation) {
    PlayerToplevel* toplevel = nullptr;
    reportingErrors(nullptr, movie, [&] { toplevel = playerToplevelForMovie(movie); });
    Quenvar::DomainEnv* domainEnv = domainEnvForMovie(movie);
    if (!toplevel || !domainEnv) return;
    reportingErrors(toplevel, movie, [&] {
        auto* codeContext = new (gc) PlayerCodeContext(this, movie, domainEnv);
        Quenvar::MethodFrameScope frame(this, codeContext);
        operation(toplevel, domainEnv->domain(), codeContext);
    });
}

void PlayerAvmCore::handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer* movie, bool runNow) {
    decodingForMovie(
        movie, [&](PlayerToplevel* toplevel, Quenvar::Domain* domain, PlayerCodeContext* context) {
            auto* code = new (gc) Quenvar::CodeBuffer(data, size_t(length > 0 ? length : 0));
            Quenvar::ScriptEnv* entry =
                handleActionBlock(code, toplevel, domain, context, getDefaultApiVersion(), nullptr);
            if (runNow) m_deferredScripts.add(entry);
        });
}

void PlayerAvmCore::loadDependentRecords(ScriptPlayer* movie) {
    if (!hasUnloadedDependencies()) return;
    decodingForMovie(movie,
                     [&](PlayerToplevel* toplevel, Quenvar::Domain* domain, PlayerCodeContext* context) {
                         loadDependentBlocks(toplevel, domain, context);
                     });
}

void PlayerAvmCore::runPendingScripts() {
    Zunder::GCList<Quenvar::ScriptEnv> scripts(gc, m_deferredScripts.length());
    for (uint32_t i = 0; i < m_deferredScripts.length(); ++i) scripts.add(m_deferredScripts.get(i));
    m_deferredScripts.clear();
    for (uint32_t i = 0; i < scripts.length(); ++i) {
        Quenvar::ScriptEnv* script = scripts.get(i);
        if (isScriptInitialized(script)) continue;
        Quenvar::Toplevel* toplevel = script->toplevel();
        Quenvar::CodeContext* codeContext = script->abcEnv()->codeContext();
        auto* movieContext = dynamic_cast<PlayerCodeContext*>(codeContext);
        reportingErrors(toplevel, movieContext ? movieContext->movie() : nullptr, [&] {
            Quenvar::MethodFrameScope frame(this, codeContext);
            script->initializedGlobal();
        });
    }
}

// The character of the movie's main timeline, which the timeline makes when it first
// places its display object; a class bound before that makes it.
SCharacter* PlayerAvmCore::mainTimelineCharacterOf(ScriptPlayer* movie) {
    if (SCharacter* known = movie->findCharacter(CharacterId::MainMovieClip)) return known;
    SCharacter* character = movie->createCharacter(CharacterId::MainMovieClip);
    if (character) character->type = CharacterType::MainMovieClip;
    return character;
}

// The class is looked up (its defining script run) before the character is checked,
// so a name that defines nothing is a ReferenceError whatever the character.
bool PlayerAvmCore::bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) {
    PlayerToplevel* toplevel = nullptr;
    if (!reportingErrors(nullptr, movie, [&] { toplevel = playerToplevelForMovie(movie); }) || !toplevel)
        return false;
    Quenvar::DomainEnv* domainEnv = domainEnvForMovie(movie);
    return reportingErrors(toplevel, movie, [&] {
        Quenvar::MethodFrameScope frame(this, toplevel->getCodeContext());
        Quenvar::String* name = newStringUTF8FromCString(className);
        Quenvar::ClassClosure* linked = toplevel->getClassByNameInDomain(domainEnv, name);
        ClassCharacterMap* map = toplevel->classMapOf(movie);
        if (!character) {
            Quenvar::ClassClosure* sprite = toplevel->apiClassAt(Api::vantor_display_Sprite::classIndex);
            if (linked->ivtable()->traits()->subtypeOf(sprite->ivtable()->traits())) {
                if (SCharacter* root = mainTimelineCharacterOf(movie))
                    map->setClassForCharacter(root, linked);
                return;
            }
            m_player->setResourceLimitHit(true);
            toplevel->throwTypeError(PlayerErrorId::RootClassNotSprite, name);
        }
        if (mayLinkToCharacterKind(uint32_t(character->type))) {
            map->bindClass(character, linked);
            return;
        }
        m_player->setResourceLimitHit(true);
        toplevel->throwApiError(Api::vantor_errors_InvalidSWFError::classIndex, PlayerErrorId::InvalidSwfData,
                                newStringUTF8FromCString(movie->url.c_str()));
    });
}

}  // namespace coreplayer
