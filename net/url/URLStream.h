#pragma once
// One URL transfer, as the platform carries it: the platform's stream (a subclass) reads
// the bytes and reports them, in order, to the loader's `URLStreamCallback` on the
// loader's thread.
//
// A stream is an asynchronous operation, so the registry owns it: it deletes the stream
// once the stream is finished (idle and cancelled). The stream in turn owns the client
// it was made for (`adoptClient`), so a client lives as long as anything may call it.
// `release` ends the client's use of the stream: the client is no longer called, and
// the stream is cancelled, to be deleted once its work in flight has ended.

#include <cstdint>
#include <memory>
#include <string>

#include "base/net/NetworkASync.h"

namespace net {

// The loader's side of a transfer, called in this order: `onOpen` (false stops the
// transfer), `onUrlChanged` whenever the stream's location changes (false stops it),
// `onContentLength` when the length is known, `onData` for each chunk, and then one of
// `onComplete` or `onError`.
class URLStreamCallback {
public:
    virtual ~URLStreamCallback() = default;
    virtual bool onOpen() = 0;
    virtual bool onUrlChanged(const std::string& url) = 0;
    virtual void onContentLength(int64_t length) = 0;
    virtual void onData(const uint8_t* bytes, int32_t count) = 0;
    virtual void onComplete() = 0;
    virtual void onError() = 0;
};

class URLStream : public Zunder::NetworkASync {
public:
    URLStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, URLStreamCallback* callback,
              std::string url);
    ~URLStream() override;

    // Starts the transfer: true when it started or already completed.
    virtual bool open() = 0;
    // Ends the transfer unsuccessfully, telling the client.
    virtual void close() { cancelCallback(); }
    virtual void cancelCallback();

    // Keeps `text` as the current location and answers the client's `onUrlChanged`.
    bool setCurrentUrl(const std::string& text);
    void adoptClient(std::unique_ptr<URLStreamCallback> client) { m_client = std::move(client); }
    void release();

    const std::string& url() const { return m_url; }
    const std::string& currentUrl() const { return m_currentUrl; }
    // The client still to be told of the transfer; null once released.
    URLStreamCallback* callback() const { return m_callback; }

    // The version of the content that asked for the transfer.
    int32_t contentVersion = 0;
    // The caller waits for the whole transfer: the stream reads it inside `open`.
    bool synchronous = false;

private:
    URLStreamCallback* m_callback;
    std::unique_ptr<URLStreamCallback> m_client;
    const std::string m_url;
    std::string m_currentUrl;
};

}  // namespace net
