#pragma once
// The legacy runtime's side of LocalConnection. An object is a LocalConnection when its
// kind is kLocalConnectionKind and its native data is a LocalConnectionRecord, freed by
// its finalizer; a connected object's finalizer takes its listener out of the store.
//
// A listener and a queued message reach their object through a weak reference, so
// neither keeps it alive; both are roots of the player's collector over their own
// memory, which keeps the weak reference itself. They carry the security context the
// object had when it connected or sent (a context of the player's table, which outlives
// them: the managers go when the player closes).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"
#include "net/localconnection/LocalConnectionManager.h"
#include "storage/sharedobject/FaceReference.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace avm1 {

class ScriptObject;

struct LocalConnectionRecord {
    coreplayer::CorePlayer* player = nullptr;
    bool isPerUser = false;
    bool used = false;       // a connect, send or close reached a manager: isPerUser is fixed
    bool connected = false;  // the finalizer unregisters
    // The manager of the store the object used; expired once the player closed.
    std::weak_ptr<net::LocalConnectionManager> manager;
};

// The record of a LocalConnection object, else null.
LocalConnectionRecord* localConnectionRecordOf(const ScriptObject* object);
// Makes a plain object a LocalConnection of the player.
void makeLocalConnectionObject(coreplayer::CorePlayer* player, ScriptObject* object);

// The LocalConnection domain of content: the application's "app#" name or the runtime's
// "runtime#" one, "localhost" for local files, else the host of its URL (the inexact
// one unless `exact`), else empty. Content without a context has none.
std::string localConnectionDomain(coreplayer::CorePlayer* player, const coreplayer::SecurityContext* context,
                                  bool exact);
// A name with ':' or a leading '_' stays; any other is prefixed with the domain and ':'.
std::string qualifyLocalConnectionName(const std::string& name, const std::string& inexactDomain);

class LegacyLocalConnectionListener final : public net::LocalConnectionListener, public Zunder::GCRoot {
public:
    LegacyLocalConnectionListener(coreplayer::CorePlayer* player, ScriptObject* object, std::string name,
                                  coreplayer::SecurityContext* context);

    const void* object() const override;
    // Parses the header, asks the access check, then calls the named method with the
    // arguments the message carries. A malformed header or argument drops the message.
    void deliver(const uint8_t* data, size_t size, net::LocalConnectionViolation& violation) override;

private:
    coreplayer::CorePlayer* const m_player;
    storage::FaceReference<ScriptObject> m_object;
    coreplayer::SecurityContext* const m_context;
};

class LegacyLocalConnectionMessage final : public net::LocalConnectionMessage, public Zunder::GCRoot {
public:
    LegacyLocalConnectionMessage(coreplayer::CorePlayer* player, ScriptObject* sender,
                                 coreplayer::SecurityContext* context, uint32_t expectedVersion,
                                 std::vector<uint8_t> bytes);

    // The sender's "onStatus" hears an object whose "level" is "status" or "error".
    void notifyStatus(bool success) override;

private:
    coreplayer::CorePlayer* const m_player;
    storage::FaceReference<ScriptObject> m_sender;
    coreplayer::SecurityContext* const m_context;
};

// Calls the object's "onStatus" with a new object whose "level" is the text.
void sendLocalConnectionStatus(coreplayer::CorePlayer* player, ScriptObject* object, const char* level);

}  // namespace avm1
