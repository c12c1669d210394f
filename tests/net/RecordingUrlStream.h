#pragma once
// A transfer's client that records what it is told, and a platform stream that only
// records the requests it is asked to issue again: for tests of a stream's redirects.

#include <cstdint>
#include <string>
#include <vector>

#include "net/url/URLStream.h"

namespace nettest {

struct RecordingClient : net::URLStreamCallback {
    bool onOpen() override { return true; }
    bool onUrlChanged(const std::string&) override { return true; }
    void onContentLength(int64_t) override {}
    void onData(const uint8_t*, int32_t) override {}
    void onComplete() override { events.push_back("complete"); }
    void onError() override { events.push_back("error"); }
    void onAccessDenied(const std::string& url) override { events.push_back("denied " + url); }
    std::vector<std::string> events;
};

class RecordingStream final : public net::URLStream {
public:
    using URLStream::URLStream;
    bool open() override { return true; }
    bool resend(bool follow) override {
        resent.push_back((follow ? "follow " : "stop ") + url());
        return true;
    }
    std::vector<std::string> resent;
};

}  // namespace nettest
