#pragma once
// Changes the duration of mono 16-bit PCM without changing its pitch, one block at a
// time, by synchronised overlap-add: each input block of `inLen` samples becomes one
// output block of `outLen` samples. Shortening removes a stretch where the input best
// matches the audio already carried; lengthening repeats the block's own pitch periods;
// every joint is a raised-cosine cross-fade.
//
// The accumulator holds the audio under construction: a block is emitted from its first
// `outLen` samples and the `carry` samples after them lead into the next block. Emitted
// samples are truncated toward zero and held within [-32767, 32767].
//
// Limits that keep every index inside the buffers: 1 <= outLen <= 1500, 1 <= inLen <=
// 3000, and the block ratio inLen / outLen within [0.5, 2]. `setLengths` refuses other
// lengths. Within them a carry stays below 4500 samples, a shortened block never carries
// more than one output block into its search (a longer carry left by lengthening loses
// its oldest samples), and a lengthened block that still comes out short is completed
// with silence.

#include <cstdint>
#include <vector>

namespace coreplayer {

class TimeScaleModifier {
public:
    static constexpr int kInputCapacity = 3000;
    static constexpr int kAccumulatorCapacity = 6000;
    static constexpr int kLongestOutputBlock = 1500;

    TimeScaleModifier();

    // The output block length for a sample rate (blocks of about 33 ms).
    static int blockLengthForRate(int rate);
    static bool lengthsFit(int outLength, int inLength);

    // Stores the rate; returns its output block length.
    int setRate(int rate);
    // False, changing nothing, for lengths outside the limits. A new output length
    // drops the carried samples.
    bool setLengths(int outLength, int inLength);
    // Turns `inLen` input samples into `outLen` output samples. A lag hint of 0 or more
    // (below inLen - outLen) is used when shortening instead of searching; the lag used
    // is returned, 0 when none.
    int processBlock(const int16_t* input, int16_t* output, int lagHint);

    int sampleRate() const { return rate; }
    int outputLength() const { return outLen; }
    int inputLength() const { return inLen; }
    int carried() const { return carry; }

protected:
    void clearCarry() { carry = 0; }

private:
    int compressBlock(int16_t* output, int lagHint);
    void expandBlock(int16_t* output);
    void copyThrough(int16_t* output);
    int bestLag(int from, int to) const;
    int bestSpliceLag(int hint) const;
    void writeRepeat(int at, int lag);
    void loadInput(const int16_t* input);
    void shiftAccumulator(int keep);
    void emitBlock(int16_t* output) const;

    int rate = 8000;
    int outLen = 0;
    int inLen = 0;
    int carry = 0;
    std::vector<double> inBuf;  // the block; zero beyond inLen
    std::vector<double> accum;
};

}  // namespace coreplayer
