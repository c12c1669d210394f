#pragma once
// The engine side of one NetGroup: its membership of a peer group on an "rtmfp"
// connection. The membership's handle lives on the connection's network thread; every
// operation runs there as a synchronous call with the transport's deadline, and what
// the group hears there is queued on the connection as status records, which the
// connection's frame step delivers on the player's thread.
//
// The core is made by its NetGroupObject and sits on its connection's group list until
// the object goes or the connection ends (detach). A close leaves the group and tells
// "NetGroup.Connect.Closed" to the connection's listeners at once; a close asked for
// inside the group's own status dispatch waits for the connection's next frame step.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace net::p2p {
class GroupHandle;
class RtmfpConnection;
}  // namespace net::p2p

namespace Quenvar {

class NetGroupObject;
class ScriptNetConnection;

class NetGroupCore {
public:
    // The command numbers both NetGroup classes carry: the script VM's `invoke` selectors
    // and the method indexes of the legacy natives of class 2108.
    enum Command : uint32_t {
        kClose = 0,
        kConstruct = 203,
        kPost = 344,
        kSendToNearest = 345,
        kSendToNeighbor = 346,
        kGetReceiveMode = 347,
        kSetReceiveMode = 348,
        kGetEstimatedMemberCount = 349,
        kGetNeighborCount = 350,
        kGetLocalCoverageFrom = 353,
        kGetLocalCoverageTo = 354,
        kGetReplicationStrategy = 355,
        kSetReplicationStrategy = 356,
        kUpdateHaveBlocks = 357,
        kUpdateWantBlocks = 358,
        kWriteRequestedBlock = 359,
        kDenyRequestedBlock = 360,
        kAddNeighbor = 361,
        kAddMemberHint = 362,
    };

    NetGroupCore(NetGroupObject& owner, ScriptNetConnection& connection, int32_t id);
    ~NetGroupCore();
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    int32_t id() const { return m_id; }
    NetGroupObject& owner() const { return m_owner; }
    // Null once detached.
    ScriptNetConnection* connection() const { return m_connection; }
    const std::string& specifier() const { return m_specifier; }

    // The constructor's text, kept also when the group never joins.
    void setSpecifier(const std::string& specifier) { m_specifier = specifier; }
    // Starts the membership of the group the specifier names: "NetGroup.Connect.Success"
    // or "NetGroup.Connect.Failed" reaches the connection at its next frame step.
    void join(const std::string& specifier);
    bool joined() const { return m_handle != nullptr; }
    // Leaves the group; with `tell` the connection hears "NetGroup.Connect.Closed" at
    // once. A second close tells it again.
    void close(bool tell = true);
    // The script's close: inside the group's own status dispatch it waits for the
    // connection's next frame step.
    void requestClose();
    // Closes, then forgets the connection. The object's own end tells nothing: it may
    // come in the middle of a collection.
    void detach(bool tell = true);

    // Whether the specifier allows peer-to-peer use (a valid one without the option that
    // disables it): only such a group asks the player's permission.
    bool usesPeerToPeer() const;
    // Whether the player's permission check denies the group its peer-to-peer use; false
    // without asking for a group that does not use it. `promptPending` (when given) is
    // set when the check has to ask the user first.
    bool peerToPeerDenied(bool* promptPending = nullptr) const;
    // A command on a group that uses peer-to-peer needs its connection's script object
    // and the permission; true when it lacks either (the command then does nothing).
    bool commandRefused() const;

    // Runs `body` with the open membership on the network thread; false when there is no
    // membership, no transport, or the call did not run in time.
    bool withHandle(const std::function<void(net::p2p::GroupHandle&)>& body);

    // ----- what both script machines ask of the membership: their NetGroup classes
    // (NetGroupObject, and the legacy natives of class 2108) only convert values. Without
    // a membership each answers its empty value (the empty text, 0, false).
    // The message's id (the SHA-256 of its bytes in hexadecimal), once the group took it.
    std::optional<std::string> post(const std::vector<uint8_t>& message);
    // "sent", "no route" or "error"; a null text is no text.
    std::string sendToNearest(const std::vector<uint8_t>& message, const char* target, const char* start,
                              const char* end);
    // "error" for a mode other than "nextIncreasing", "nextDecreasing" and "allNeighbors".
    std::string sendToNeighbour(const std::vector<uint8_t>& message, const std::string& mode);
    static bool isNeighbourMode(const std::string& mode);
    std::string receiveMode();
    // Only "exact" and "nearest" change the mode.
    void setReceiveMode(const std::string& mode);
    double estimatedMemberCount();
    double neighbourCount();
    std::string localCoverage(bool from);
    // "lowestFirst", "rarestFirst", or "error" without a membership; the empty text
    // without a peer-to-peer transport at all.
    std::string replicationStrategy();
    // Only "lowestFirst" and "rarestFirst" change the strategy.
    void setReplicationStrategy(const std::string& strategy);
    // The objects first to last become (`add`) or stop being had, or wanted; negative
    // indexes and NaN are 0.
    void updateBlocks(bool want, bool add, double first, double last);
    void writeRequestedBlock(int32_t requestId, const std::vector<uint8_t>& object);
    void denyRequestedBlock(int32_t requestId);
    bool addNeighbour(const std::string& peerId);
    bool addMemberHint(const std::string& peerId);
    // 64 hexadecimal digits, or the empty text.
    std::string groupAddressOf(const std::string& peerId);
    // The eight rates in the order NetGroupInfo takes them.
    void readInfo(double rates[8]);
    static std::string messageIdOf(const std::vector<uint8_t>& message);

    // The status dispatch of this group, and a close asked for inside it.
    bool inStatusDispatch = false;
    bool closePending = false;

private:
    class Sink;

    net::p2p::RtmfpConnection* rtmfp() const;
    // The membership ends on the network thread; when that cannot be, the handle and
    // the sink are left as they are (never freed under the thread).
    void leave();

    NetGroupObject& m_owner;
    ScriptNetConnection* m_connection;
    const int32_t m_id;
    std::string m_specifier;
    Sink* m_sink;
    net::p2p::GroupHandle* m_handle = nullptr;
};

}  // namespace Quenvar
