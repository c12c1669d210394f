/*
 * Keeps two records under one mutex: the group's live EGL contexts, from which a new context takes
 * its share partner, and the drawable storage noted per renderbuffer name. Each method takes the
 * lock for its whole body, so none may call another while holding it.
 */
#include "host/eagl/EAGLSharegroup.h"

#include <algorithm>

#include "host/eagl/EGLPlatform.h"

namespace host {

// Made under the lock, so the member shared with cannot be destroyed meanwhile.
EGLContext EAGLSharegroup::createMember(const EGLPlatform& platform, int majorVersion) {
    std::lock_guard lock(m_mutex);
    // One partner is enough, because sharing with any member gives access to the names of them
    // all.
    EGLContext shareWith = m_members.empty() ? EGL_NO_CONTEXT : m_members.front();
    EGLContext context = platform.createContext(majorVersion, shareWith);
    if (context != EGL_NO_CONTEXT) m_members.push_back(context);
    return context;
}

void EAGLSharegroup::removeMember(EGLContext context) {
    std::lock_guard lock(m_mutex);
    m_members.erase(std::remove(m_members.begin(), m_members.end(), context), m_members.end());
}

void EAGLSharegroup::setDrawableStorage(GLuint renderbuffer, const DrawableStorage& storage) {
    std::lock_guard lock(m_mutex);
    m_drawableStorage[renderbuffer] = storage;
}

void EAGLSharegroup::releaseDrawableStorage(GLuint renderbuffer) {
    std::lock_guard lock(m_mutex);
    m_drawableStorage.erase(renderbuffer);
}

std::optional<EAGLSharegroup::DrawableStorage> EAGLSharegroup::drawableStorage(GLuint renderbuffer) {
    std::lock_guard lock(m_mutex);
    auto found = m_drawableStorage.find(renderbuffer);
    if (found == m_drawableStorage.end()) return std::nullopt;
    // The caller gets a copy, which stays valid after the lock is released even if another thread
    // replaces or erases the entry.
    return found->second;
}

}  // namespace host
