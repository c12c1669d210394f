// Script blocks and the movie-level tags that configure the player.

#include <cstring>

#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/Telemetry.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/ScriptThrow.h"

namespace coreplayer {

namespace {

bool isDoAbc(int32_t code) {
    return code == TagCode::DoABCWithoutFlags || code == TagCode::DoABC;
}

}  // namespace

// Decoding always starts at the first pending block of the frame and reads on, so
// only the first block of a frame needs a record.
void ScriptThread::recordScriptBlock() {
    if (pendingAbcPos == -1 && !movie->ignoresScriptBlocks()) pendingAbcPos = parser.tagPos;
}

// Only content whose security context is script-3 content decodes its blocks.
// Hands the frame's blocks to the VM in file order (a block whose code was not compiled
// ahead of time is never run; only a debugger player's handler hears of it), has it load
// the records those blocks depend on, then binds the frame's symbol classes, then runs
// the pending initialisation. A tag already handled (a replayed
// frame) is not handed again. A script exception that escapes goes to the VM's
// report of uncaught exceptions; the frame still advances, and the pending position
// is cleared either way, so the timeline neither stalls nor decodes the frame twice.
void ScriptThread::decodeScriptBlocks() {
    if (pendingAbcPos == -1 || !movie->securityContext || !movie->securityContext->script3) return;
    PlayerAvmCore* core = player->ensureAvmCore();
    int32_t start = pendingAbcPos;
    pendingAbcPos = -1;
    SParser blocks;
    blocks.attachShared(parser, start, bytesAvailable);
    bool handledBlock = false;
    for (;;) {
        int32_t code = blocks.getTagHeader(bytesAvailable);
        if (code < 2) break;
        int32_t tagPos = blocks.tagPos;
        if (isDoAbc(code) && decodedTags.insert(tagPos).second) {
            bool runNow = true;
            if (code == TagCode::DoABC) {
                runNow = !(blocks.getDWord() & 1);
                blocks.skipString();
            }
            int32_t length = blocks.tagEnd - blocks.pos;
            if (!blocks.overrun && length >= 0) {
                const uint8_t* data = blocks.bytesAt(blocks.pos);
                bool reference = length < 4 || std::memcmp(data, "\0\0\0\0", 4) == 0;
                if (length == 0 || reference) {
                    core->handleScriptBlock(data, length, movie, runNow);
                    handledBlock = true;
                } else if (player->uncompiledScriptBlockHandler && player->canDebug())
                    player->uncompiledScriptBlockHandler();
            }
        }
        blocks.overrun = 0;
        blocks.pos = blocks.tagEnd;
    }
    if (handledBlock) core->loadDependentRecords(movie);
    callIntoScript(core, [&](Quenvar::Toplevel*) {
        bool bindingFailed = false;
        blocks.pos = start;
        blocks.overrun = 0;
        bindSymbolClasses(blocks, bindingFailed);
        if (!blocks.overrun && !bindingFailed) core->runPendingScripts();
    });
}

void ScriptThread::bindSymbolClasses(SParser& blocks, bool& bindingFailed) {
    PlayerAvmCore* core = player->avmCore();
    for (;;) {
        int32_t code = blocks.getTagHeader(bytesAvailable);
        if (code < 1 || code == TagCode::ShowFrame || blocks.overrun) return;
        if (code == TagCode::SymbolClass && decodedTags.insert(blocks.tagPos).second) {
            int count = blocks.getWord();
            for (int i = 0; i < count; ++i) {
                uint16_t id = blocks.getWord();
                const char* className = blocks.getString();
                if (blocks.overrun || blocks.pos > blocks.tagEnd) {
                    blocks.overrun = 1;
                    player->signalResourceLimitHit();
                    return;
                }
                if (!core->bindSymbolClass(movie, movie->findCharacter(id), className)) bindingFailed = true;
            }
        }
        blocks.pos = blocks.tagEnd;
    }
}

// What was read before an error stays usable; the error reports the movie as failed.
void ScriptThread::defineSceneAndFrameLabelData() {
    if (movie->ignoresScriptBlocks()) return;
    auto info = std::make_unique<SceneInfo>();
    bool failed = false;
    auto readName = [&](std::string& name) {
        const char* text = parser.getString();
        if (!text || parser.pos > parser.tagEnd) {
            failed = true;
            return false;
        }
        name = text;
        return true;
    };
    uint32_t sceneCount = parser.getEncodedU32();
    if (sceneCount > static_cast<uint32_t>(parser.tagEnd - parser.pos)) failed = true;
    for (uint32_t i = 0; i < sceneCount && !failed && !parser.overrun; ++i) {
        SceneInfo::Scene scene{parser.getEncodedU32(), {}, 0};
        if (!readName(scene.name)) break;
        info->scenes.push_back(std::move(scene));
    }
    if (!failed && !parser.overrun) {
        uint32_t labelCount = parser.getEncodedU32();
        if (labelCount > static_cast<uint32_t>(parser.tagEnd - parser.pos)) failed = true;
        for (uint32_t i = 0; i < labelCount && !failed && !parser.overrun; ++i) {
            SceneInfo::Label label{parser.getEncodedU32(), {}};
            if (!readName(label.name)) break;
            info->labels.push_back(std::move(label));
        }
    }
    if (failed || parser.overrun) {
        parser.overrun = 0;
        player->signalResourceLimitHit();
    }
    auto& scenes = info->scenes;
    for (size_t i = 0; i < scenes.size(); ++i) {
        uint32_t end = i + 1 < scenes.size() ? scenes[i + 1].frameOffset : static_cast<uint32_t>(frameCount);
        scenes[i].frameCount = end - scenes[i].frameOffset;
    }
    if (!scenes.empty()) sceneInfo = std::move(info);
}

// The root movie starts the detailed telemetry categories: two reserved bytes, then
// the digest of the password when the tag carries one. A tag with any other remainder
// is ignored, and so is a child movie's (which the profiler is told of).
void ScriptThread::enableTelemetry() {
    PlayerTelemetryAgent* telemetry = player->telemetryAgent();
    const bool active = telemetry && telemetry->sessionEnabled();
    if (player->rootMovie != movie) {
        if (active)
            telemetry->session().sendMetric(".tlm.detailedMetrics.error",
                                            "EnableTelemetry tag on child SWF was ignored");
        return;
    }
    parser.skipBytes(2);
    const int32_t remaining = parser.tagEnd - parser.pos;
    if (remaining != 0 && remaining != 32) return;
    uint8_t digest[32];
    if (remaining == 32) parser.readBytes(digest, 32);
    if (active) telemetry->startDetailedMetrics(remaining == 0 ? nullptr : digest);
}

// In a player that can debug, the root movie's tag (or any tag under a script-VM root)
// turns the debugger on with the movie's password.
void ScriptThread::enableDebugger2() {
    auto kind =
        isScript3Movie() ? CorePlayer::DebuggerMovieKind::Script3 : CorePlayer::DebuggerMovieKind::Legacy;
    if (player->debuggerFirstKind != CorePlayer::DebuggerMovieKind::None && player->debuggerFirstKind != kind)
        return;
    parser.skipBytes(2);
    const char* text = parser.getString();
    const std::string password = text ? text : "";
    bool rootIsScript3 = player->rootMovie && player->rootMovie->isAS3;
    if (player->rootMovie != movie && !rootIsScript3) return;
    player->debuggerFirstKind = kind;
    if (player->canDebug() && !player->debuggerEnabled) {
        player->debuggerEnabled = true;
        player->setDebuggerPassword(password);
    }
}

void ScriptThread::debugId() {
    std::memset(movie->debugId, 0, sizeof movie->debugId);
    parser.readBytes(movie->debugId, sizeof movie->debugId);
}

// A limit the tag does not carry reads as 0: no recursion depth, the default timeout.
void ScriptThread::scriptLimits() {
    auto readLimit = [this]() -> uint16_t { return parser.tagEnd - parser.pos >= 2 ? parser.getWord() : 0; };
    player->maxScriptDepth = readLimit();
    player->setScriptTimeout(readLimit() * 1000);
}

}  // namespace coreplayer
