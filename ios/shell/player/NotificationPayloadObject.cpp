/*
 * Turns a notification's payload into a script Object. Each entry's value goes through describe to
 * become text, and is then set as a public property under the entry's key.
 */
#include "ios/shell/player/NotificationPayloadObject.h"

#include <string>

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace ios {

namespace {

std::string describe(const host::PropertyListValue& value) {
    using Kind = host::PropertyListValue::Kind;
    switch (value.kind()) {
        case Kind::String:
            return *value.string();
        case Kind::Boolean:
        case Kind::Integer:
            // Booleans share the integer path, so scripts get digits and not the words true or
            // false.
            return std::to_string(value.intValue());
        default:
            return std::string();
    }
}

Quenvar::String* payloadText(Quenvar::AvmCore* core, const std::string& value) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

}  // namespace

Quenvar::Atom notificationPayloadObject(Quenvar::Toplevel* toplevel,
                                        const host::PropertyListDictionary& payload) {
    Quenvar::AvmCore* core = toplevel->core();
    Quenvar::Atom argv[1] = {Quenvar::kNullObjectAtom};
    // The argument count leaves out the receiver, so 0 still needs the one slot in argv.
    const Quenvar::Atom object =
        static_cast<Quenvar::ClassClosure*>(toplevel->objectClass())->construct(0, argv);
    for (const auto& [key, value] : payload.entries()) {
        // The VM compares names by identity, so the key is interned before it goes into the
        // Multiname.
        const Quenvar::Multiname name(core->publicNamespaces, core->internString(payloadText(core, key)));
        toplevel->setproperty(object, &name, Quenvar::stringToAtom(payloadText(core, describe(value))),
                              toplevel->toVTable(object));
    }
    return object;
}

}  // namespace ios
