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
#include <string>

namespace net::p2p {
class GroupHandle;
class RtmfpConnection;
}  // namespace net::p2p

namespace Quenvar {

class NetGroupObject;
class ScriptNetConnection;

class NetGroupCore {
public:
    NetGroupCore(NetGroupObject& owner, ScriptNetConnection& connection, int32_t id);
    ~NetGroupCore();
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    int32_t id() const { return m_id; }
    NetGroupObject& owner() const { return m_owner; }
    // Null once detached.
    ScriptNetConnection* connection() const { return m_connection; }
    const std::string& specifier() const { return m_specifier; }

    // Starts the membership of the group the specifier names: "NetGroup.Connect.Success"
    // or "NetGroup.Connect.Failed" reaches the connection at its next frame step.
    void join(const std::string& specifier);
    bool joined() const { return m_handle != nullptr; }
    // Leaves the group; with `tell` the connection hears "NetGroup.Connect.Closed" at
    // once. A second close tells it again.
    void close(bool tell = true);
    // Closes, then forgets the connection. The object's own end tells nothing: it may
    // come in the middle of a collection.
    void detach(bool tell = true);

    // Runs `body` with the open membership on the network thread; false when there is no
    // membership, no transport, or the call did not run in time.
    bool withHandle(const std::function<void(net::p2p::GroupHandle&)>& body);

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
