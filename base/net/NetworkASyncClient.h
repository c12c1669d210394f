#pragma once
// The client attached to a URL stream, as the registry uses it. The network loading
// layer implements it.

namespace Zunder {

class NetworkASyncClient {
public:
    virtual ~NetworkASyncClient() = default;

    // The object (a loader or a movie) the client belongs to; compared by identity.
    virtual const void* owner() const = 0;
    // Whether the client stays when its player unloads a movie level.
    virtual bool query() = 0;
    // Stops the client's transfer, cancels the stream's operation and releases the
    // client's hold on the stream.
    virtual void close() = 0;
};

}  // namespace Zunder
