#pragma once
// The native half of a MediaPromise: what the platform stored when it made the promise
// (the media file's URI, its media type and relative path, or the live stream object of
// its bytes), each null until set.

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace Quenvar {

class MediaPromiseObject : public EventDispatcherObject {
public:
    MediaPromiseObject(VTable* vtable, ScriptObject* delegate);
    ~MediaPromiseObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setSource(String* uri, String* mediaType, String* relativePath, ScriptObject* stream);

    // ----- natives
    String* getURI() { return m_uri.get(); }
    String* get_mediaType() { return m_mediaType.get(); }
    String* get_relativePath() { return m_relativePath.get(); }
    ScriptObject* getMediaStreamObject() { return m_mediaStreamObject.get(); }

    abcblock::Api::vantor_media_MediaPromise::instance::Slots m_slots{};

private:
    Zunder::RCMember<String> m_relativePath;
    Zunder::RCMember<String> m_mediaType;
    Zunder::RCMember<String> m_uri;
    Zunder::RCMember<ScriptObject> m_mediaStreamObject;
    // gcTrace names m_relativePath, m_mediaType, m_uri, m_mediaStreamObject and m_slots.
};

}  // namespace Quenvar
