#pragma once
// The store operations over a segment's address (LocalConnectionSegment.h), written once
// for every platform; the platform class under it supplies the segment, the lock, the
// lock time and the message timeout.
//
// The registry holds, per connection, the qualified name, "::" and its protocol
// version, "::" and '1' plus its sandbox type; an entry of the name alone has version 1
// and takes part in no sandbox filtering. Names compare ignoring ASCII case. A
// local-with-file searcher skips remote and local-with-network entries, a remote or
// local-with-network searcher skips local-with-file ones; local-trusted (3) matches all.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/localconnection/LocalConnectionPlatform.h"

namespace net {

class LocalConnectionStore : public LocalConnectionPlatform {
public:
    // Words 0 and 4 set to 1, the time stamp and size to 0, the registry emptied.
    static void initialiseSegment(uint8_t* segment);
    static bool isValidSegment(const uint8_t* segment);

    uint32_t getListenerVersion(const std::string& name, int32_t sandboxType) override;
    std::vector<std::string> listListeners(const std::string& prefix, const std::string& suffix) override;
    bool removeListener(const std::string& name, int32_t sandboxType) override;
    bool addListener(const std::string& name, int32_t searcherSandboxType, int32_t storedSandboxType,
                     char version) override;
    bool readMessageTarget(std::string& target, size_t bufferSize) override;
    LocalConnectionPost postMessage(const uint8_t* data, size_t size, int32_t senderSwfVersion,
                                    uint32_t expectedVersion, int32_t sandboxType) override;
    void clearMessage() override;
    bool expireMessage() override;
    bool peekMessage(const uint8_t*& address, size_t& size) override;

protected:
    // Null while there is no segment.
    uint8_t* segment = nullptr;

private:
    struct Found {
        size_t position;  // of the match, or of the registry's terminator
        bool matched;
        bool terminated;  // the walk met the empty string inside the area
    };
    Found findListener(const std::string& name, int32_t searcherSandboxType) const;
    uint32_t word(size_t offset) const;
    void setWord(size_t offset, uint32_t value);
    bool readTargetUnlocked(std::string& target, size_t bufferSize) const;
    void removeAllOfName(const std::string& name);
};

}  // namespace net
