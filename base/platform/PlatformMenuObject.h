#pragma once
// The platform side of a script menu object. This platform has no native menus: the
// objects exist so that scripts can build menus without errors, and every platform
// operation answers a neutral value with no effect.
//
// Every platform menu object is a reference-counted collected object in its host's
// collector, scanned conservatively. Its counted references keep the script objects
// alive for as long as the platform object lives.

#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"

namespace Zunder {

class PlatformMenuHost;

class PlatformMenuObject : public RCObject {
public:
    explicit PlatformMenuObject(PlatformMenuHost* host) : m_host(host) {}
    ~PlatformMenuObject() override;

    virtual RCObject* getScriptObject() const;
    virtual void setScriptObject(RCObject* scriptObject);

    PlatformMenuHost* host() const { return m_host; }

private:
    RCMember<RCObject> m_scriptObject;
    PlatformMenuHost* m_host;  // the platform object that made this one
};

}  // namespace Zunder
