#pragma once
// The player's side of the sound mixer: what the mix asks of a player (read on the
// audio thread, so plain atomics the player sets once per frame) and the records of the
// sound characters its timelines start.
//
// Invariant: a sound character's `PlayedSound` outlives every channel that plays it:
// the character stops its channels (`SoundMix::stopSound`) before the record goes.

#include <atomic>
#include <cstdint>
#include <vector>

#include "media/sound/SoundMix.h"
#include "media/sound/SoundRecord.h"

namespace coreplayer {

class PlayerSoundHost final : public SoundChannelHost {
public:
    bool soundPaused() const override { return paused.load(std::memory_order_relaxed); }
    bool soundMuted() const override { return muted.load(std::memory_order_relaxed); }
    SoundXform globalSoundXform() const override { return global; }

    // Written with the mixer's lock held (CorePlayer::setGlobalSoundXform).
    SoundXform global;
    std::atomic<bool> paused{false};
    std::atomic<bool> muted{false};
};

struct PlayedSound {
    SoundRecord record;
    std::vector<uint8_t> bytes;
};

struct SCharacter;

// Copies a sound character's tag bytes and describes them in `into`; false when the
// character's data is not in its movie's buffer.
bool readSoundCharacter(const SCharacter& sound, PlayedSound& into);

}  // namespace coreplayer
