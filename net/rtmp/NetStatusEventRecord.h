#pragma once
// One status waiting for the main thread: what another thread or layer has to tell a
// connection's script object, or one of its streams' or groups'. Any thread may queue a
// record; only the main thread's status step takes and delivers them, in order.
//
// Kind 10 is the connection's own status (code and level, and at most one info member
// that names a stream or a group by its numeric id, turned back into the object at
// delivery). The other kinds belong to the peer-to-peer, group and stream layers; a
// record whose target is not there when it is reached is dropped.

#include <cstdint>
#include <string>
#include <vector>

namespace net {

struct NetStatusEventRecord {
    enum Kind : uint32_t {
        kGroupIndex = 0,
        kGroupRequest = 1,
        kGroupObject = 2,
        kStreamMulticastReset = 3,
        kGroupPost = 4,
        kGroupMessage = 5,
        kStreamError = 6,
        kGroupName = 7,
        kGroupPlain = 8,
        kGroupNeighbor = 9,
        kConnection = 10,
        kSessionHook = 11,
        kObjectStatus = 12,
    };

    uint32_t kind = kConnection;
    // Cleared when the stream the record names goes before delivery; such a record is
    // dropped when reached.
    bool connectionLinked = true;
    std::string code;
    std::string level;
    std::string name;
    std::string peer;
    bool fromLocal = false;
    uint32_t requestId = 0;
    uint64_t index = 0;
    std::string neighbor;
    // AMF0 bytes of a message or object.
    std::vector<uint8_t> payload;
    // Extra info members: "stream" or "group", with the object's numeric id.
    std::vector<std::string> infoNames;
    std::vector<int32_t> infoValues;
};

}  // namespace net
