#pragma once
// Where the platform player's OpenGL ES contexts come from: a context of an API in a
// share group (a new group without one), or null when the platform offers no context of
// that API. `CTEGLContextSource` asks the EAGL stand-in over EGL; a test offers a set of
// its own.

#include <memory>

#include "host/eagl/EAGLContext.h"

namespace ios {

class CTGLContextSource {
public:
    virtual ~CTGLContextSource() = default;
    virtual std::shared_ptr<host::EAGLContext> contextWithAPI(host::EAGLRenderingAPI api,
                                                              host::EAGLSharegroup* sharegroup) = 0;
};

class CTEGLContextSource final : public CTGLContextSource {
public:
    std::shared_ptr<host::EAGLContext> contextWithAPI(host::EAGLRenderingAPI api,
                                                      host::EAGLSharegroup* sharegroup) override {
        return host::EAGLContext::initWithAPI_sharegroup(api, sharegroup);
    }
};

}  // namespace ios
