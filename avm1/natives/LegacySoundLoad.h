#pragma once
// A legacy Sound's record (the native data of a Sound object, kind 9) and the load of a
// sound file into it (`loadSound`).
//
// A load takes the transfer's bytes itself: they collect in the load, each block goes to
// the record's ID3 capture as it arrives, and the newest 128 bytes are checked for an
// ID3v1 block at the end. A tag that completes is announced with "onID3", the end of the
// load with "onLoad" (true when the transfer succeeded and brought MPEG audio). A whole
// (not streamed) load of MPEG audio at 44.1, 22.05 or 11.025 kHz becomes a sound record
// the mixer plays as an event sound; its channels stop before the record goes. The load
// holds its Sound object counted while it is in flight (so it lives until its events are
// told) and lets it go at the end. It stands for the sound's layer: a new load into the
// same object replaces it, and the record names it by the player's layer id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCRoot.h"
#include "media/sound/Id3Tags.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"

namespace avm1 {

class LegacySoundLoad;
class ScriptObject;

// The method indexes of the Sound native (class id 500).
namespace soundmethod {
enum : uint64_t {
    kGetPan = 0,
    kGetTransform = 1,
    kGetVolume = 2,
    kSetPan = 3,
    kSetTransform = 4,
    kSetVolume = 5,
    kStop = 6,
    kAttachSound = 7,
    kStart = 8,
    kGetDuration = 9,
    kSetDuration = 10,
    kGetPosition = 11,
    kSetPosition = 12,
    kLoadSound = 13,
    kGetBytesLoaded = 14,
    kGetBytesTotal = 15,
    kSoundsInaccessible = 16,
    kConstructor = 17,
    kGetCheckPolicyFile = 18,
    kSetCheckPolicyFile = 19,
    kGetId3 = 32,
};
}  // namespace soundmethod

struct SoundObjectData {
    std::string targetPath;
    int32_t soundId = -1;  // the attached library sound, 1 after a load started, -1 none
    int32_t layerId = -1;
    coreplayer::Id3StreamCapture id3;
    bool checkPolicyFile = false;
    // Where the sound plays, in samples at 44100 Hz.
    uint32_t soundPosition = 0;
    std::shared_ptr<LegacySoundLoad> layer;

    // The load that plays as `layerId`, while it exists.
    LegacySoundLoad* liveLayer() const;
};

// The record of a Sound object; null for any other value.
SoundObjectData* soundRecordOf(ScriptObject* object);

class LegacySoundLoad final : public coreplayer::UrlRequestTarget, public Zunder::GCRoot {
public:
    LegacySoundLoad(coreplayer::CorePlayer* player, ScriptObject* sound, int32_t layerId, bool streaming,
                    coreplayer::SecurityContext* context);
    ~LegacySoundLoad() override;

    int32_t layerId() const { return m_layerId; }
    bool streaming() const { return m_streaming; }
    bool unloaded() const { return m_unloaded; }
    // The layer goes: later bytes and the end are not told.
    void unload();
    int64_t bytesReceived() const { return int64_t(m_bytes.size()); }
    // -1 while the response gave no length.
    int64_t bytesTotal() const { return m_total; }
    // The MPEG audio's length in milliseconds, once the load ended; 0 before and without
    // frames.
    double durationMs() const { return m_durationMs; }
    // The record of the loaded sound, once it can play; null before and for other data.
    coreplayer::SoundRecord* playableRecord() { return m_playable ? &m_played.record : nullptr; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    coreplayer::SecurityContext* securityContext() const { return m_context; }
    // The layer's own sound transform.
    coreplayer::SoundXform transform;

    const void* identity() const override;
    bool receivesData() const override { return true; }
    void requestRefused() override;
    void loadLength(int64_t length, int32_t httpStatus) override;
    void loadData(const uint8_t* bytes, int32_t count, coreplayer::ScriptPlayer* movie) override;
    void loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* movie) override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names m_sound.

    // A layer id no other load of this process took.
    static int32_t takeLayerId();
    // The MPEG audio frames in the bytes (after any ID3v2 tag): where the first starts (a
    // header followed by another one), their samples and their milliseconds.
    struct MpegFrames {
        size_t first = 0;
        uint64_t samples = 0;
        double durationMs = 0;
        int32_t sampleRate = 0;
        int32_t channels = 0;
    };
    static MpegFrames mpegFrames(const uint8_t* bytes, size_t length);

private:
    // The Sound object while this is still its record's layer.
    ScriptObject* owner() const;
    void tell(const char* name, bool argument);
    // The record of whole MPEG audio at a rate the mixer's records name.
    void makePlayable(const MpegFrames& frames);
    void stopChannels();

    coreplayer::CorePlayer* const m_player;
    coreplayer::SecurityContext* const m_context;
    RCScriptAtom m_sound;
    const int32_t m_layerId;
    const bool m_streaming;
    bool m_unloaded = false;
    int64_t m_total = -1;
    double m_durationMs = 0;
    std::vector<uint8_t> m_bytes;
    coreplayer::PlayedSound m_played;
    bool m_playable = false;
    // The mixer that may play the record; it outlives the players it mixes for, and a
    // record may go after its player (with its Sound object's finalizer).
    coreplayer::SoundMix* m_mix = nullptr;
};

}  // namespace avm1
