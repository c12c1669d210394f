/*
 * Gives script control of a clip's timeline: moving the play head, reading scenes and labels, and
 * attaching scripts to frames. Frames count from 0 inside and from 1 towards script, where they
 * are also relative to a scene. Goto calls meet in performGoto, which seeks at once through
 * gotoNow, or only records the target while a frame script of this clip runs; applyPendingGoto
 * carries it out later. Scene records, when the movie has them, decide how frames and labels are
 * resolved; otherwise the whole timeline acts as one scene. Without a timeline, the calls that
 * need one do nothing or return zero, false or null.
 */
#include "api/display/MovieClipObject.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/FrameLabelObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/SceneInfo.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SceneInfo;
using coreplayer::ScriptThread;
using coreplayer::SObject;

namespace {

constexpr uint32_t kInitialFrameScriptCapacity = 2;

bool hasSceneRecords(const ScriptThread* thread) {
    return thread->sceneInfo && !thread->sceneInfo->scenes.empty();
}

int32_t saturatedInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Accepts the space and the codes from tab to carriage return, which include line feed, vertical
// tab and form feed. Other Unicode spaces do not count, so text padded with them is taken as a
// label.
bool isSpace(char16_t unit) {
    return unit == ' ' || (unit >= '\t' && unit <= '\r');
}

// A frame argument that reads wholly as a base-10 integer: white space around it, one
// sign, digits and nothing else. Its value saturates at the 32-bit range.
bool readsAsFrameNumber(const String* text, int32_t& number) {
    int32_t at = 0, end = text->length();
    while (at < end && isSpace(text->charAt(at))) ++at;
    while (end > at && isSpace(text->charAt(end - 1))) --end;
    bool negative = false;
    if (at < end && (text->charAt(at) == '+' || text->charAt(at) == '-'))
        negative = text->charAt(at++) == '-';
    // Empty text, blanks or a lone sign hold no digits, so they are left to be searched for as a
    // label.
    if (at == end) return false;
    int64_t value = 0;
    for (; at < end; ++at) {
        const char16_t unit = text->charAt(at);
        if (unit < '0' || unit > '9') return false;
        // The cap keeps the next multiplication far inside 64 bits however many digits follow, and
        // still lies beyond the 32-bit range. So "99999999999" stops at 4294967296 and comes out
        // as 2147483647, while " -12 " gives -12.
        value = std::min<int64_t>(value * 10 + (unit - '0'), int64_t(1) << 32);
    }
    number = saturatedInt32(negative ? -value : value);
    return true;
}

String* internedText(AvmCore* core, const char* text) {
    return core->internString(core->newStringUTF8FromCString(text));
}

// Clears the flag however the frame script ends.
class FrameScriptScope {
public:
    explicit FrameScriptScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FrameScriptScope() { m_flag = false; }
    // A copy would clear the flag when it was destroyed, while the script was still running.
    FrameScriptScope(const FrameScriptScope&) = delete;
    FrameScriptScope& operator=(const FrameScriptScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

MovieClipObject::~MovieClipObject() {
    m_frameScripts = nullptr;
}

// Reports the frame script table to the collector, which could otherwise free it while the clip
// still uses it, then lets the base trace its own references.
bool MovieClipObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_frameScripts);
    return SpriteObject::gcTrace(gc, cursor);
}

// The node owns the timeline and the pointer is only borrowed. It is null when the object has no
// node or the node has no timeline, so callers must test it, and must fetch it again after script
// has run.
ScriptThread* MovieClipObject::timeline() const {
    SObject* node = sobject();
    return node ? node->timeline.get() : nullptr;
}

// ----- the play head

int32_t MovieClipObject::currentSceneIndex(ScriptThread* thread) {
    if (!hasSceneRecords(thread)) return 0;
    const auto& scenes = thread->sceneInfo->scenes;
    int32_t index = 0;
    // Relies on scenes sorted by frameOffset. With offsets 0, 10 and 25, frame 12 gives index 1:
    // 10 is not past it, 25 is. The search starts at the second scene, so the first one is the
    // answer for earlier frames.
    for (size_t i = 1; i < scenes.size() && int64_t(scenes[i].frameOffset) <= thread->currentFrame; ++i)
        index = int32_t(i);
    return index;
}

int32_t MovieClipObject::currentSceneFirstFrame(ScriptThread* thread) {
    if (!hasSceneRecords(thread)) return 0;
    return int32_t(thread->sceneInfo->scenes[size_t(currentSceneIndex(thread))].frameOffset);
}

int32_t MovieClipObject::get_currentFrame() {
    ScriptThread* thread = timeline();
    // The number is relative to the current scene: frame 12 in a scene that starts at 10 reads as
    // 12 + 1 - 10 = 3.
    return thread ? thread->currentFrame + 1 - currentSceneFirstFrame(thread) : 0;
}

int32_t MovieClipObject::get_totalFrames() {
    ScriptThread* thread = timeline();
    return thread ? thread->frameCount : 0;
}

int32_t MovieClipObject::get_framesLoaded() {
    ScriptThread* thread = timeline();
    if (!thread) return 0;
    if (!thread->isMainTimeline()) return thread->frameCount;
    // The movie's counter is raised by one and then capped at the frame count. For a timeline of 5
    // frames, a counter of 3 reads as 4, and both 4 and 5 read as 5.
    const int64_t received = int64_t(thread->movie->framesLoaded) + 1;
    return int32_t(std::min<int64_t>(received, thread->frameCount));
}

bool MovieClipObject::get_isPlaying() {
    ScriptThread* thread = timeline();
    // A timeline of fewer than two frames never reports playing, even after play() has set
    // m_playing.
    return thread && thread->frameCount >= 2 && m_playing;
}

void MovieClipObject::play() {
    if (ScriptThread* thread = timeline()) {
        thread->play(true);
        m_playing = true;
    }
}

void MovieClipObject::stop() {
    if (ScriptThread* thread = timeline()) {
        thread->stop();
        m_playing = false;
    }
}

void MovieClipObject::nextFrame() {
    if (ScriptThread* thread = timeline())
        performGoto(saturatedInt32(int64_t(thread->currentFrame) + 1), false);
}

void MovieClipObject::prevFrame() {
    if (ScriptThread* thread = timeline())
        performGoto(saturatedInt32(int64_t(thread->currentFrame) - 1), false);
}

void MovieClipObject::nextScene() {
    ScriptThread* thread = timeline();
    if (!thread) return;
    int32_t target = 0;
    if (hasSceneRecords(thread)) {
        const auto& scenes = thread->sceneInfo->scenes;
        // Clamped to the last scene, so a call made there goes back to that scene's own first
        // frame. Without scene records the target stays 0, the start of the timeline.
        const size_t next = std::min(size_t(currentSceneIndex(thread)) + 1, scenes.size() - 1);
        target = int32_t(scenes[next].frameOffset);
    }
    performGoto(target, true);
}

void MovieClipObject::prevScene() {
    ScriptThread* thread = timeline();
    if (!thread) return;
    int32_t target = 0;
    if (hasSceneRecords(thread)) {
        // In the first scene the index stays at 0, which restarts that scene.
        const int32_t previous = std::max(currentSceneIndex(thread) - 1, 0);
        target = int32_t(thread->sceneInfo->scenes[size_t(previous)].frameOffset);
    }
    performGoto(target, true);
}

void MovieClipObject::gotoFrame(bool play, Atom frame, String* scene) {
    ScriptThread* thread = timeline();
    if (!thread) return;
    // The target is resolved first, so an unknown scene or label that throws leaves both the play
    // head and a pending goto as they were.
    performGoto(resolveTarget(thread, frame, scene), play);
}

// The scene gives the base B, the frame value a number counted from B or a label
// searched for in that scene. No range check: the timeline's seek bounds the target.
int32_t MovieClipObject::resolveTarget(ScriptThread* thread, Atom frame, String* scene) {
    int32_t sceneIndex = -1;
    if (scene) {
        if (hasSceneRecords(thread)) {
            const std::string name = utf8Copy(scene);
            const auto& scenes = thread->sceneInfo->scenes;
            for (size_t i = 0; i < scenes.size() && sceneIndex < 0; ++i)
                if (scenes[i].name == name) sceneIndex = int32_t(i);
        }
        // Also reached when a scene is named but the movie has no scene records, since no name can
        // match then.
        if (sceneIndex < 0) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SceneNotFound, scene);
    } else if (hasSceneRecords(thread)) {
        sceneIndex = currentSceneIndex(thread);
    }
    const int64_t base = sceneIndex >= 0 ? thread->sceneInfo->scenes[size_t(sceneIndex)].frameOffset : 0;
    // With base 10, frame 3 gives 10 + 3 - 1 = 12. The sum is made in 64 bits and saturated, so
    // extreme arguments cannot wrap round to a valid frame.
    if (isIntegerAtom(frame)) return saturatedInt32(base + core()->toInt32(frame) - 1);
    // Other values are judged by their text: "3" is a frame number, while 2.5 becomes "2.5", is no
    // integer, and is searched for as a label.
    String* text = core()->convertToString(frame);
    int32_t number = 0;
    if (readsAsFrameNumber(text, number)) return saturatedInt32(base + number - 1);
    return labelTarget(thread, text, sceneIndex);
}

int32_t MovieClipObject::labelTarget(ScriptThread* thread, String* label, int32_t sceneIndex) {
    const std::string name = utf8Copy(label);
    if (sceneIndex >= 0) {
        const SceneInfo::Scene& scene = thread->sceneInfo->scenes[size_t(sceneIndex)];
        // The range is half open: offset 10 with 5 frames covers 10 to 14. A label of that name in
        // another scene does not match, and with a scene chosen a miss throws regardless of the
        // compatibility flags.
        const uint64_t first = scene.frameOffset, end = first + scene.frameCount;
        for (const SceneInfo::Label& record : thread->sceneInfo->labels)
            if (record.frameNumber >= first && record.frameNumber < end && record.name == name)
                return int32_t(record.frameNumber);
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::FrameLabelNotFound, label,
                                       internedText(core(), scene.name.c_str()));
    }
    const int32_t found = thread->findLabel(name.c_str(), 0, false);
    if (found >= 0) return found;
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    if (flags && flags->has(CompatibilityFlags::kMissingFrameLabelIsError))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::FrameLabelNotFound, label, label);
    return -1;
}

// A pending target of -1 means none, so a missing label inside a frame script records
// nothing.
void MovieClipObject::performGoto(int32_t target, bool play) {
    ScriptThread* thread = timeline();
    if (!thread) return;
    if (m_inFrameScript) {
        // A later goto in the same script replaces the earlier one, so only the last takes effect.
        m_pendingFrame = target;
        m_pendingPlay = play;
        return;
    }
    gotoNow(thread, target, play);
}

void MovieClipObject::gotoNow(ScriptThread* thread, int32_t target, bool play) {
    thread->gotoFrame(target);
    if (play) {
        thread->play(true);
        m_playing = true;
    }
    // Comes last, so that queued work finds the play head on its new frame and the playing state
    // already updated.
    runQueuedStepForVersion(thread);
}

void MovieClipObject::runQueuedStepForVersion(ScriptThread* thread) {
    coreplayer::CorePlayer* owner = player();
    coreplayer::PlayerAvmCore* playerCore = owner ? owner->avmCore() : nullptr;
    if (playerCore && thread->movie && thread->movie->getSwfVersion() >= kGotoRunsQueuedStepVersion)
        playerCore->executeQueued();
}

// ----- labels and scenes

String* MovieClipObject::get_currentLabel() {
    ScriptThread* thread = timeline();
    if (!thread) return nullptr;
    if (!hasSceneRecords(thread)) {
        const char* passed = thread->currentLabel();
        return passed ? internedText(core(), passed) : nullptr;
    }
    const SceneInfo::Label* last = nullptr;
    for (const SceneInfo::Label& record : thread->sceneInfo->labels) {
        // Stopping here requires the labels in frame order; the last one passed is then the
        // nearest at or before the play head, even if it belongs to an earlier scene.
        if (int64_t(record.frameNumber) > thread->currentFrame) break;
        last = &record;
    }
    return last ? internedText(core(), last->name.c_str()) : nullptr;
}

String* MovieClipObject::get_currentFrameLabel() {
    ScriptThread* thread = timeline();
    const char* label = thread ? thread->getFrameLabel(thread->currentFrame) : nullptr;
    return label ? internedText(core(), label) : nullptr;
}

ScriptObject* MovieClipObject::get_currentScene() {
    ScriptThread* thread = timeline();
    return thread ? makeScene(thread, currentSceneIndex(thread)) : nullptr;
}

ScriptObject* MovieClipObject::get_scenes() {
    ScriptThread* thread = timeline();
    if (!thread) return nullptr;
    // A movie without scene records still yields one entry, which makeScene builds with an empty
    // name and the timeline's full frame count.
    const int32_t count = hasSceneRecords(thread) ? int32_t(thread->sceneInfo->scenes.size()) : 1;
    ArrayObject* scenes = ArrayClass::of(toplevel())->newArray(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const Atom scene = makeScene(thread, i)->toAtom();
        scenes->push(&scene, 1);
    }
    return scenes;
}

ScriptObject* MovieClipObject::makeFrameLabel(String* name, int32_t frame, uint32_t sceneOffset) {
    // The first slot is the receiver and is not part of the argument count, hence construct(2) for
    // an array of three. The owner and scene offset are not constructor arguments and are set on
    // the finished object.
    Atom arguments[3] = {kNullObjectAtom, name->toAtom(), intToAtom(frame)};
    const Atom made =
        apiClass(toplevel(), abcblock::Api::vantor_display_FrameLabel::classIndex)->construct(2, arguments);
    auto* label = static_cast<FrameLabelObject*>(atomObject(made));
    label->setOwner(sobject(), sceneOffset);
    return label;
}

// Made anew on every read: two reads give two Scenes with equal contents.
ScriptObject* MovieClipObject::makeScene(ScriptThread* thread, int32_t sceneIndex) {
    String* name = core()->emptyString;
    ArrayObject* labels = nullptr;
    int32_t frameCount = thread->frameCount;
    if (hasSceneRecords(thread)) {
        const SceneInfo::Scene& scene = thread->sceneInfo->scenes[size_t(sceneIndex)];
        name = internedText(core(), scene.name.c_str());
        frameCount = int32_t(scene.frameCount);
        labels = ArrayClass::of(toplevel())->newArray(0);
        const uint64_t first = scene.frameOffset, end = first + scene.frameCount;
        for (const SceneInfo::Label& record : thread->sceneInfo->labels) {
            if (record.frameNumber < first || record.frameNumber >= end) continue;
            const Atom label = makeFrameLabel(internedText(core(), record.name.c_str()),
                                              int32_t(record.frameNumber - first + 1), scene.frameOffset)
                                   ->toAtom();
            labels->push(&label, 1);
        }
    } else {
        labels = labelsFromTags(thread);
    }
    Atom arguments[4] = {kNullObjectAtom, name->toAtom(), labels->toAtom(), intToAtom(frameCount)};
    return atomObject(
        apiClass(toplevel(), abcblock::Api::vantor_display_Scene::classIndex)->construct(3, arguments));
}

// Walks a reader of its own over the received tags, so the timeline's read position
// stays where it was.
ArrayObject* MovieClipObject::labelsFromTags(ScriptThread* thread) {
    ArrayObject* labels = ArrayClass::of(toplevel())->newArray(0);
    if (!thread->parser.buffer) return labels;
    coreplayer::SParser walker;
    walker.attachShared(thread->parser, thread->frameDataStart, thread->bytesAvailable);
    // Counted from 1 and raised after each ShowFrame, so a label tag belongs to the frame whose
    // ShowFrame follows it. One that precedes the first ShowFrame is on frame 1.
    int32_t frame = 1;
    for (;;) {
        const int32_t code = walker.getTagHeader(thread->bytesAvailable);
        if (code == coreplayer::SParser::kMalformedStream) {
            // Malformed data also signals the resource limit when a player is attached. The labels
            // found before it are still returned.
            if (thread->player) thread->player->signalResourceLimitHit();
            return labels;
        }
        if (code < 0) return labels;
        if (code == coreplayer::TagCode::ShowFrame) {
            ++frame;
        } else if (code == coreplayer::TagCode::FrameLabel) {
            const char* text = walker.getString();
            // A string that runs past the end of its tag is dropped, since it would have taken in
            // bytes of the next tag.
            if (text && walker.pos <= walker.tagEnd) {
                const Atom label = makeFrameLabel(internedText(core(), text), frame, 0)->toAtom();
                labels->push(&label, 1);
            }
        }
        // Jumps to the next tag whatever was read of this one, and clears the overrun so that a
        // bad string does not affect later reads.
        walker.overrun = 0;
        walker.pos = walker.tagEnd;
    }
}

// ----- legacy flags

bool MovieClipObject::get_enabled() {
    // Anything but an explicit false counts as enabled, so a clip whose property was never set is
    // enabled. The trackAsMenu getter works the other way and needs an explicit true.
    return sobject() && legacyBooleanProperty(LegacyProperty::Enabled) != LegacyBoolean::False;
}

// The hit-test cache may hold an answer the old value gave.
void MovieClipObject::set_enabled(bool value) {
    SObject* node = sobject();
    if (!node || value == get_enabled()) return;
    setLegacyBooleanProperty(LegacyProperty::Enabled, value);
    if (coreplayer::DisplayList* list = node->getDisplayList()) list->resetMouseTargetCache();
}

bool MovieClipObject::get_trackAsMenu() {
    return sobject() && legacyBooleanProperty(LegacyProperty::TrackAsMenu) == LegacyBoolean::True;
}

void MovieClipObject::set_trackAsMenu(bool value) {
    if (sobject()) setLegacyBooleanProperty(LegacyProperty::TrackAsMenu, value);
}

// ----- frame scripts

void MovieClipObject::addFrameScript(const Atom* rest, uint32_t restCount) {
    // Arguments come in pairs of frame and script. The count is checked before anything is stored,
    // so a rejected call adds no script.
    if (restCount < 2 || restCount % 2 != 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::TooFewArguments,
                                       core()->uintToString(restCount), core()->uintToString(restCount + 1));
    if (!m_frameScripts)
        m_frameScripts = new (Zunder::GC::gcOf(this))
            HeapAtomHashtable(Zunder::GC::gcOf(this), kInitialFrameScriptCapacity);
    for (uint32_t i = 0; i < restCount; i += 2)
        m_frameScripts->add(intToAtom(core()->toInt32(rest[i])), rest[i + 1], toplevel());
    // The clip may already stand on a frame that has a script now, so its node is queued for frame
    // work instead of waiting for the play head to come back.
    coreplayer::CorePlayer* owner = player();
    if (sobject() && owner && owner->avmCore() && hasFrameScriptForCurrentFrame())
        owner->avmCore()->queueFrameWork(sobject());
}

// Frames count from 0 here, as the timeline's currentFrame does. A null or a value that is not an
// object counts as no script, so runFrameScript skips the same entries.
bool MovieClipObject::hasFrameScript(int32_t frame) {
    if (frame < 0 || !m_frameScripts) return false;
    const Atom script = m_frameScripts->get(intToAtom(frame));
    return isObjectAtom(script) && script != kNullObjectAtom;
}

bool MovieClipObject::hasFrameScriptForCurrentFrame() {
    ScriptThread* thread = timeline();
    return thread && hasFrameScript(thread->currentFrame);
}

// An error of the script stops the clip and is reported; the caller never sees it.
void MovieClipObject::runFrameScript(int32_t frame) {
    if (frame < 0 || !m_frameScripts) return;
    // While this lives, a goto by the script is only recorded, so the play head does not move
    // under the running script.
    FrameScriptScope inScript(m_inFrameScript);
    const Atom script = m_frameScripts->get(intToAtom(frame));
    if (!isObjectAtom(script) || script == kNullObjectAtom) return;
    ScriptObject* global = toplevel()->builtinGlobal();
    Atom receiver[1] = {global ? global->toAtom() : kNullObjectAtom};
    ExceptionFrame exceptionFrame(core());
    try {
        callScriptObject(atomObject(script), 0, receiver);
    } catch (const ScriptThrow& thrown) {
        exceptionFrame.beginCatch(thrown);
        // Looked up again because the script may have changed the clip's node before it threw.
        if (ScriptThread* thread = timeline()) thread->stop();
        m_playing = false;
        core()->reportUncaughtErrorForObject(this, core()->currentException);
    }
}

void MovieClipObject::applyPendingGoto() {
    ScriptThread* thread = timeline();
    if (!isGotoPending() || !thread) return;
    const int32_t target = m_pendingFrame;
    // Cleared before the seek, since gotoNow can run queued work that may record a new goto;
    // clearing afterwards would lose that one.
    m_pendingFrame = kNoPendingFrame;
    gotoNow(thread, target, m_pendingPlay);
}

}  // namespace Quenvar
