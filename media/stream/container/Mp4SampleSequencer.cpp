// The MP4 sequencer: the samples of every selected track in decode-time order, with
// the decoder configurations and the AVC end of sequence made for them. Times stay in
// each track's timescale and become milliseconds only in the record produced.

#include <algorithm>
#include <cmath>

#include "media/stream/container/Mp4Parser.h"

namespace coreplayer {

namespace {

// Cap on a single sample's size while the file's length is not known; see `sizeBound`.
constexpr uint32_t kUnboundedSampleSize = 16777216;

// Several codes share one type. An unlisted code becomes unknown: `takeSample` still consumes such
// samples, so the track's cursors and time advance, but none is produced.
uint32_t sampleTypeOf(uint32_t format) {
    switch (format) {
        case fourCC("amf0"):
            return kMp4Amf0Data;
        case fourCC("amf3"):
            return kMp4Amf3Data;
        case fourCC("VP60"):
        case fourCC("VP61"):
        case fourCC("VP62"):
        case fourCC("VP6F"):
            return kMp4Vp6;
        case fourCC("VP6A"):
            return kMp4Vp6Alpha;
        case fourCC("avc1"):
        case fourCC("H264"):
        case fourCC("h264"):
            return kMp4Avc;
        case fourCC(".mp3"):
            return kMp4Mp3;
        case fourCC("mp4a"):
            return kMp4Aac;
        case fourCC("text"):
        case fourCC("tx3g"):
            return kMp4TimedText;
        case fourCC("jpeg"):
        case fourCC("png "):
        case fourCC("gif "):
            return kMp4Image;
        default:
            return kMp4Unknown;
    }
}

// Decides how a sync point is marked: as a key frame for these types, as a plain sync sample for
// others. The reader's seek stops at key frames only, so an audio sync sample does not end its
// walk back.
bool samplesAreFrames(uint32_t type) {
    return type == kMp4Vp6 || type == kMp4Vp6Alpha || type == kMp4Avc || type == kMp4Image;
}

// Callers pass the full time in the track's timescale, so rounding errors do not add up from
// sample to sample. At timescale 30000, time 1001 gives 33 and time 3003 gives 100.
uint32_t millisecondsOf(int64_t time, uint32_t timescale) {
    return uint32_t(std::lrint(double(time) / timescale * 1000));
}

// Uses "at or past the end" because `endRecord` moves the chunk index one beyond the last chunk.
bool finished(const Mp4Track& track) {
    return track.chunkIndex >= track.chunkOffsets.size() && track.sampleInChunk == 0;
}

// Moves the run cursor over runs that start at the same chunk as the run after them:
// of equal runs the last one counts.
void skipEqualRuns(const Mp4Track& track, uint32_t& cursor) {
    while (cursor + 1 < track.stsc.size() &&
           track.stsc[cursor].firstChunk == track.stsc[cursor + 1].firstChunk)
        ++cursor;
}

}  // namespace

// Counts the samples the sequencer will produce and gives every sync point its decode
// time and file offset. The count stops once it reaches the most samples a file may
// hold: the parse fails then whatever the rest would add.
void Mp4Parser::countSamples() {
    totalSamples = 0;
    for (Mp4Track& track : tracks) {
        if (!track.playable() || track.chunkOffsets.empty()) continue;
        uint32_t runCursor = 0, samplesPerChunk = 0;
        int64_t decodeTime = track.decodeTime;
        uint32_t sampleIndex = 0, syncCursor = 0, timeCursor = 0, timeCount = 0;
        bool ended = false;
        for (uint32_t chunk = 0; chunk < track.chunkOffsets.size() && !ended; ++chunk) {
            if (totalSamples >= kMostSamples) return;
            skipEqualRuns(track, runCursor);
            // Chunks count from 0 here and in `firstChunk`. Chunks between two run starts keep the
            // sample count of the earlier run.
            if (track.stsc[runCursor].firstChunk == chunk)
                samplesPerChunk = track.stsc[runCursor++].samplesPerChunk;
            // Without sync points there is nothing to stamp, so the chunk's declared samples are
            // added without walking the time and size tables.
            if (track.syncPoints.empty()) {
                totalSamples += samplesPerChunk;
                continue;
            }
            uint64_t offset = track.chunkOffsets[chunk];
            for (uint32_t i = 0; i < samplesPerChunk; ++i) {
                // A single time entry applies to all samples and its count is not consulted. With
                // several, each lasts for its count: entries of 2 samples at 10 and 3 at 20 give
                // decode times 0, 10, 20, 40, 60.
                uint32_t delta = track.stts[0].value;
                if (track.stts.size() > 1) {
                    if (timeCount == track.stts[timeCursor].count) {
                        if (++timeCursor == track.stts.size()) {
                            ended = true;
                            break;
                        }
                        timeCount = 0;
                    }
                    delta = track.stts[timeCursor].value;
                    ++timeCount;
                }
                if (!track.constantSize && sampleIndex >= track.sizes.size()) {
                    ended = true;
                    break;
                }
                const uint32_t size = track.constantSize ? track.sizes[0] : track.sizes[sampleIndex];
                // Sample numbers start at 1 and `sampleIndex` at 0, so number 31 matches index 30.
                // Points are matched in table order, the cursor waiting on the next one.
                if (syncCursor < track.syncPoints.size() &&
                    sampleIndex + 1 == track.syncPoints[syncCursor].sampleNumber) {
                    track.syncPoints[syncCursor].decodeTime = decodeTime;
                    track.syncPoints[syncCursor].fileOffset = int64_t(offset);
                    ++syncCursor;
                }
                ++totalSamples;
                decodeTime += delta;
                offset += size;
                ++sampleIndex;
                if (totalSamples >= kMostSamples) return;
            }
        }
    }
    // Room for the records made besides the samples: an AVC configuration and end of sequence, and
    // an AAC configuration. The reader stops its index at this total.
    if (hasAvcConfig) totalSamples += 2;
    if (audioCodec == kAudioAac) totalSamples += 1;
}

int Mp4Parser::pickTrack() const {
    int best = -1;
    double bestTime = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Mp4Track& track = tracks[i];
        if (!track.playable() || finished(track)) continue;
        // Timescales differ between tracks, so times are compared in seconds. A track at 3000 of
        // 90000 (0.033 s) waits for one at 1024 of 44100 (0.023 s). On a tie the lower track index
        // wins, as the comparison is strict.
        const double time = double(track.decodeTime) / track.timescale;
        if (best < 0 || time < bestTime) {
            best = int(i);
            bestTime = time;
        }
    }
    return best;
}

// No sample can be larger than the file, so a declared size is cut to the file's length, or to the
// largest 32-bit value for longer files. A length of 0 or -1 counts as not known.
uint32_t Mp4Parser::sizeBound() const {
    return fileLength > 0 && fileLength < int64_t(UINT32_MAX) ? uint32_t(fileLength)
           : fileLength > 0                                   ? UINT32_MAX
                                                              : kUnboundedSampleSize;
}

// At a chunk that starts a run: takes the run's sample count and description. A new AVC
// or AAC description is announced by its configuration first; the chunk start is then
// taken again on the next call. True when such a record was produced.
bool Mp4Parser::startChunk(Mp4Track& track, uint8_t trackIndex, Mp4Sample& out) {
    skipEqualRuns(track, track.stscCursor);
    // Samples lie back to back within a chunk, so the offset is set anew at each chunk start and
    // `takeSample` adds the sizes from there.
    track.fileOffset = track.chunkOffsets[track.chunkIndex];
    const Mp4ChunkRun& run = track.stsc[track.stscCursor];
    // No run starts here: the sample count, type and description of the run before stay in force.
    if (run.firstChunk != track.chunkIndex) return false;
    track.samplesInChunk = run.samplesPerChunk;
    const uint32_t description = run.sampleDescriptionIndex;
    for (const Mp4SampleEntry& entry : track.sampleEntries) {
        if (entry.index != description) continue;
        track.sampleType = sampleTypeOf(entry.format);
        track.framesHaveKeys = samplesAreFrames(track.sampleType);
        const bool avc = track.sampleType == kMp4Avc, aac = entry.format == fourCC("mp4a");
        if ((avc || aac) && description != track.descriptionInForce) {
            out = Mp4Sample{};
            out.type = avc ? kMp4AvcConfiguration : kMp4AacConfiguration;
            out.offset = entry.configOffset;
            out.size = std::min(entry.configLength, sizeBound());
            out.timeMs = millisecondsOf(track.decodeTime, track.timescale);
            out.track = trackIndex;
            out.frameKind = avc ? Mp4Sample::kKeyFrame : Mp4Sample::kSyncSample;
            // Set before returning, while the run cursor and chunk index stay put. The next call
            // therefore finds the same run, sees its description already in force and goes on to
            // the sample; without this the configuration would repeat endlessly.
            track.descriptionInForce = description;
            return true;
        }
        break;
    }
    track.descriptionInForce = description;
    ++track.stscCursor;
    return false;
}

// Takes the track's next sample from its time, size and composition tables. A table
// that runs out finishes the track.
Mp4Parser::SampleStep Mp4Parser::takeSample(Mp4Track& track, uint8_t trackIndex, Mp4Sample& out) {
    uint32_t delta = track.stts[0].value;
    if (track.stts.size() > 1) {
        // The entry is changed before a sample is taken, not after the last one of the old entry,
        // so a table that ends exactly with the samples does not cut off the final one.
        if (track.sttsCount == track.stts[track.sttsCursor].count) {
            if (++track.sttsCursor == track.stts.size()) return SampleStep::kFinished;
            track.sttsCount = 0;
        }
        delta = track.stts[track.sttsCursor].value;
        ++track.sttsCount;
    }
    if (!track.constantSize && track.sampleIndex >= track.sizes.size()) return SampleStep::kFinished;
    const uint32_t size = track.constantSize ? track.sizes[0] : track.sizes[track.sampleIndex];
    out = Mp4Sample{};
    out.type = track.sampleType;
    out.offset = track.fileOffset;
    out.timeMs = millisecondsOf(track.decodeTime, track.timescale);
    out.size = std::min(size, sizeBound());
    out.track = trackIndex;
    // Advances by the size in the table, not the bounded one, so the samples after it keep their
    // offsets.
    track.fileOffset += size;
    if (!track.ctts.empty()) {
        if (track.cttsCount == track.ctts[track.cttsCursor].count) {
            if (++track.cttsCursor == track.ctts.size()) return SampleStep::kFinished;
            track.cttsCount = 0;
        }
        const uint32_t offset = track.ctts[track.cttsCursor].value;
        ++track.cttsCount;
        // The difference of two rounded times, so that adding it to `timeMs` gives the rounded
        // presentation time. At timescale 30000 with decode time and offset both 1001, this is 67
        // - 33 = 34, where converting the offset alone would give 33.
        out.compositionOffsetMs =
            millisecondsOf(int64_t(offset) + track.decodeTime, track.timescale) - out.timeMs;
    }
    if (!track.syncPoints.empty()) {
        if (track.syncCursor < track.syncPoints.size() &&
            track.sampleIndex < track.syncPoints.back().sampleNumber &&
            track.sampleIndex + 1 == track.syncPoints[track.syncCursor].sampleNumber) {
            out.frameKind = track.framesHaveKeys ? Mp4Sample::kKeyFrame : Mp4Sample::kSyncSample;
            ++track.syncCursor;
        }
    } else if (track.sampleIndex == 0 && track.sampleType == kMp4Avc) {
        out.frameKind = Mp4Sample::kKeyFrame;
    }
    // Added after the record is filled: a sample carries its start time, and the track then holds
    // the time at which the next one starts.
    track.decodeTime += delta;
    ++track.sampleIndex;
    // A chunk said to hold no samples still gives the one taken from it.
    if (++track.sampleInChunk >= track.samplesInChunk) {
        track.sampleInChunk = 0;
        ++track.chunkIndex;
    }
    // All cursors have moved by now, so a skipped sample is fully consumed and `nextSample` can
    // pick a track again.
    return out.type == kMp4Unknown ? SampleStep::kSkipped : SampleStep::kProduced;
}

bool Mp4Parser::endRecord(Mp4Sample& out) {
    if (!hasAvcConfig) return false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        Mp4Track& track = tracks[i];
        // The chunk index equals the table size once the last chunk is used up. The increment
        // below moves it past that, so each video track gives its end record once, and repeated
        // calls go on to the next one.
        if (!track.playable() || !track.isVideo || track.chunkIndex != track.chunkOffsets.size()) continue;
        out = Mp4Sample{};
        out.type = kMp4AvcEndOfSequence;
        // The decode time already includes the last sample's duration, so the record is stamped
        // with the end of the video.
        out.timeMs = millisecondsOf(track.decodeTime, track.timescale);
        out.track = uint8_t(i);
        out.frameKind = Mp4Sample::kKeyFrame;
        ++track.chunkIndex;
        return true;
    }
    return false;
}

bool Mp4Parser::nextSample(Mp4Sample& out) {
    for (;;) {
        const int picked = pickTrack();
        if (picked < 0) return endRecord(out);
        Mp4Track& track = tracks[size_t(picked)];
        // At a chunk start the configuration has to come before any sample is taken. Nothing but
        // the description in force has changed then, so the next call picks the same track and the
        // sample follows its configuration directly.
        if (track.sampleInChunk == 0 && startChunk(track, uint8_t(picked), out)) return true;
        switch (takeSample(track, uint8_t(picked), out)) {
            case SampleStep::kProduced:
                return true;
            case SampleStep::kSkipped:
                continue;
            case SampleStep::kFinished:
                // Brings the track to the state of one that used up its chunks: `finished` becomes
                // true for it, and the exact comparison in `endRecord` can match.
                track.chunkIndex = uint32_t(track.chunkOffsets.size());
                track.sampleInChunk = 0;
                return endRecord(out);
        }
    }
}

}  // namespace coreplayer
