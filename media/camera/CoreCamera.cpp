/*
 * Picks a capture mode for a requested size and rate, runs the platform camera while there are
 * users, and hands frames on through two buffers. setMode scores the device's modes and stores the
 * fitted size, from which startCapture later allocates the buffers. frameArrived advances the
 * frame time at the paced rate; takeNewFrame compares that time with the caller's own, copies the
 * picture into the back buffer and makes it the front. Settings are guarded by one recursive lock,
 * and each buffer by a hold that is either exclusive or shared by readers.
 */
#include "media/camera/CoreCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/camera/PlatformCamera.h"

namespace coreplayer {

// Word by word when the destination and the end of the source are 4-byte aligned.
void copyPixelsReversed(uint8_t* destination, const uint8_t* source, size_t byteCount) {
    // Reverses the order of the pixels but not the 4 bytes inside each. A rest of fewer than 4
    // bytes is left out: 10 bytes copy 2 pixels.
    const size_t pixels = byteCount / 4;
    const uint8_t* end = source + pixels * 4;
    if (reinterpret_cast<uintptr_t>(destination) % 4 == 0 && reinterpret_cast<uintptr_t>(end) % 4 == 0) {
        auto* to = reinterpret_cast<uint32_t*>(destination);
        const auto* from = reinterpret_cast<const uint32_t*>(end);
        for (size_t i = 0; i < pixels; ++i) to[i] = *--from;
        return;
    }
    for (size_t i = 0; i < pixels; ++i) std::memcpy(destination + 4 * i, end - 4 * (i + 1), 4);
}

// ----- frame buffer holds

CoreCamera::FrameBufferLock::FrameBufferLock(CoreCamera& camera, int32_t index, bool exclusive)
    : m_camera(camera), m_index(index), m_exclusive(exclusive) {
    // The state is 0 when free, -1 when held exclusively and otherwise the number of readers. The
    // hold is tried, not waited for, and acquired() tells whether it was granted; the mutex covers
    // only this change of state, not the time of the hold.
    std::lock_guard<std::mutex> hold(camera.m_bufferLocks[index]);
    int32_t& state = camera.m_bufferStates[index];
    if (state == 0) {
        state = exclusive ? -1 : 1;
        m_acquired = true;
    } else if (state > 0 && !exclusive) {
        ++state;
        m_acquired = true;
    }
}

CoreCamera::FrameBufferLock::~FrameBufferLock() {
    if (m_acquired) m_camera.releaseBuffer(m_index, m_exclusive);
}

void CoreCamera::releaseBuffer(int32_t index, bool exclusive) {
    {
        std::lock_guard<std::mutex> hold(m_bufferLocks[index]);
        int32_t& state = m_bufferStates[index];
        state = exclusive ? 0 : state - 1;
    }
    // Taken only after the state's mutex is released: freeBuffers locks these two in the opposite
    // order, so nesting them here could deadlock. Holding it for the notify also keeps a wake-up
    // from falling between the waiter's check and its sleep.
    std::lock_guard<std::mutex> hold(m_eventLock);
    m_bufferFreed.notify_all();
}

// ----- life

CoreCamera::CoreCamera(std::string indexString) : m_name(std::move(indexString)) {}

CoreCamera::~CoreCamera() {
    // Blocks until the last reader has let go of its buffer.
    freeBuffers();
}

void CoreCamera::init(PlatformCamera* platformCamera) {
    // Stored before setMode, which asks the platform for its modes.
    m_platform = platformCamera;
    setMode(160, 120, true, 15.0);
    setQuality(16384, 0);
    setMotionLevel(50, -1);
    setKeyFrameInterval(15);
    setLoopback(false);
    if (m_platform) m_platform->release();
}

// ----- settings

void CoreCamera::setQuality(int32_t bandwidth, int32_t quality) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    bandwidth = std::max(bandwidth, 0);
    quality = std::clamp(quality, 0, 100);
    // Both values 0 after clamping leave the old settings in place; a single 0 is accepted.
    if (bandwidth == 0 && quality == 0) return;
    m_settings.bandwidth = bandwidth;
    m_settings.quality = quality;
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeout) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Tested before the negative check, which would otherwise turn the default request into 0.
    if (timeout == -1) timeout = kDefaultMotionTimeout;
    if (timeout < 0 || timeout == INT32_MAX) timeout = 0;
    m_settings.motionLevel = std::clamp(level, 0, 100);
    m_settings.motionTimeout = timeout;
}

void CoreCamera::setKeyFrameInterval(int32_t interval) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_settings.keyFrameInterval = std::clamp(interval, 1, 300);
}

void CoreCamera::setLoopback(bool on) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_settings.loopback = on;
}

// ----- mode selection

void CoreCamera::fitAspect(const CameraMode& mode, const CameraModeRequest& request, int32_t& width,
                           int32_t& height) {
    // Trims the mode to the requested shape without enlarging it: for a 160x120 request, 640x360
    // becomes 480x360 and 480x480 becomes 480x360.
    const float wanted = float(request.width) / float(request.height);
    const float native = float(mode.width) / float(mode.height);
    width = mode.width;
    height = mode.height;
    if (native < wanted)
        height = int32_t(std::trunc(float(mode.width) / wanted + 0.5f));
    else if (native > wanted)
        width = int32_t(std::trunc(wanted * float(mode.height) + 0.5f));
}

double CoreCamera::rateScore(const CameraMode& mode, const CameraModeRequest& request) {
    const double wanted = request.fps > 1 ? request.fps : 1;
    // Lower is better, and a faster mode earns nothing extra: for 15 requested, 30 scores 0 and 10
    // scores about 33.
    const double share = double(mode.fps) * 100.0 / wanted;
    return share < 100 ? 100 - share : 0;
}

// 100 to 133 percent of the requested area is best, a little less next, then a lot
// more, and far too little worst.
double CoreCamera::areaScore(const CameraMode& mode, const CameraModeRequest& request) {
    double requested = double(request.width) * double(request.height);
    if (requested <= 0) requested = 1;
    int32_t width, height;
    fitAspect(mode, request, width, height);
    // Measures the trimmed picture, not the whole mode. A share of 120 percent scores 20, 80
    // percent 39, 200 percent 125.
    const double share = double(float(width) * float(height)) * 100.0 / requested;
    if (share >= 100 && share <= 133) return share - 100;
    if (share >= 75 && share < 100) return share - 41;
    if (share > 74) return share - 75;
    return 133 - share;
}

// Four passes alternate between area and rate (area first when the request favours it);
// the first three each drop the modes that score clearly worse than the pass's best.
std::optional<size_t> CoreCamera::chooseMode(std::vector<CameraMode>& modes,
                                             const CameraModeRequest& request) {
    if (modes.empty()) return std::nullopt;
    for (CameraMode& mode : modes) mode.excluded = false;
    std::optional<size_t> best;
    for (int pass = 0; pass < 4; ++pass) {
        const bool areaPass = (pass % 2 == 0) == request.favorArea;
        auto scoreOf = [&](const CameraMode& mode) {
            return areaPass ? areaScore(mode, request) : rateScore(mode, request);
        };
        best.reset();
        double bestScore = 0;
        for (size_t i = 0; i < modes.size(); ++i) {
            if (modes[i].excluded) continue;
            const double score = scoreOf(modes[i]);
            const int64_t area = int64_t(modes[i].width) * modes[i].height;
            // On equal scores the smaller mode wins, and on equal areas the earlier one.
            const bool better =
                !best || score < bestScore ||
                (score == bestScore && area < int64_t(modes[*best].width) * modes[*best].height);
            if (better) {
                best = i;
                bestScore = score;
            }
        }
        if (pass == 3 || !best) continue;
        double threshold = bestScore;
        // The first two passes keep every mode that is good enough, not just the best: a rate
        // score of 20 still admits 12 frames for 15 requested. The third pass keeps only ties with
        // its best, and the fourth decides among them.
        if (pass < 2) threshold = std::max(threshold, areaPass ? 58.0 : 20.0);
        for (CameraMode& mode : modes)
            if (!mode.excluded && scoreOf(mode) > threshold + 0.001) mode.excluded = true;
    }
    return best ? best : std::optional<size_t>(0);
}

void CoreCamera::setMode(int32_t width, int32_t height, bool favorArea, double fps) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Capture stops first because the buffers were sized for the old mode; it is not started again
    // here.
    stopCapture(1);
    ++m_modeGeneration;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Written as a negation so that NaN becomes 0 as well as a negative rate.
    if (!(fps >= 0)) fps = 0;
    if (width > kMaxSide) {
        height = int32_t(std::trunc(float(height) * float(kMaxSide) / float(width)));
        width = kMaxSide;
    }
    if (height > kMaxSide) {
        width = int32_t(std::trunc(float(width) * float(kMaxSide) / float(height)));
        height = kMaxSide;
    }
    fps = std::min(fps, kMaxFps);
    m_lastRequest = {width, height, int32_t(std::trunc(fps + 0.5)), favorArea};
    if (m_platform) m_platform->requestMode(m_lastRequest);
    const std::optional<size_t> chosen = chooseMode(m_modes, m_lastRequest);
    if (!chosen) return;
    const CameraMode& mode = m_modes[*chosen];
    int32_t fittedWidth, fittedHeight;
    fitAspect(mode, m_lastRequest, fittedWidth, fittedHeight);
    // A larger mode is brought down to the requested size, while a smaller one keeps its own
    // fitted size.
    if (fittedWidth > m_lastRequest.width) {
        fittedWidth = m_lastRequest.width;
        fittedHeight = m_lastRequest.height;
    }
    m_favorArea = favorArea;
    m_fps = fps < double(mode.fps) ? fps : double(mode.fps);
    m_captureRate = m_fps;
    m_chosenMode = mode;
    m_width = fittedWidth;
    m_height = fittedHeight;
    m_frameHistory.clear();
}

// ----- capture

void CoreCamera::addUsers(int32_t delta) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_userCount += delta;
    // Without listed modes the count is kept but nothing starts.
    if (m_modes.empty()) return;
    if (m_userCount < 1)
        stopCapture(0);
    else
        startCapture();
}

void CoreCamera::startCapture() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_capturing) return;
    if (m_platform) m_platform->prepare();
    // Also starts the platform's capture, once both buffers exist, so the first frame finds them.
    allocateFrameBuffers();
    m_capturing = true;
}

void CoreCamera::stopCapture(int32_t flag) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_capturing) return;
    m_capturing = false;
    // The platform stops before the buffers go, and is released last.
    if (m_platform) m_platform->stopCapture(flag);
    freeBuffers();
    if (m_platform) m_platform->release();
}

void CoreCamera::allocateFrameBuffers() {
    // Four bytes per pixel in 64-bit arithmetic, so 160x120 takes 76800 bytes and large sides
    // cannot wrap before the check.
    const uint64_t size = uint64_t(std::max(m_width, 0)) * uint64_t(std::max(m_height, 0)) * 4;
    if (size >= UINT32_MAX) __builtin_trap();
    m_frameHistory.clear();
    for (int32_t index = 0; index < 2; ++index) {
        FrameBufferLock hold(*this, index, true);
        if (!m_buffers[index] || m_bufferSize != size) m_buffers[index] = std::make_unique<uint8_t[]>(size);
    }
    m_bufferSize = size_t(size);
    m_buffersOwned = true;
    if (m_platform) m_platform->startCapture();
}

// A buffer still held by a reader is waited for; the capture side holds none by now.
void CoreCamera::freeBuffers() {
    for (int32_t index = 0; index < 2; ++index) {
        for (;;) {
            {
                // The inner scope ends the attempt before the wait begins. After waking the hold
                // is tried again, because another holder may have come first.
                FrameBufferLock hold(*this, index, true);
                if (hold.acquired()) {
                    if (m_buffersOwned) m_buffers[index].reset();
                    break;
                }
            }
            std::unique_lock<std::mutex> wait(m_eventLock);
            m_bufferFreed.wait(wait, [&] {
                std::lock_guard<std::mutex> state(m_bufferLocks[index]);
                return m_bufferStates[index] == 0;
            });
        }
    }
    // With the time at 0, takeNewFrame reports nothing until a new frame is due.
    m_lastFrameTime = 0;
    m_buffersOwned = false;
}

// Paces the capture: a due frame moves `lastFrameTime` on. The adaptive rate falls by
// half a frame per second while the platform reports a load of 81 percent or more and
// climbs back to the granted rate while it reports 69 or less.
void CoreCamera::frameArrived(bool adaptive) {
    const int32_t back = 1 - m_frontIndex.load();
    FrameBufferLock hold(*this, back, true);
    const double rate = m_captureRate.load();
    // A back buffer in use or absent skips both pacing and rate adjustment for this frame.
    if (!hold.acquired() || !m_buffers[back] || rate <= 0) return;
    uint64_t frameTime = m_lastFrameTime.load();
    if (m_frameHistory.isFrameDue(&frameTime, rate)) m_lastFrameTime = frameTime;
    if (!adaptive) {
        m_captureRate = m_fps;
        return;
    }
    const int32_t load = m_platform ? m_platform->loadPercent() : 1;
    // At 15 a load of 85 gives 14.5; loads from 70 to 80 change nothing, which keeps the rate from
    // swinging. No step down is taken at 5 or below.
    if (load >= 81 && rate > 5)
        m_captureRate = rate - 0.5;
    else if (load <= 69 && rate < m_fps)
        m_captureRate = rate + 0.5;
}

bool CoreCamera::takeNewFrame(uint64_t& lastFrameTaken) {
    const int32_t back = 1 - m_frontIndex.load();
    FrameBufferLock hold(*this, back, true);
    const uint64_t frameTime = m_lastFrameTime.load();
    // The caller's time moves only on success, so a refused call can be repeated without losing
    // the frame.
    if (!hold.acquired() || frameTime <= lastFrameTaken || !m_buffers[back]) return false;
    lastFrameTaken = frameTime;
    if (m_platform) m_platform->copyFrame(m_buffers[back].get());
    // Switched after the copy and under the exclusive hold, so the front index does not name a
    // half-written picture.
    m_frontIndex = back;
    return true;
}

}  // namespace coreplayer
