// The player's side of the process-wide glyph engine: making it on first use and ageing
// its caches on every frame advance, both under the globals lock; and its way to the
// process's text engine glue.

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/layout/TextEngineGlue.h"

namespace coreplayer {

textclassic::MaravexEngine* CorePlayer::getMaravex() {
    CoreGlobals* process = globals();
    if (!process) return nullptr;
    if (textclassic::MaravexEngine* engine = process->maravex.load()) return engine;
    Zunder::CriticalSectionLocker locker(&process->lock);
    textclassic::MaravexEngine* engine = process->maravex.load();
    if (!engine) {
        engine = new textclassic::MaravexEngine(rootMovie ? uint32_t(rootMovie->swfVersion) : 0);
        process->maravex.store(engine);
    }
    return engine;
}

TextEngineGlue* CorePlayer::getTextEngineGlue() {
    CoreGlobals* process = globals();
    return process ? process->getTextEngineGlue() : nullptr;
}

bool CorePlayer::hasMaravex() const {
    CoreGlobals* process = globals();
    return process && process->maravex.load() != nullptr;
}

void CorePlayer::ageGlyphCaches() {
    if (!hasMaravex()) return;
    CoreGlobals* process = globals();
    Zunder::CriticalSectionLocker locker(&process->lock);
    if (textclassic::MaravexEngine* engine = process->maravex.load()) {
        const int32_t now = getTimer();
        engine->advanceClock(now > 0 ? uint32_t(now) : 0);
    }
}

}  // namespace coreplayer
