#pragma once
// A player that records what the movie code asks of the services that are not built
// yet (the tags it ran, the actions it queued, the sounds it started), and a VM binding
// that records the blocks and classes it is handed.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/player/MovieBytes.h"
#include "vm/runtime/ScriptThrow.h"

namespace movietest {

using namespace coreplayer;

class RecordingPlayer : public CorePlayer {
public:
    struct TagRun {
        int32_t frame;
        uint16_t code;
        int32_t pos;
        bool operator==(const TagRun&) const = default;
    };
    std::vector<TagRun> tags;
    std::vector<int32_t> actionPositions;
    std::vector<int32_t> initActionPositions;
    std::vector<uint16_t> soundsStarted;

    // The platform timer starts, as this system's platform player reports.
    bool startTimer(int32_t, int32_t) override { return true; }

    void tagRan(ScriptThread* thread, uint16_t code, int32_t tagPos) override {
        tags.push_back({thread->currentFrame, code, tagPos});
    }
    void queueActions(ScriptThread*, int32_t pos, int32_t, int32_t) override {
        actionPositions.push_back(pos);
    }
    void queueInitActions(ScriptThread*, int32_t pos, int32_t, int32_t) override {
        initActionPositions.push_back(pos);
    }
    void startSound(ScriptThread*, SCharacter* sound, const SoundInfo&) override {
        soundsStarted.push_back(sound->id);
    }
};

class RecordingAvmCore : public PlayerAvmCore {
public:
    explicit RecordingAvmCore(CorePlayer* player) : PlayerAvmCore(player) {}
    // One line per call, in call order: "block <first byte> run|defer", "bind <id> <class>",
    // "run", "uncaught", "find <class>", "metadata <length> <first byte>", "construct
    // <depth>", "frame script <depth>".
    std::vector<std::string> calls;
    bool throwOnRun = false;
    bool throwOnFind = false;
    std::string refusedClass;
    // The classes that findCharacterForClass finds, by name, as character ids.
    std::map<std::string, uint16_t> boundClasses;
    // Display objects whose script objects exist, and those that want frame scripts.
    std::set<SObject*> scriptObjects;
    std::set<SObject*> frameScriptObjects;
    Quenvar::Toplevel* toplevel = nullptr;
    Quenvar::Atom lastMetadata = Quenvar::kUndefinedAtom;

    void handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer*, bool runNow) override {
        int marker = length > 4 ? data[4] : -1;
        calls.push_back("block " + std::to_string(marker) + (runNow ? " run" : " defer"));
    }
    bool bindSymbolClass(ScriptPlayer*, SCharacter* character, const char* className) override {
        calls.push_back("bind " + std::to_string(character ? character->id : -1) + " " + className);
        return refusedClass != className;
    }
    void runPendingScripts() override {
        calls.push_back("run");
        if (throwOnRun) throw Quenvar::ScriptThrow{nullptr};
    }
    void reportUncaughtException(Quenvar::Exception*, SecurityContext*, Quenvar::Toplevel*,
                                 ScriptPlayer*) override {
        calls.push_back("uncaught");
    }
    Quenvar::Toplevel* getToplevelForMovie(ScriptPlayer*) override { return toplevel; }
    SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) override {
        calls.push_back(std::string("find ") + className);
        if (throwOnFind) throw Quenvar::ScriptThrow{nullptr};
        auto bound = boundClasses.find(className);
        return bound == boundClasses.end() ? nullptr : movie->findCharacter(bound->second);
    }
    void decodePlaceObjectMetadata(Quenvar::Toplevel* top, PlaceInfo& record, const uint8_t* data,
                                   int32_t length) override {
        calls.push_back("metadata " + std::to_string(length) + " " + std::to_string(data[0]));
        lastMetadata = Quenvar::kUndefinedAtom;
        PlayerAvmCore::decodePlaceObjectMetadata(top, record, data, length);
        lastMetadata = record.metadata;
    }
    void queueConstruct(SObject* object) override {
        calls.push_back("construct " + std::to_string(object->depth));
    }
    void queueFrameScript(SObject* object) override {
        calls.push_back("frame script " + std::to_string(object->depth));
    }
    bool hasScriptObject(SObject* object) override { return scriptObjects.count(object) > 0; }
    bool wantsFrameScript(SObject* object) override { return frameScriptObjects.count(object) > 0; }
};

// Feeds a file to a new root movie in the given chunks, as a transfer would.
struct LoadedMovie {
    RecordingPlayer player;
    // Owned by the player.
    RecordingAvmCore& vm = installed(new RecordingAvmCore(&player));
    ScriptPlayer& movie = *ScriptPlayer::create(&player);

    LoadedMovie() { player.rootMovie = &movie; }
    RecordingAvmCore& installed(RecordingAvmCore* core) {
        player.setAvmCore(core);
        return *core;
    }
    void feed(const std::vector<Bytes>& chunks, bool complete = true) {
        for (const Bytes& chunk : chunks)
            movie.onStreamData(chunk.data(), static_cast<int32_t>(chunk.size()));
        if (complete) movie.onStreamComplete();
    }
    void feed(const Bytes& file) { feed(std::vector<Bytes>{file}); }
    void advance(int frames) {
        for (int i = 0; i < frames; ++i) movie.advance();
    }
    // The children of the movie's display object as "depth:id" words.
    std::string displayState() const {
        std::string state;
        if (!movie.rootObject) return "none";
        for (const SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling) {
            state += std::to_string(child->depth) + ":" + std::to_string(child->character->id);
            if (!(child->flags & SObject::kVisible)) state += "h";
            if (!child->name.empty()) state += "'" + child->name;
            state += " ";
        }
        return state;
    }
};

// Bodies of the tags the tests use most.
inline Bytes shapeTag(uint16_t id) {
    return tag(2, concat({u16(id), rect16(200, 200), bytes({0, 0, 0})}));
}
inline Bytes placeTag2(uint16_t id, uint16_t depth) {
    return tag(26, concat({bytes({0x06}), u16(depth), u16(id), identityMatrix()}));
}
inline Bytes moveTag2(uint16_t depth, uint8_t extraFlags = 0, const Bytes& fields = {}) {
    return tag(26, concat({bytes({static_cast<uint8_t>(0x01 | extraFlags)}), u16(depth), fields}));
}
inline Bytes removeTag2(uint16_t depth) {
    return tag(28, u16(depth));
}
inline Bytes showFrame() {
    return tag(1);
}
inline Bytes endTag() {
    return tag(0);
}
inline Bytes fileAttributesTag(uint32_t flags) {
    return tag(69, u32(flags));
}

}  // namespace movietest
