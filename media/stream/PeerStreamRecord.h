#pragma once
// What a stream is to the direct connections of the peer transport. A direct-connections
// publisher sends nothing of its own: everything it would send is copied to each of its
// subscriber streams. A subscriber stream stands for one peer that plays from a
// publisher of this connection; the peer's commands set what it receives. A
// peer-connected stream is the other end: it plays from a publishing peer. A group stream
// publishes into, or plays from, a peer group the connection is a member of.
//
// The subscribers a publisher copies to are listed here under the peer lock, because
// the microphone's capture thread sends through the publisher while the main thread
// links and unlinks subscribers. A publisher lists a subscriber by its tap, which the
// subscriber's core clears (under the tap's lock) before it goes, so a publisher and its
// subscribers may go in any order. Lock order: the publisher's peer lock, then a tap's.
// The names and the roles are main-thread state; the flags a copy reads are atomics.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace coreplayer {

class NetStreamCore;

class PeerStreamRecord {
public:
    enum Role : uint8_t { kNoRole, kDirectPublisher, kSubscriber, kPeerConnected, kGroupStream };

    Role role() const { return m_role; }
    void setRole(Role role) { m_role = role; }
    bool directPublisher() const { return m_role == kDirectPublisher; }
    bool subscriber() const { return m_role == kSubscriber; }
    bool peerConnected() const { return m_role == kPeerConnected; }
    bool groupStream() const { return m_role == kGroupStream; }

    // ----- a publisher (main thread): the published name keeps its leading "/"
    const std::string& publishedName() const { return m_publishedName; }
    void setPublishedName(std::string name) { m_publishedName = std::move(name); }

    // ----- a subscriber: the name it plays, with its leading "/", empty while it plays none
    const std::string& subscribedName() const { return m_subscribedName; }
    void setSubscribedName(std::string name) { m_subscribedName = std::move(name); }
    bool receiveAudio() const { return m_receiveAudio; }
    void setReceiveAudio(bool on) { m_receiveAudio = on; }
    bool receiveVideo() const { return m_receiveVideo; }
    void setReceiveVideo(bool on) { m_receiveVideo = on; }
    // The peer paused itself: it gets nothing until it resumes.
    bool paused() const { return m_paused; }
    void setPaused(bool on) { m_paused = on; }
    // A video frame could not go to the peer: it gets none until the next key frame.
    bool waitingForKeyFrame() const { return m_waitingForKeyFrame; }
    void setWaitingForKeyFrame(bool on) { m_waitingForKeyFrame = on; }
    // The stream's time base (seconds of its publisher's stream clock) and the reading of
    // that clock when it last went unconnected: a subscriber's time leaves out the time
    // it had no publisher.
    double timeBase() const { return m_timeBase; }
    void setTimeBase(double seconds) { m_timeBase = seconds; }
    double unconnectedSince() const { return m_unconnectedSince; }
    void setUnconnectedSince(double seconds) { m_unconnectedSince = seconds; }

    // ----- how reliably the peer transport sends the stream's messages
    enum ReliabilityMask : uint32_t { kAudioReliability = 1, kVideoReliability = 2, kDataReliability = 4 };
    static constexpr uint32_t kAllReliability = 7;
    // Audio is 2 until it is set (reliable unless the stream plays without a buffer),
    // then 0 or 1.
    static constexpr uint32_t kAudioReliableUnset = 2;
    uint32_t audioReliable() const { return m_audioReliable; }
    bool videoReliable() const { return m_videoReliable; }
    bool dataReliable() const { return m_dataReliable; }
    void setAudioReliable(uint32_t value) { m_audioReliable = value; }
    void setVideoReliable(bool on) { m_videoReliable = on; }
    void setDataReliable(bool on) { m_dataReliable = on; }
    // The settings of `mask` the stream's script set itself: a publisher's do not replace them.
    bool setByScript(uint32_t mask) const { return (m_setByScript & mask) == mask; }
    void markSetByScript(uint32_t mask) { m_setByScript |= mask; }

    // ----- the publisher's subscribers
    // How a publisher reaches a subscriber's core: null once that core is going.
    struct Tap {
        std::mutex lock;
        NetStreamCore* stream = nullptr;
    };
    const std::shared_ptr<Tap>& tap() const { return m_tap; }
    // The core's destructor: no copy reaches it after this returns.
    void closeTap() {
        std::lock_guard guard(m_tap->lock);
        m_tap->stream = nullptr;
    }
    std::mutex& lock() { return m_lock; }
    // Under `lock()`.
    const std::vector<std::shared_ptr<Tap>>& subscribers() const { return m_subscribers; }
    void addSubscriber(const std::shared_ptr<Tap>& subscriber) {
        std::lock_guard guard(m_lock);
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
            m_subscribers.push_back(subscriber);
    }
    // False when it was not listed.
    bool removeSubscriber(const std::shared_ptr<Tap>& subscriber) {
        std::lock_guard guard(m_lock);
        auto it = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
        if (it == m_subscribers.end()) return false;
        m_subscribers.erase(it);
        return true;
    }

private:
    Role m_role = kNoRole;
    std::string m_publishedName;
    std::string m_subscribedName;
    std::atomic<bool> m_receiveAudio{true};
    std::atomic<bool> m_receiveVideo{true};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_waitingForKeyFrame{false};
    double m_timeBase = 0;
    double m_unconnectedSince = 0;
    uint32_t m_audioReliable = kAudioReliableUnset;
    bool m_videoReliable = true;
    bool m_dataReliable = true;
    uint32_t m_setByScript = 0;
    std::shared_ptr<Tap> m_tap = std::make_shared<Tap>();
    std::mutex m_lock;
    std::vector<std::shared_ptr<Tap>> m_subscribers;
};

}  // namespace coreplayer
