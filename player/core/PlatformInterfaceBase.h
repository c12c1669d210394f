#pragma once
// The base of the platform player's interfaces and the shared answers of every operation
// a platform class leaves alone, so that all platform classes answer those the same way.
//
// An interface made with an owner starts attached (`isAttached`), the plain one detached;
// the owner is the player whose content version the version query reads, and is not
// owned. The defaults: the content-version query asks the interface's own
// version-dependent answer with `ownerContentIsEarly` (content version 5 or below), the
// forwarding query asks it with false, the checked call holds only when its operation
// succeeded and `checkedFlag` is set, the name is "UNKNOWN", and the capability queries
// answer true. Every other default answers false, 0 or null, or does nothing.

#include <cstdint>

namespace coreplayer {

class CorePlayer;

class PlatformInterfaceBase {
public:
    static constexpr int kLastEarlyContentVersion = 5;
    static constexpr const char* kUnknownName = "UNKNOWN";

    PlatformInterfaceBase() = default;
    explicit PlatformInterfaceBase(CorePlayer* owner) : m_attached(true), m_owner(owner) {}
    virtual ~PlatformInterfaceBase() = default;
    PlatformInterfaceBase(const PlatformInterfaceBase&) = delete;
    PlatformInterfaceBase& operator=(const PlatformInterfaceBase&) = delete;

    bool isAttached() const { return m_attached; }
    CorePlayer* owner() const { return m_owner; }

    // Whether the owner's content is of version 5 or below; false without an owner.
    bool ownerContentIsEarly() const;
    bool contentVersionQuery() { return versionDependentAnswer(ownerContentIsEarly()); }
    bool forwardingQuery() { return versionDependentAnswer(false); }
    bool checkedCall() { return checkedOperation() && checkedFlag; }
    virtual bool versionDependentAnswer(bool /*earlyContent*/) { return false; }
    virtual bool checkedOperation() { return false; }
    virtual const char* name() const { return kUnknownName; }
    virtual bool hasCapability() const { return true; }

    // Read by `checkedCall`; a platform class sets it when its operation may be trusted.
    bool checkedFlag = false;

private:
    bool m_attached = false;
    CorePlayer* m_owner = nullptr;
};

}  // namespace coreplayer
