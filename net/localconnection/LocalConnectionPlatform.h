#pragma once
// What a LocalConnection manager asks of its store and of the platform under it: the
// store's lock (recursive per thread; the lock time is the tick count taken when the
// outermost lock was acquired), the registry and message-slot operations, and the age
// after which a message nobody took is orphaned. Every store operation takes the lock
// itself and answers its failure value when the lock cannot be had (no segment).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// What `postMessage` answers.
enum class LocalConnectionPost : uint8_t { kBusy = 0, kPosted = 1, kFailed = 2 };

class LocalConnectionPlatform {
public:
    virtual ~LocalConnectionPlatform() = default;

    // Non-zero while held.
    virtual int lock() = 0;
    virtual void unlock() = 0;
    virtual uint32_t lockTime() const = 0;

    // 0 when no entry of the name matches for that sandbox; 1 for an entry without
    // markers; else the version digit of its first marker.
    virtual uint32_t getListenerVersion(const std::string& name, int32_t sandboxType) = 0;
    // The registered names that begin with `prefix` and end with `suffix` (ignoring case;
    // empty matches all).
    virtual std::vector<std::string> listListeners(const std::string& prefix, const std::string& suffix) = 0;
    // True when the first matching entry was removed.
    virtual bool removeListener(const std::string& name, int32_t sandboxType) = 0;
    // True when appended; false when a matching entry exists or the entry does not fit.
    virtual bool addListener(const std::string& name, int32_t searcherSandboxType, int32_t storedSandboxType,
                             char version) = 0;
    // The pending message's target name; false when there is none or it cannot be read
    // into `bufferSize` bytes.
    virtual bool readMessageTarget(std::string& target, size_t bufferSize) = 0;
    virtual LocalConnectionPost postMessage(const uint8_t* data, size_t size, int32_t senderSwfVersion,
                                            uint32_t expectedVersion, int32_t sandboxType) = 0;
    virtual void clearMessage() = 0;
    // True when a stale message was removed.
    virtual bool expireMessage() = 0;
    virtual uint32_t messageTimeout() const = 0;
    // The pending message in the segment; false with null and 0 when the slot is free.
    virtual bool peekMessage(const uint8_t*& address, size_t& size) = 0;
};

// Holds the platform's lock for a scope; `held` says whether it was obtained.
class LocalConnectionLock {
public:
    explicit LocalConnectionLock(LocalConnectionPlatform& platform)
        : m_platform(platform), m_held(platform.lock() != 0) {}
    ~LocalConnectionLock() {
        if (m_held) m_platform.unlock();
    }
    LocalConnectionLock(const LocalConnectionLock&) = delete;
    LocalConnectionLock& operator=(const LocalConnectionLock&) = delete;
    bool held() const { return m_held; }

private:
    LocalConnectionPlatform& m_platform;
    const bool m_held;
};

}  // namespace net
