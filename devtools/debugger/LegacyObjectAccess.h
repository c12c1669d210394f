#pragma once
// What the debugger needs of the legacy script runtime to show its objects: members by
// name and in table order, assignment, watches and the global object. The runtime sits
// above the debugger, so objects pass as opaque references; the debugger holds one only
// while its table has the object's id, and the runtime removes the id as the object ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/debugger/DebuggerProtocol.h"

namespace coreplayer {

class LegacyObjectAccess {
public:
    // A value as the client sees it; `object` is the runtime's object behind an object or
    // clip value (null for every other value).
    struct Value {
        DebugValue value;
        void* object = nullptr;
    };
    struct Member {
        std::string name;
        uint32_t flags = 0;
        Value value;
    };
    // The object as a value (for a request that names no member).
    virtual Value objectValue(void* object) = 0;
    // The member of that name on the object or along its prototypes; none when absent.
    // With `callGetters` a member the getter lookup resolves (calling its getter) gives
    // the getter's answer.
    virtual std::optional<Value> memberValue(void* object, std::string_view name, bool callGetters) = 0;
    // Every member in table order. An accessor is given as its getter (else its setter)
    // function, with flag 0x80000 for a getter and 0x100000 for a setter; with
    // `callGetters` a getter that answers gives its answer instead.
    virtual std::vector<Member> members(void* object, bool callGetters) = 0;
    // What a clip lists beside its members: each display child that has a script object
    // (by instance name), each display property the player can read (named by an
    // underscore and the property's name, so "__x"), and "_parent" when the clip has a
    // parent clip. Nothing for an object that stands for no clip.
    virtual std::vector<Member> clipEntries(void* object) = 0;
    // A variable of the running code (the name as a variable path from the root movie's
    // timeline), and its assignment; none or false without a root movie or variable.
    virtual std::optional<Value> frameVariable(std::string_view name) = 0;
    virtual bool setFrameVariable(std::string_view name, const DebugValue& value) = 0;
    // The display trees of the root movie and each level after it, in order: a clip
    // placed for the client (its object and its target path with "/") or, after a
    // clip's subtree, its members again.
    struct TreeStep {
        void* object = nullptr;
        std::string path;
        bool place = false;
    };
    virtual std::vector<TreeStep> displayTrees() = 0;
    // Assigns a number, boolean, string, null or undefined; false for any other value or
    // when the object refuses.
    virtual bool setMember(void* object, std::string_view name, const DebugValue& value) = 0;
    // The getters' answers of the object's accessors, its own and its prototypes' (each
    // getter called on the object), as members with the accessor's flags; an accessor
    // hidden from the running code's version is left out. Nothing while the object's
    // accessors are being reported already (a getter that asks again).
    virtual std::vector<Member> accessorValues(void* object) = 0;
    // The own member's watch mask and tag: the old ones out, the new ones in; false when
    // the object has no such member. A member that holds an object (or a clip) keeps the
    // watch in that object (the clip's object), any other in its slot.
    virtual bool setWatch(void* object, std::string_view name, uint16_t mask, uint16_t tag, uint16_t& oldMask,
                          uint16_t& oldTag) = 0;
    // Whether any watch is set: only then do member writes look for one.
    virtual void setWatchesActive(bool active) = 0;
    // The display properties (0 to 21, in the player's property table) of the display
    // object an object stands for. `isPlaced`: it stands for one that is in the display
    // tree. A property the player cannot read is none.
    virtual bool isPlaced(void* object) = 0;
    virtual std::optional<DebugValue> displayProperty(void* object, int32_t index) = 0;
    // Sets one, as a script would; nothing for an object of no display object.
    virtual void setDisplayProperty(void* object, int32_t index, const DebugValue& value) = 0;
    // The global object once it was built, else null.
    virtual void* globalObject() = 0;
    virtual uint64_t objectId(void* object) = 0;

protected:
    ~LegacyObjectAccess() = default;
};

}  // namespace coreplayer
