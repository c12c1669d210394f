// A file reference's upload: the request is built whole on the main thread (the file
// framed by the multipart body, or raw when unencoded) and handed to the HTTP client;
// the per-frame poll reports "open", progress and the outcome. A local failure (no file,
// a size of 4 GiB or more, a short read, a name the body refuses, a client refusing the
// request) never reaches the network and surfaces at the next poll as "ioError".

#include <algorithm>
#include <cctype>

#include "base/math/NumberHelpers.h"
#include "base/platform/PlatformTimer.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/PlatformHttpClient.h"
#include "net/fileref/UploadBody.h"

namespace net {

namespace {

constexpr int kAttempts = 4;

struct UploadTarget {
    bool secure = false;
    std::string host;
    uint32_t port = 0;
    std::string path;
};

// Scheme, host, port and path (with its query) of an absolute URL; the host of an IPv6
// address without its brackets.
UploadTarget targetOf(std::string_view url) {
    UploadTarget target;
    size_t start = url.find_first_not_of(' ');
    if (start == std::string_view::npos) return target;
    url.remove_prefix(start);
    std::string scheme(url.substr(0, url.find(':')));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    target.secure = scheme.rfind("https", 0) == 0;
    size_t authority = url.find("://");
    if (authority == std::string_view::npos) return target;
    url.remove_prefix(authority + 3);
    size_t pathStart = url.find_first_of("/?");
    std::string_view hostPort = url.substr(0, pathStart);
    target.path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    if (target.path.front() == '?') target.path.insert(0, "/");
    size_t portColon = std::string_view::npos;
    if (!hostPort.empty() && hostPort.front() == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return target;
        target.host = std::string(hostPort.substr(1, close - 1));
        if (close + 1 < hostPort.size() && hostPort[close + 1] == ':') portColon = close + 1;
    } else {
        portColon = hostPort.find(':');
        target.host = std::string(hostPort.substr(0, portColon));
    }
    if (portColon != std::string_view::npos) {
        for (char c : hostPort.substr(portColon + 1)) {
            if (c < '0' || c > '9' || target.port > 65535) return UploadTarget{};
            target.port = target.port * 10 + uint32_t(c - '0');
        }
    }
    return target;
}

std::string withoutQuery(const std::string& url) {
    return url.substr(0, url.find('?'));
}

}  // namespace

void FileReference::policyCheckCompleted(bool allowed) {
    if (!allowed) {
        releaseScriptRefs();
        endOperation();
        dispatchStatus(kUploadRefused, kDetailSecurity);
        return;
    }
    startUpload();
    if (m_manager) m_manager->makeActive(this);
}

void FileReference::startUpload() {
    m_started = m_progressDue = m_finished = m_failed = false;
    m_responseData.clear();
    if (!buildAndSendUpload()) {
        if (m_httpClient) m_httpClient->abort();
        m_failed = true;
        m_finished = true;
    }
}

bool FileReference::buildAndSendUpload() {
    UploadTarget target = targetOf(m_url);
    std::string method = m_upload.method.empty() ? "POST" : m_upload.method;
    UploadBody body;
    m_bytesTotal = 0;
    uint32_t size = 0;
    if (m_path.empty() || !getSize(size) || !body.open(m_path)) return false;
    m_bytesTotal = size;
    body.setBufferSize(size);
    if (!m_upload.unencoded) {
        body.makeBoundary(uint32_t(Zunder::hashNoise32(int32_t(Zunder::platformTimerMillis()))));
        body.setMultipartContentType();
        body.appendHeaderLines(m_upload.extraHeaderLines);
        auto keep = [](std::string_view text) { return std::string(text); };
        const UploadBody::VariableDecoder decode =
            m_upload.decodeVariable ? UploadBody::VariableDecoder(m_upload.decodeVariable) : keep;
        if (!body.buildPreamble(m_name, m_upload.fieldName, m_upload.variables, decode)) return false;
        body.buildEpilogue();
    } else {
        body.setHeaderLines(m_upload.extraHeaderLines);
    }
    m_httpClient = std::make_unique<PlatformHttpClient>();
    m_httpClient->setManageCookies(m_upload.manageCookies);
    if (!m_httpClient->connect(target.host, target.port == 0 ? 80 : target.port, target.secure)) return false;
    if (!m_upload.userAgent.empty()) m_httpClient->setUserAgent(m_upload.userAgent);
    m_started = true;
    const uint64_t contentLength = uint64_t(m_bytesTotal) + body.preamble().size() + body.epilogue().size();
    int result = PlatformHttpClient::kFailedToStart;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        m_bytesRemaining = m_bytesTotal;
        m_bytesLoaded = 0;
        if (!m_httpClient->beginRequest(target.path, body.headerText(), contentLength, method)) return false;
        if (!m_httpClient->write(body.preamble().data(), body.preamble().size())) return false;
        while (m_bytesRemaining != 0) {
            uint32_t run = body.fillBuffer(m_bytesRemaining);
            if (run == 0) return false;
            if (!m_httpClient->write(body.take(run), run)) return false;
            m_bytesRemaining -= run;
            m_bytesLoaded = m_bytesTotal - m_bytesRemaining;
        }
        if (!m_httpClient->write(body.epilogue().data(), body.epilogue().size())) return false;
        result = m_httpClient->send();
        if (result != PlatformHttpClient::kStartAgain) break;
    }
    if (result != PlatformHttpClient::kSent) {
        m_failed = true;
        m_finished = true;
    }
    return true;
}

void FileReference::pollUpload() {
    int status = 0;
    if (m_httpClient) {
        status = m_httpClient->status();
        if (m_started) {
            m_started = false;
            dispatchStatus(kUploadStarted, 0);
        }
        int64_t written = m_httpClient->bytesWritten();
        if (written >= 1) {
            uint32_t loaded = uint32_t(std::min<int64_t>(written, m_bytesTotal));
            if (loaded != m_bytesLoaded) {
                m_bytesLoaded = loaded;
                m_progressDue = true;
            }
        }
        if (m_progressDue) {
            m_progressDue = false;
            dispatchProgress(m_bytesLoaded, m_bytesTotal);
        }
        if (status != 0 && status != 100) {
            m_failed = status < 200 || status > 299;
            m_finished = true;
        }
    }
    if (!m_finished) return;
    if (m_httpClient) m_responseData = m_httpClient->responseData();
    m_finished = false;
    reportUpload(status);
    releaseScriptRefs();
    m_failed = false;
    m_httpClient.reset();
}

FileEvent FileReference::responseEvent(const char* type, int status) const {
    FileEvent event = FileEvent::of(type);
    event.status = status;
    if (m_httpClient) {
        event.responseUrl = m_httpClient->responseUrl();
        event.responseHeaders = m_httpClient->responseHeaders();
        event.redirected = withoutQuery(event.responseUrl) != withoutQuery(m_url);
    }
    return event;
}

// A legacy script hears "complete" and the response of a success, and of a failure only
// "ioError" without a status or "httpStatus" with one.
void FileReference::reportUpload(int status) {
    FileEvent completeData = FileEvent::of("uploadCompleteData");
    completeData.data = m_responseData;
    if (!m_caller.scriptVm) {
        if (m_failed && m_cancelled) return;
        endOperation();
        if (!m_failed) {
            deliverEvent(FileEvent::of("complete"));
            if (!m_responseData.empty()) deliverEvent(completeData);
        } else if (status < 1) {
            deliverEvent(FileEvent::of("ioError", 2038, m_url));
        } else {
            deliverEvent(responseEvent("httpStatus", status));
        }
        return;
    }
    if (!m_failed) {
        deliverEvent(responseEvent("httpResponseStatus", status));
        endOperation();
        deliverEvent(FileEvent::of("complete"));
        if (!m_responseData.empty()) deliverEvent(completeData);
        return;
    }
    if (m_cancelled) return;
    if (status >= 1) {
        deliverEvent(responseEvent("httpResponseStatus", status));
        FileEvent httpStatus = responseEvent("httpStatus", status);
        httpStatus.responseHeaders.clear();
        deliverEvent(httpStatus);
        if (hasListener("httpResponseStatus")) deliverEvent(completeData);
    }
    endOperation();
    deliverEvent(FileEvent::of("ioError", 2038, m_url));
}

}  // namespace net
