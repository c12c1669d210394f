#pragma once
// The object that embeds an asynchronous operation, as the registry uses it: a URL
// stream, with the client attached to it. The network loading layer implements it.

namespace Zunder {

class NetworkASyncClient;

class NetworkASyncOwnerObject {
public:
    virtual ~NetworkASyncOwnerObject() = default;

    virtual void close() = 0;
    // The attached client, or null.
    virtual NetworkASyncClient* client() = 0;
};

}  // namespace Zunder
