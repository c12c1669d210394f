#include "ios/shell/net/CocoaURLStreamProvider.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

#include "base/net/NetworkASyncMessageImpl.h"
#include "host/foundation/NSURL.h"

namespace ios {

namespace {

bool startsWithIgnoringCase(const std::string& text, size_t from, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() - from >= length && strncasecmp(text.c_str() + from, prefix, length) == 0;
}

enum class UrlKind { kFile, kApplication, kNetwork };

size_t leadingSpaces(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return start;
}

UrlKind kindOf(const std::string& url) {
    const size_t start = leadingSpaces(url);
    if (startsWithIgnoringCase(url, start, "file:")) return UrlKind::kFile;
    if (startsWithIgnoringCase(url, 0, "app:") || startsWithIgnoringCase(url, 0, "app-storage:"))
        return UrlKind::kApplication;
    return UrlKind::kNetwork;
}

// A read that a signal interrupted is read again.
ssize_t readSome(int descriptor, uint8_t* buffer, size_t count) {
    ssize_t read;
    do read = ::read(descriptor, buffer, count);
    while (read < 0 && errno == EINTR);
    return read;
}

class DataMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit DataMessage(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void handle(Zunder::NetworkASync* operation) override {
        static_cast<CocoaURLStreamProvider*>(operation)->deliverData(m_bytes.data(), int32_t(m_bytes.size()));
    }

private:
    std::vector<uint8_t> m_bytes;
};

class FinishMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        static_cast<CocoaURLStreamProvider*>(operation)->deliverFinish();
    }
};

class ErrorMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit ErrorMessage(int32_t code) : m_code(code) {}
    void handle(Zunder::NetworkASync* operation) override {
        static_cast<CocoaURLStreamProvider*>(operation)->deliverError(m_code);
    }

private:
    int32_t m_code;
};

}  // namespace

CocoaURLStreamProvider::CocoaURLStreamProvider(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player,
                                               net::URLStreamCallback* callback, std::string url,
                                               ApplicationPathResolver resolver)
    : URLStream(registry, player, callback, std::move(url)), m_resolver(std::move(resolver)) {}

CocoaURLStreamProvider::~CocoaURLStreamProvider() {
    requestStop();
    if (m_reader.joinable()) m_reader.join();
}

std::optional<std::string> CocoaURLStreamProvider::localFilePath() const {
    const std::string& text = url();
    switch (kindOf(text)) {
        case UrlKind::kApplication:
            return m_resolver ? m_resolver(text) : std::nullopt;
        case UrlKind::kFile: {
            const size_t start = leadingSpaces(text);
            std::string rest;
            if (startsWithIgnoringCase(text, start, "file://localhost"))
                rest = text.substr(start + 16);
            else if (startsWithIgnoringCase(text, start, "file://"))
                rest = text.substr(start + 7);
            else
                rest = text.substr(start + 5);
            if (!rest.starts_with('/')) rest.insert(rest.begin(), '/');
            std::optional<host::NSURL> parsed = host::NSURL::URLWithString("file://" + rest);
            if (!parsed || parsed->path().empty()) return std::nullopt;
            return parsed->path();
        }
        case UrlKind::kNetwork:
            break;
    }
    return std::nullopt;
}

bool CocoaURLStreamProvider::open() {
    if (!setCurrentUrl(url())) return false;
    std::optional<std::string> path = localFilePath();
    if (!path || path->size() > kMaxPathBytes) return fail(-1);
    struct stat status;
    if (stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(-1);
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(-1);
    if (!callback() || !callback()->onOpen()) return fail(descriptor);

    const int64_t size = fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : 0;
    if (size != 0 && callback()) callback()->onContentLength(size);
    if (size > kChunkBytes && !synchronous) {
        setIdle(false);
        m_heldClock = dynamic_cast<Zunder::VirtualClock*>(&Zunder::clockSource());
        if (m_heldClock) m_heldClock->hold();
        try {
            m_reader = std::thread([this, descriptor] { readOnThread(descriptor); });
        } catch (const std::system_error&) {
            if (m_heldClock) m_heldClock->release();
            m_heldClock = nullptr;
            setIdle(true);
            return fail(descriptor);
        }
        return true;
    }
    std::vector<uint8_t> buffer(kChunkBytes);
    for (;;) {
        const ssize_t read = readSome(descriptor, buffer.data(), buffer.size());
        if (read < 0) return fail(descriptor);
        if (!callback()) break;
        callback()->onData(buffer.data(), int32_t(read));
        if (read == 0) {
            if (callback()) callback()->onComplete();
            break;
        }
    }
    ::close(descriptor);
    return true;
}

bool CocoaURLStreamProvider::fail(int descriptor) {
    if (callback()) callback()->onError();
    if (descriptor >= 0) ::close(descriptor);
    return false;
}

// Closing the file and marking the operation idle are the thread's last acts: once it is
// idle the registry may delete the stream, whose destructor joins this thread.
void CocoaURLStreamProvider::readOnThread(int descriptor) {
    std::vector<uint8_t> buffer(kChunkBytes);
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        const ssize_t read = readSome(descriptor, buffer.data(), buffer.size());
        if (read < 0) {
            postMessage(new ErrorMessage(kReadError));
            break;
        }
        if (read == 0) {
            postMessage(new FinishMessage);
            break;
        }
        buffer.resize(size_t(read));
        postMessage(new DataMessage(std::move(buffer)));
        buffer = std::vector<uint8_t>(kChunkBytes);
    }
    ::close(descriptor);
    if (m_heldClock) m_heldClock->release();
    setIdle(true);
}

void CocoaURLStreamProvider::deliverData(const uint8_t* bytes, int32_t count) {
    if (callback()) callback()->onData(bytes, count);
}

void CocoaURLStreamProvider::deliverFinish() {
    if (callback()) callback()->onComplete();
}

void CocoaURLStreamProvider::deliverError(int32_t code) {
    m_errorCode = code;
    if (callback()) callback()->onError();
}

}  // namespace ios
