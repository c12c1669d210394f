#pragma once
// What values of movie clips and objects ask of the legacy runtime, which sits above
// the base: the script object behind a clip's timeline (made on first use), the clip
// behind an object, the object behind a clip handle, the access check of the running
// code, and new Objects and Arrays. The runtime implements it; the base knows the
// object, handle and timeline types only by name.

#include <cstdint>

namespace coreplayer {
class ScriptThread;
}

namespace avm1 {

class ScriptObject;
class ScriptObjectHandle;

class ScriptValueHost {
public:
    virtual ~ScriptValueHost() = default;

    // The own handle of the timeline's script object, made with the object when the
    // timeline has none yet; null when the runtime cannot make one.
    virtual ScriptObjectHandle* movieClipHandleOf(coreplayer::ScriptThread* timeline) = 0;
    // The timeline an object represents, null for an object of no clip.
    virtual coreplayer::ScriptThread* timelineOf(const ScriptObject* object) const = 0;
    // The object a clip handle reaches (found again by its path when it died), null
    // when none or when the running code may not access it.
    virtual ScriptObject* objectOfHandle(const ScriptObjectHandle* handle) = 0;
    virtual bool canAccessObject(const ScriptObject* object, bool strict = false) const = 0;
    virtual ScriptObject* createObject(uint32_t capacity) = 0;
    virtual ScriptObject* createArray(uint32_t expectedCount) = 0;
};

}  // namespace avm1
