#pragma once
// The contexts that share GL names (textures, buffers, renderbuffers, programs).
//
// A share group's members are the live EGL contexts made in it; a new context shares
// with any member, so the group outlives each of its first contexts. The group also
// keeps which renderbuffer names have storage from a drawable (`DrawableStorage`):
// renderbuffer names belong to the whole group, so the storage one context gave is
// presented by any other. Members and storage are guarded by the group's mutex, since
// contexts of one group live on several threads. The group lives as long as a context
// made in it.

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "host/eagl/EAGLDrawable.h"

namespace host {

class EGLPlatform;

class EAGLSharegroup : public std::enable_shared_from_this<EAGLSharegroup> {
public:
    // A renderbuffer's storage from a drawable, with the drawable's properties at the
    // time the storage was given.
    struct DrawableStorage {
        int32_t width = 0;
        int32_t height = 0;
        EAGLDrawableProperties properties;
    };

    // A new member context of the major version, sharing with the others;
    // EGL_NO_CONTEXT when EGL refuses it.
    EGLContext createMember(const EGLPlatform& platform, int majorVersion);
    // Takes the context out of the group before it is destroyed.
    void removeMember(EGLContext context);

    void setDrawableStorage(GLuint renderbuffer, const DrawableStorage& storage);
    void releaseDrawableStorage(GLuint renderbuffer);
    std::optional<DrawableStorage> drawableStorage(GLuint renderbuffer);

private:
    std::mutex m_mutex;
    std::vector<EGLContext> m_members;
    std::unordered_map<GLuint, DrawableStorage> m_drawableStorage;
};

}  // namespace host
