#pragma once
// The native half of a SecureSocket: a Socket whose connections run TLS after a policy
// check of their own ("tlssocket://"), and which keeps the result code of its last
// connect that ended for the script to read. A new connect clears it.
//
// This platform gives no server certificate to look at and takes no chain-building
// certificates: `serverCertificate` answers null and `addBinaryChainBuildingCertificate`
// refuses every certificate (2004).

#include <cstdint>

#include "api/net/sockets/SocketObject.h"

namespace Quenvar {

class SecureSocketObject final : public SocketObject {
public:
    SecureSocketObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    ScriptObject* get_serverCertificate() { return nullptr; }
    void addBinaryChainBuildingCertificate(ScriptObject* certificate, bool trusted);
    bool getConnectionResultSet() const { return m_connectionResultSet; }
    uint32_t getConnectionResult() const { return m_connectionResult; }

    bool isSecure() const override { return true; }
    void connectStarting() override { m_connectionResultSet = false; }
    void connectEnded(uint32_t result) override;

private:
    bool m_connectionResultSet = false;
    uint32_t m_connectionResult = 0;
};

}  // namespace Quenvar
