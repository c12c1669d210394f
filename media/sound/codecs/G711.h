#pragma once
// G.711 A-law and mu-law, and the concealment of lost frames of a G.711 stream by
// replicating the last pitch period.
//
// Every frame handed back, good or concealed, lags its input by `kOutputDelay` samples:
// the frame returned is the `frameSize` samples that end `kOutputDelay` samples before the
// end of `history`. `eraseCount` counts the consecutive concealed frames and stops at
// `kSilentAfter`: the first concealed frame is the replica at full level, the next ones
// fade (start gain 1 - 0.2 x (eraseCount - 1), falling by 0.1 within the frame), and from
// the seventh on the output is silence. A good frame returns `eraseCount` to 0.

#include <cstdint>

namespace coreplayer {

uint8_t linearToALaw(int16_t sample);
int16_t aLawToLinear(uint8_t code);
uint8_t linearToMuLaw(int16_t sample);
int16_t muLawToLinear(uint8_t code);

class G711Concealer {
public:
    static constexpr int kHistoryLength = 990;
    static constexpr int kOutputDelay = 30;
    static constexpr int kMaxFrameSize = kHistoryLength - kOutputDelay;
    static constexpr int kSilentAfter = 6;

    // frameSize is at most kMaxFrameSize.
    explicit G711Concealer(int frameSize);

    int frameSize() const { return size; }
    int erasedFrames() const { return eraseCount; }
    // The frame is replaced by the output, kOutputDelay samples late.
    void addGoodFrame(int16_t* samples);
    // One frame of replacement samples; returns frameSize().
    int concealFrame(int16_t* out);

private:
    static constexpr int kCorrelationLength = 640;
    static constexpr int kCorrelationBufferLength = 700;
    static constexpr int kPitchSearchRange = 40;
    static constexpr int kMaxPitch = 60;
    static constexpr int kEndOverlapIncrement = 16;
    static constexpr double kMinPower = 250.0;

    bool isReceiving() const { return eraseCount == 0; }
    void findPitch();
    void readReplica(int16_t* out, int count);
    void blendBlockStart();
    void attenuate(int16_t* samples);
    void updateHistory(int16_t* frame);

    int size;
    int eraseCount = 0;
    int pOverlap = 0;
    int pOffset = 0;
    int pitch = 0;
    int pitchBlockLength = 0;
    int pitchBufStart = 0;
    double attenuationStep;
    int16_t pitchBuf[kHistoryLength] = {};
    int16_t lastQ[kOutputDelay] = {};
    int16_t history[kHistoryLength] = {};
};

}  // namespace coreplayer
