// A timeline's streaming sound: the channel its first block reached while playing
// starts, and the stream reader that feeds it the blocks ahead of the timeline.

#include <cstddef>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "player/core/StreamSoundChannel.h"

namespace coreplayer {

namespace {

// The timeline's parser is lent to the stream reader, whose tag handlers read through
// it, and given back where it was.
class LentParser {
public:
    explicit LentParser(SParser& parser)
        : m_parser(parser),
          m_pos(parser.pos),
          m_tagPos(parser.tagPos),
          m_tagEnd(parser.tagEnd),
          m_tagCode(parser.tagCode),
          m_overrun(parser.overrun),
          m_bitBuf(parser.bitBuf),
          m_bitCount(parser.bitCount) {}
    // Runs on each way out of the borrowing scope, so an early return in the stream reader still
    // leaves the timeline's own tag bounds and bit buffer as they were.
    ~LentParser() {
        m_parser.pos = m_pos;
        m_parser.tagPos = m_tagPos;
        m_parser.tagEnd = m_tagEnd;
        m_parser.tagCode = m_tagCode;
        m_parser.overrun = m_overrun;
        m_parser.bitBuf = m_bitBuf;
        m_parser.bitCount = m_bitCount;
    }
    LentParser(const LentParser&) = delete;
    LentParser& operator=(const LentParser&) = delete;

private:
    SParser& m_parser;
    int32_t m_pos, m_tagPos, m_tagEnd;
    uint16_t m_tagCode;
    uint8_t m_overrun;
    uint32_t m_bitBuf;
    int32_t m_bitCount;
};

// The stream codecs whose blocks decode one by one: PCM, ADPCM and Nellymoser (whose
// blocks hold whole 64-byte packets). An MP3 stream's frames run across its blocks,
// which the channel's packets do not carry yet.
bool streamsByBlocks(uint32_t codec) {
    return codec == kSoundPcmNative || codec == kSoundAdpcm || codec == kSoundPcmLittleEndian ||
           codec == kSoundNellymoser16k || codec == kSoundNellymoser8k || codec == kSoundNellymoser;
}

}  // namespace

void ScriptThread::stopStreamSound() {
    if (!soundStream || !soundStream->channel) return;
    StreamSoundChannel* channel = soundStream->channel;
    // The field is cleared before stop(), so a call that comes back here meanwhile finds no
    // channel and the one reference is released once. The top-up loop also ends on this change.
    soundStream->channel = nullptr;
    soundStream->pendingStarts.clear();
    if (player) player->streamingTimelines.remove(this);
    channel->stop();
    channel->release();
}

// The first block the playing timeline reaches starts the channel at the timeline's
// frame: its heard position begins at that frame's samples, so the frame decision sees
// the stream and the timeline in step.
void ScriptThread::soundStreamBlock() {
    SoundStreamState& stream = getSoundStream();
    SoundMix* mix = player ? player->soundMix() : nullptr;
    // The codec sits in the upper four bits of the format byte: 0x26 gives 2.
    const uint32_t codec = stream.streamFormat >> 4;
    if (!mix || !isPlaying() || movie->soundsDisabled || !streamsByBlocks(codec) ||
        stream.samplesPerFrame == 0)
        return;
    auto* channel = new StreamSoundChannel(&player->soundHost(), stream.streamFormat, stream.samplesPerFrame);
    const int shift = soundRateShift(stream.streamFormat);
    // Counted in output samples, hence the shift: 735 samples a frame at frame 20 with a shift of
    // 1 give 14700 << 1 = 29400. Before the first ShowFrame currentFrame is -1, which the max
    // keeps from becoming a huge unsigned count.
    channel->playedTotal = (uint32_t(stream.samplesPerFrame) * uint32_t(std::max(currentFrame, 0))) << shift;
    channel->timeline = this;
    channel->content = movie;
    channel->timelineXform = player->timelineSoundXform(*this);
    stream.channel = channel;
    // The reader begins at the header of the block being run, so this block is the first one
    // queued.
    stream.lookAheadPos = parser.tagPos;
    stream.framesBuffered = currentFrame;
    stream.starved = stream.ended = false;
    stream.framesRead = 0;
    stream.pendingStarts.clear();
    player->streamingTimelines.add(this);
    // Blocks are queued before the mix gets the channel. If the mix refuses it, stopStreamSound
    // undoes the listing and drops the reference.
    topUpStreamSound();
    if (!mix->addChannel(channel, movie->swfVersion)) stopStreamSound();
}

void ScriptThread::topUpStreamSound() {
    if (!soundStream || !soundStream->channel || !player || !player->soundMix()) return;
    StreamSoundChannel* channel = soundStream->channel;
    const SoundMix& mix = *player->soundMix();
    const int shift = soundRateShift(channel->record.format);
    // The target is in stream samples, the unit of queuedFrames: 2048 samples a buffer, 4 buffers
    // and a shift of 1 give 2048 * 6 >> 1 = 6144.
    const uint32_t ahead = (mix.samplesPerBuffer() * (mix.bufferCount() + 2)) >> shift;
    // Reading a frame can run a definition tag, so each pass checks that the same channel is still
    // attached before asking it for its queue length.
    while (soundStream && soundStream->channel == channel && channel->queuedFrames() < ahead)
        if (!feedStreamSound()) break;
    // Reached even when the loop stopped for lack of data or at the stream's end, since starts
    // read earlier can still come due.
    runDueStreamStarts();
}

void ScriptThread::runDueStreamStarts() {
    if (!soundStream || !soundStream->channel || soundStream->pendingStarts.empty()) return;
    SoundStreamState& stream = *soundStream;
    StreamSoundChannel* channel = stream.channel;
    const int shift = soundRateShift(channel->record.format);
    // One output buffer of lead, in stream samples. With 735 samples a frame, a start in stream
    // frame 3 lies at 2205; a 2048-sample buffer and a shift of 1 lead by 1024, so it is due once
    // 1181 frames are mixed.
    const uint64_t reached = channel->framesMixed() + (player->soundMix()->samplesPerBuffer() >> shift);
    size_t due = 0;
    // Starts are appended with a framesRead that never falls while a channel lasts, so the due
    // ones are a prefix and the scan can stop at the first later one.
    while (due < stream.pendingStarts.size() &&
           uint64_t(stream.pendingStarts[due].frame) * stream.samplesPerFrame <= reached)
        ++due;
    if (due == 0) return;
    // The due starts are copied out and erased before the first one runs, so a start that leads
    // back here, or clears the queue by stopping the stream, neither repeats one nor disturbs this
    // loop.
    const std::vector<SoundStreamState::PendingStart> starting(stream.pendingStarts.begin(),
                                                               stream.pendingStarts.begin() + ptrdiff_t(due));
    stream.pendingStarts.erase(stream.pendingStarts.begin(), stream.pendingStarts.begin() + ptrdiff_t(due));
    LentParser lent(parser);
    for (const SoundStreamState::PendingStart& start : starting) {
        parser.pos = start.tagPos;
        parser.initBits();
        // Reading the header again sets the parser up on the tag that startSound is to read; only
        // its position was kept.
        const int32_t code = parser.getTagHeader(bytesAvailable);
        if (code == TagCode::StartSound || code == TagCode::StartSound2)
            startSound(code == TagCode::StartSound2);
    }
}

bool ScriptThread::feedStreamSound() {
    SoundStreamState& stream = *soundStream;
    if (stream.ended || !stream.channel) return false;
    StreamSoundChannel* channel = stream.channel;
    LentParser lent(parser);
    parser.pos = stream.lookAheadPos;
    parser.initBits();
    const bool script3 = isScript3Movie();
    for (;;) {
        const int32_t code = parser.getTagHeader(bytesAvailable);
        // lookAheadPos still names this tag, so the next top-up tries it again. Tags of the same
        // frame handled before it are not read twice.
        if (code < 0) {
            stream.starved = true;
            return false;
        }
        stream.starved = false;
        switch (code) {
            case TagCode::SoundStreamBlock:
                // An empty block queues nothing; any other is passed with the stream's
                // samplesPerFrame, whatever its length in bytes.
                if (parser.tagEnd > parser.pos)
                    channel->queuePacket(parser.bytesAt(parser.pos), uint32_t(parser.tagEnd - parser.pos),
                                         stream.samplesPerFrame);
                break;
            case TagCode::StartSound:
                // framesRead grows only at ShowFrame, so a start in the third frame read is stored
                // with 2.
                stream.pendingStarts.push_back({stream.framesRead, parser.tagPos});
                break;
            case TagCode::StartSound2:
                if (script3) stream.pendingStarts.push_back({stream.framesRead, parser.tagPos});
                break;
            case TagCode::DefineSound:
            case TagCode::LoadedSound:
                // Definitions run during the read-ahead too, as a waiting start may come due
                // before the timeline itself has reached the sound's tag.
                defineSound(static_cast<uint16_t>(code));
                break;
            default:
                break;
        }
        // Moves to the tag's end however much its handler read, and saves that position outside
        // the parser, which is restored on return.
        parser.pos = parser.tagEnd;
        parser.initBits();
        stream.lookAheadPos = parser.pos;
        if (code == TagCode::ShowFrame) {
            ++stream.framesBuffered;
            ++stream.framesRead;
            return true;
        }
        if (code == TagCode::End) {
            // Makes further calls return at once until a new channel resets the flag.
            stream.ended = true;
            return false;
        }
    }
}

}  // namespace coreplayer
