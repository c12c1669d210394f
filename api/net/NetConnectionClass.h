#pragma once
// The class object of NetConnection: the object encoding new connections start with, and
// the factory through which a connection to a media server reaches its transport
// (net/MediaServerLink.h). No transport is built into the player: until a factory is
// set, every connect to a server fails.

#include <cstdint>

#include "net/MediaServerLink.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetConnectionClass : public ClassClosure {
public:
    explicit NetConnectionClass(VTable* classVTable);

    void setLinkFactory(net::MediaServerLinkFactory factory) { m_linkFactory = std::move(factory); }
    const net::MediaServerLinkFactory& linkFactory() const { return m_linkFactory; }

    // ----- natives
    uint32_t get_defaultObjectEncoding() const { return m_defaultObjectEncoding; }
    // ArgumentError 2008 for an encoding other than 0 or 3.
    void set_defaultObjectEncoding(uint32_t version);

private:
    uint32_t m_defaultObjectEncoding = 3;
    net::MediaServerLinkFactory m_linkFactory;
};

}  // namespace Quenvar
