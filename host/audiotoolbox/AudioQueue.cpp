#include "host/audiotoolbox/AudioQueue.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/MachTime.h"

namespace host {

namespace {

enum class BufferState { kOwnedByCaller, kQueued, kPlaying, kFreed };

struct QueueBuffer : AudioQueueBuffer {
    QueueBuffer(uint32_t capacity, uint8_t* bytes) : AudioQueueBuffer{capacity, bytes, 0, nullptr} {}
    BufferState state = BufferState::kOwnedByCaller;
};

struct QueuedBuffer {
    QueueBuffer* buffer;
    uint64_t start;
    uint64_t end;
};

struct QueueState {
    QueueState() {
        pthread_mutex_init(&mutex, nullptr);
        Zunder::vmpiCondVarInit(&changed);
    }
    ~QueueState() {
        if (pcm) snd_pcm_close(pcm);
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&mutex);
    }

    pthread_mutex_t mutex;
    pthread_cond_t changed;
    AudioStreamBasicDescription format;
    AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
    AudioQueueRef face = nullptr;
    AudioQueueOutputForm form = AudioQueueOutputForm::kCapture;
    snd_pcm_t* pcm = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> storage;
    std::vector<std::unique_ptr<QueueBuffer>> buffers;
    std::deque<QueuedBuffer> queued;
    bool running = false;
    uint64_t playHead = 0;
    float volume = 1.0f;
    std::vector<uint8_t> captured;
    std::vector<PlayedAudioBuffer> played;
    // A playing thread runs while its generation is the current one; a stop moves the
    // generation on, so a thread left behind by a stop from its own callback never
    // plays again.
    uint64_t threadGeneration = 0;
    std::thread thread;

    bool playsOnThread() const { return form != AudioQueueOutputForm::kCapture; }

    uint64_t durationNanos(uint32_t bytes) const {
        const uint64_t frames = bytes / format.mBytesPerFrame;
        return uint64_t(double(frames) * 1e9 / format.mSampleRate);
    }
};

struct Locked {
    explicit Locked(QueueState& state) : mutex(&state.mutex) { pthread_mutex_lock(mutex); }
    ~Locked() { pthread_mutex_unlock(mutex); }
    pthread_mutex_t* mutex;
};

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every queue not yet disposed, for `audioQueuePumpAllDue`; under settingsMutex.
std::set<AudioQueueRef>& liveQueues() {
    static std::set<AudioQueueRef> queues;
    return queues;
}
// The recorder of `setAudioCaptureRecorder`, under its own mutex: it is called with a
// queue's state locked, which the settings' mutex is never taken under.
std::mutex& recorderMutex() {
    static std::mutex mutex;
    return mutex;
}
AudioCaptureRecorder& captureRecorder() {
    static AudioCaptureRecorder recorder;
    return recorder;
}
AudioQueueOutputForm gForm = AudioQueueOutputForm::kCapture;
std::string& deviceName() {
    static std::string name = "default";
    return name;
}
std::map<AudioQueueCall, OSStatus>& failures() {
    static std::map<AudioQueueCall, OSStatus> pending;
    return pending;
}

OSStatus takeFailure(AudioQueueCall call) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    auto found = failures().find(call);
    if (found == failures().end()) return noErr;
    const OSStatus status = found->second;
    failures().erase(found);
    return status;
}

void quietSoundLibraryErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* openDevice(const std::string& name, const AudioStreamBasicDescription& format) {
    snd_lib_error_set_handler(quietSoundLibraryErrors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    const snd_pcm_format_t sampleFormat =
        format.mBitsPerChannel == 16 ? SND_PCM_FORMAT_S16 : SND_PCM_FORMAT_U8;
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.mChannelsPerFrame,
                           unsigned(format.mSampleRate), 1, 100'000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

void writeToDevice(QueueState& state, const QueueBuffer& buffer) {
    auto* bytes = static_cast<const uint8_t*>(buffer.mAudioData);
    snd_pcm_uframes_t frames = buffer.mAudioDataByteSize / state.format.mBytesPerFrame;
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(state.pcm, bytes, frames);
        if (written < 0) {
            if (snd_pcm_recover(state.pcm, int(written), 1) < 0) return;
            continue;
        }
        frames -= snd_pcm_uframes_t(written);
        bytes += size_t(written) * state.format.mBytesPerFrame;
    }
}

// Called with the state locked: the buffer has been heard.
void recordPlayed(QueueState& state, const QueuedBuffer& entry) {
    const QueueBuffer& buffer = *entry.buffer;
    state.played.push_back(
        {buffer.mAudioDataByteSize, reinterpret_cast<uintptr_t>(buffer.mUserData), entry.start});
    if (state.form != AudioQueueOutputForm::kDevice) {
        auto* bytes = static_cast<const uint8_t*>(buffer.mAudioData);
        state.captured.insert(state.captured.end(), bytes, bytes + buffer.mAudioDataByteSize);
        std::lock_guard<std::mutex> lock(recorderMutex());
        if (captureRecorder()) captureRecorder()(state.format, entry.start, bytes, buffer.mAudioDataByteSize);
    }
    entry.buffer->state = BufferState::kOwnedByCaller;
}

void playOnThread(std::shared_ptr<QueueState> self, uint64_t generation) {
    QueueState& state = *self;
    pthread_mutex_lock(&state.mutex);
    for (;;) {
        while (state.threadGeneration == generation && (!state.running || state.queued.empty()))
            pthread_cond_wait(&state.changed, &state.mutex);
        if (state.threadGeneration != generation) break;
        const QueuedBuffer entry = state.queued.front();
        state.queued.pop_front();
        entry.buffer->state = BufferState::kPlaying;
        if (state.form == AudioQueueOutputForm::kDevice) {
            pthread_mutex_unlock(&state.mutex);
            writeToDevice(state, *entry.buffer);
            pthread_mutex_lock(&state.mutex);
        } else {
            // Waiting on the queue's condition lets a stop end the wait early.
            for (;;) {
                const uint64_t now = Zunder::clockSource().monotonicNanos();
                if (now >= entry.end || state.threadGeneration != generation) break;
                Zunder::clockSource().timedWait(&state.changed, &state.mutex, entry.end - now);
            }
        }
        if (state.threadGeneration != generation) {
            entry.buffer->state = BufferState::kOwnedByCaller;
            break;
        }
        recordPlayed(state, entry);
        pthread_mutex_unlock(&state.mutex);
        state.callback(state.userData, state.face, entry.buffer);
        pthread_mutex_lock(&state.mutex);
    }
    pthread_mutex_unlock(&state.mutex);
}

// Ends playing: queued buffers go back to the caller, a playing thread is told to end
// and, unless this is that thread, waited for.
void stopPlaying(QueueState& state) {
    std::thread leaving;
    {
        Locked lock(state);
        state.running = false;
        for (const QueuedBuffer& entry : state.queued) entry.buffer->state = BufferState::kOwnedByCaller;
        state.queued.clear();
        ++state.threadGeneration;
        pthread_cond_broadcast(&state.changed);
        leaving = std::move(state.thread);
    }
    if (!leaving.joinable()) return;
    if (leaving.get_id() == std::this_thread::get_id())
        leaving.detach();
    else
        leaving.join();
}

bool supportedFormat(const AudioStreamBasicDescription& f) {
    return f.mFormatID == kAudioFormatLinearPCM && f.mSampleRate > 0 &&
           (f.mBitsPerChannel == 8 || f.mBitsPerChannel == 16) &&
           (f.mChannelsPerFrame == 1 || f.mChannelsPerFrame == 2) && f.mFramesPerPacket == 1 &&
           f.mBytesPerFrame == f.mChannelsPerFrame * f.mBitsPerChannel / 8;
}

}  // namespace

struct OpaqueAudioQueue {
    std::shared_ptr<QueueState> state;
};

namespace {

QueueBuffer* ownBuffer(QueueState& state, AudioQueueBufferRef buffer) {
    for (const auto& owned : state.buffers)
        if (owned.get() == buffer) return owned.get();
    return nullptr;
}

}  // namespace

void setAudioQueueOutputForm(AudioQueueOutputForm form, const char* name) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    gForm = form;
    deviceName() = name && *name ? name : "default";
}

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, void* runLoop, void*, uint32_t, AudioQueueRef* outQueue) {
    if (!format || !callback || !outQueue || runLoop) return kAudioQueueErr_InvalidParameter;
    if (const OSStatus failure = takeFailure(AudioQueueCall::kNewOutput)) return failure;
    if (!supportedFormat(*format)) return kAudioFormatUnsupportedDataFormatError;
    AudioQueueOutputForm form;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        form = gForm;
        name = deviceName();
    }
    auto state = std::make_shared<QueueState>();
    state->format = *format;
    state->callback = callback;
    state->userData = userData;
    if (form == AudioQueueOutputForm::kDevice) {
        state->pcm = openDevice(name, *format);
        if (!state->pcm) form = AudioQueueOutputForm::kCapture;
    }
    state->form = form;
    auto* queue = new OpaqueAudioQueue{std::move(state)};
    queue->state->face = queue;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        liveQueues().insert(queue);
    }
    *outQueue = queue;
    return noErr;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t bytes, AudioQueueBufferRef* outBuffer) {
    if (!queue || !outBuffer || bytes == 0) return kAudioQueueErr_InvalidParameter;
    QueueState& state = *queue->state;
    Locked lock(state);
    state.storage.push_back(std::make_unique<uint8_t[]>(bytes));
    state.buffers.push_back(std::make_unique<QueueBuffer>(bytes, state.storage.back().get()));
    *outBuffer = state.buffers.back().get();
    return noErr;
}

OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer) {
    if (!queue) return kAudioQueueErr_InvalidParameter;
    QueueState& state = *queue->state;
    Locked lock(state);
    QueueBuffer* own = ownBuffer(state, buffer);
    if (!own || own->state != BufferState::kOwnedByCaller) return kAudioQueueErr_InvalidBuffer;
    // The storage stays with the queue until it is disposed: a detached playing thread
    // may still name the buffer.
    own->state = BufferState::kFreed;
    return noErr;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t packetDescriptions,
                                 const void* descriptions) {
    return AudioQueueEnqueueBufferWithParameters(queue, buffer, packetDescriptions, descriptions, 0, 0, 0,
                                                 nullptr, nullptr, nullptr);
}

OSStatus AudioQueueEnqueueBufferWithParameters(AudioQueueRef queue, AudioQueueBufferRef buffer,
                                               uint32_t packetDescriptions, const void* descriptions,
                                               uint32_t trimFramesAtStart, uint32_t trimFramesAtEnd,
                                               uint32_t parameterEvents,
                                               const AudioQueueParameterEvent* events,
                                               const AudioTimeStamp* startTime,
                                               AudioTimeStamp* actualStartTime) {
    if (!queue || packetDescriptions || descriptions || trimFramesAtStart || trimFramesAtEnd ||
        parameterEvents || events || startTime)
        return kAudioQueueErr_InvalidParameter;
    if (const OSStatus failure = takeFailure(AudioQueueCall::kEnqueue)) return failure;
    QueueState& state = *queue->state;
    Locked lock(state);
    QueueBuffer* own = ownBuffer(state, buffer);
    if (!own || own->state != BufferState::kOwnedByCaller || own->mAudioDataByteSize == 0 ||
        own->mAudioDataByteSize > own->mAudioDataBytesCapacity)
        return kAudioQueueErr_InvalidBuffer;
    const uint64_t start = std::max(state.playHead, Zunder::clockSource().monotonicNanos());
    const uint64_t end = start + state.durationNanos(own->mAudioDataByteSize);
    state.playHead = end;
    own->state = BufferState::kQueued;
    state.queued.push_back({own, start, end});
    if (actualStartTime) {
        *actualStartTime = AudioTimeStamp{};
        if (state.running) {
            actualStartTime->mHostTime = start;
            actualStartTime->mFlags = kAudioTimeStampHostTimeValid;
        }
    }
    pthread_cond_broadcast(&state.changed);
    return noErr;
}

OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime) {
    if (!queue || startTime) return kAudioQueueErr_InvalidParameter;
    if (const OSStatus failure = takeFailure(AudioQueueCall::kStart)) return failure;
    std::shared_ptr<QueueState> state = queue->state;
    Locked lock(*state);
    if (state->running) return noErr;
    state->running = true;
    // Buffers queued before the start are heard from now on.
    uint64_t head = Zunder::clockSource().monotonicNanos();
    for (QueuedBuffer& entry : state->queued) {
        const uint64_t duration = entry.end - entry.start;
        entry.start = head;
        entry.end = head += duration;
    }
    state->playHead = head;
    if (state->playsOnThread() && !state->thread.joinable())
        state->thread = std::thread(playOnThread, state, state->threadGeneration);
    pthread_cond_broadcast(&state->changed);
    return noErr;
}

OSStatus AudioQueueStop(AudioQueueRef queue, bool) {
    if (!queue) return kAudioQueueErr_InvalidParameter;
    stopPlaying(*queue->state);
    return noErr;
}

OSStatus AudioQueueFlush(AudioQueueRef queue) {
    return queue ? noErr : kAudioQueueErr_InvalidParameter;
}

OSStatus AudioQueueDispose(AudioQueueRef queue, bool) {
    if (!queue) return kAudioQueueErr_InvalidParameter;
    stopPlaying(*queue->state);
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        liveQueues().erase(queue);
    }
    delete queue;
    return noErr;
}

OSStatus AudioQueueGetParameter(AudioQueueRef queue, AudioQueueParameterID id,
                                AudioQueueParameterValue* value) {
    if (!queue || !value || id != kAudioQueueParam_Volume) return kAudioQueueErr_InvalidParameter;
    if (const OSStatus failure = takeFailure(AudioQueueCall::kGetParameter)) return failure;
    Locked lock(*queue->state);
    *value = queue->state->volume;
    return noErr;
}

OSStatus AudioQueueSetParameter(AudioQueueRef queue, AudioQueueParameterID id,
                                AudioQueueParameterValue value) {
    if (!queue || id != kAudioQueueParam_Volume || value < 0 || value > 1)
        return kAudioQueueErr_InvalidParameter;
    Locked lock(*queue->state);
    queue->state->volume = value;
    return noErr;
}

OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID id, void* data, uint32_t* size) {
    if (!queue || !data || !size) return kAudioQueueErr_InvalidParameter;
    QueueState& state = *queue->state;
    Locked lock(state);
    if (id == kAudioQueueProperty_IsRunning) {
        if (*size < sizeof(uint32_t)) return kAudioQueueErr_InvalidPropertySize;
        const uint32_t running = state.running ? 1 : 0;
        std::memcpy(data, &running, sizeof running);
        *size = sizeof running;
        return noErr;
    }
    if (id == kAudioQueueProperty_StreamDescription) {
        if (*size < sizeof(AudioStreamBasicDescription)) return kAudioQueueErr_InvalidPropertySize;
        std::memcpy(data, &state.format, sizeof state.format);
        *size = sizeof state.format;
        return noErr;
    }
    return kAudioQueueErr_InvalidProperty;
}

uint32_t audioQueuePumpDue(AudioQueueRef queue) {
    QueueState& state = *queue->state;
    uint32_t played = 0;
    for (;;) {
        QueuedBuffer entry{};
        {
            Locked lock(state);
            if (state.playsOnThread() || !state.running || state.queued.empty()) break;
            entry = state.queued.front();
            if (entry.end > Zunder::clockSource().monotonicNanos()) break;
            state.queued.pop_front();
            recordPlayed(state, entry);
        }
        state.callback(state.userData, state.face, entry.buffer);
        ++played;
        // The callback may have disposed of the queue, and its state with it.
        std::lock_guard<std::mutex> lock(settingsMutex());
        if (!liveQueues().count(queue)) break;
    }
    return played;
}

uint32_t audioQueuePumpAllDue() {
    uint32_t played = 0;
    // Looked up again after each pump: a callback may dispose of a queue.
    for (AudioQueueRef last = nullptr;;) {
        AudioQueueRef next;
        {
            std::lock_guard<std::mutex> lock(settingsMutex());
            const auto found = liveQueues().upper_bound(last);
            if (found == liveQueues().end()) break;
            next = *found;
        }
        played += audioQueuePumpDue(next);
        last = next;
    }
    return played;
}

AudioQueueOutputForm audioQueueForm(AudioQueueRef queue) {
    return queue->state->form;
}

std::vector<uint8_t> audioQueueCapturedBytes(AudioQueueRef queue) {
    Locked lock(*queue->state);
    return queue->state->captured;
}

std::vector<PlayedAudioBuffer> audioQueuePlayedBuffers(AudioQueueRef queue) {
    Locked lock(*queue->state);
    return queue->state->played;
}

uint32_t audioQueueQueuedCount(AudioQueueRef queue) {
    Locked lock(*queue->state);
    return uint32_t(queue->state->queued.size());
}

namespace {

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool audioQueueWriteWav(AudioQueueRef queue, const std::string& path) {
    return writeWavFile(path, queue->state->format, audioQueueCapturedBytes(queue));
}

bool writeWavFile(const std::string& path, const AudioStreamBasicDescription& format,
                  const std::vector<uint8_t>& samples) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = writeWavFile(file, format, samples);
    return std::fclose(file) == 0 && written;
}

bool writeWavFile(std::FILE* file, const AudioStreamBasicDescription& format,
                  const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> header;
    const uint32_t rate = uint32_t(format.mSampleRate);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(header, uint32_t(36 + samples.size()), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2);  // integer PCM
    putLittleEndian(header, format.mChannelsPerFrame, 2);
    putLittleEndian(header, rate, 4);
    putLittleEndian(header, rate * format.mBytesPerFrame, 4);
    putLittleEndian(header, format.mBytesPerFrame, 2);
    putLittleEndian(header, format.mBitsPerChannel, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(header, uint32_t(samples.size()), 4);
    // A run that played no sound has no sample bytes, and an empty vector may hold no
    // buffer, which fwrite must not be handed.
    return std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           (samples.empty() || std::fwrite(samples.data(), 1, samples.size(), file) == samples.size());
}

void setAudioCaptureRecorder(AudioCaptureRecorder recorder) {
    std::lock_guard<std::mutex> lock(recorderMutex());
    captureRecorder() = std::move(recorder);
}

void failNextAudioQueueCall(AudioQueueCall call, OSStatus status) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    failures()[call] = status;
}

void clearAudioQueueFailures() {
    std::lock_guard<std::mutex> lock(settingsMutex());
    failures().clear();
}

uint64_t mach_absolute_time() {
    return Zunder::clockSource().monotonicNanos();
}

int mach_timebase_info(mach_timebase_info_data_t* info) {
    info->numer = 1;
    info->denom = 1;
    return 0;
}

}  // namespace host
