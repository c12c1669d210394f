#pragma once
// What the software display context asks of the platform: the platform player's EAGL
// context, the stage view's layer it presents into, and that context's GL entry
// points. The shell implements it (tests give their own); the context never outlives
// its host, and the answers stay the same for the context's life.

#include "host/eagl/EAGLContext.h"
#include "host/quartzcore/CAEAGLLayer.h"

namespace render {

class EAGLScreenHost {
public:
    using GLProc = void (*)();

    // The player's context (OpenGL ES 1 in software mode); null when it has none.
    virtual host::EAGLContext* eaglContext() = 0;
    // The stage view's layer; null before the view has one.
    virtual host::CAEAGLLayer* stageLayer() = 0;
    // Null for an entry point the context's driver lacks.
    virtual GLProc glProcAddress(const char* name) = 0;

protected:
    ~EAGLScreenHost() = default;
};

}  // namespace render
