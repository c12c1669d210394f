// The extension interface's functions. Each but NXKPostStatusEvent first finds the
// thread's current context and answers NXKNoCallOnThread without one; then the checks
// run in a fixed order and the first failing one decides the result.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/external/ExtensionContextObject.h"
#include "api/external/ExtensionNativeContext.h"
#include "api/external/NXK.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/Toplevel.h"

using Quenvar::Atom;
using Quenvar::ExtensionContextObject;

namespace {

// Decodes without checking, so callers run isValidHandle on the handle first; a stale handle must
// not get this far.
Atom valueOf(NXKObject handle) {
    return ExtensionContextObject::valueOf(handle);
}

// Number reading: an integer atom gives its value, a double atom its double.
bool readNumber(Atom value, double& number) {
    if (Quenvar::isIntegerAtom(value)) {
        number = double(Quenvar::atomInteger(value));
        return true;
    }
    if (Quenvar::isDoubleAtom(value)) {
        number = Quenvar::atomDouble(value);
        return true;
    }
    // The output is left alone here, so callers set it beforehand; NXKReadDouble relies on that
    // for the 0.0 it stores on a mismatch.
    return false;
}

// Integral and within [low, high]; NaN fails both comparisons.
bool isIntegralWithin(double number, double low, double high) {
    // The range must be tested before the cast, because converting NaN or a double too large for
    // int64_t is undefined. 3.5 passes the range but becomes 3, which differs from 3.5, so it
    // fails.
    return number >= low && number <= high && number == double(int64_t(number));
}

// Shared by both integer readers, which differ only in type and bounds. The output is written
// after the last check, so a failed read leaves it untouched. The bounds also make the final
// narrowing to T lossless.
template <class T>
NXKResult readIntegral(NXKObject object, T* out, double low, double high) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!out) return NXKBadArgument;
    if (!context->isValidHandle(object)) return NXKStaleObject;
    double number = 0;
    if (!readNumber(valueOf(object), number) || !isIntegralWithin(number, low, high)) return NXKKindMismatch;
    *out = T(int64_t(number));
    return NXKSuccess;
}

// The common end of the functions that make primitives. A value reaches extension code only as the
// handle enter returns, so that later isValidHandle checks can recognise it.
NXKResult make(Atom value, NXKObject* out) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!out) return NXKBadArgument;
    *out = context->enter(value);
    return NXKSuccess;
}

// Compares with the instance traits of the builtin class, so instances of its subclasses count
// too. A slot that holds no class closure gives false.
bool isInstanceOf(Quenvar::Toplevel* toplevel, Atom value, int builtinClass) {
    auto* type = dynamic_cast<Quenvar::ClassClosure*>(toplevel->builtinClass(builtinClass));
    return type && toplevel->core()->istype(value, type->ivtable()->traits());
}

// What a script-running operation does on a throw: the thrown value goes out (entered
// into the handle table) and is classified by the caller.
struct Thrown {
    // Stays undefined when nothing was thrown, so callers can enter it for `thrownOut` on success
    // as well.
    Atom value = Quenvar::kUndefinedAtom;
    bool happened = false;
};

// Operations that can throw a script error run their body in here, because a C++ exception must
// not unwind into the extension's C code. Only ScriptThrow is caught. Results leave the body
// through captured locals, which keep their starting value if it throws.
template <class Body>
Thrown runScript(ExtensionContextObject* context, Body&& body) {
    Quenvar::AvmCore* core = context->core();
    Thrown thrown;
    // Set up outside the try block so that it still exists in the handler, where beginCatch needs
    // it.
    Quenvar::ExceptionFrame frame(core);
    try {
        body();
    } catch (const Quenvar::ScriptThrow& caught) {
        frame.beginCatch(caught);
        thrown.happened = true;
        thrown.value = core->currentException ? core->currentException->atom : Quenvar::kUndefinedAtom;
    }
    return thrown;
}

// Arrays and all Vector kinds are treated alike, since the callers use only the length and index
// methods that both inherit from ScriptObject.
bool isArray(Atom value) {
    if (!Quenvar::isObjectAtom(value)) return false;
    Quenvar::ScriptObject* object = Quenvar::atomObject(value);
    return dynamic_cast<Quenvar::ArrayObject*>(object) || dynamic_cast<Quenvar::VectorBaseObject*>(object);
}

// The "errorID" of a thrown error; 0 for other values.
int32_t errorIdOf(ExtensionContextObject* context, Atom thrown) {
    if (!Quenvar::isObjectAtom(thrown)) return 0;
    Quenvar::AvmCore* core = context->core();
    Quenvar::Toplevel* toplevel = context->toplevel();
    Atom id = Quenvar::kUndefinedAtom;
    // The id is read as an ordinary public property, which can itself throw; a second throw is
    // swallowed and gives 0. The callers' switches have no case for 0, so such errors end as
    // NXKScriptThrew.
    const Thrown reading = runScript(context, [&] {
        const Quenvar::Multiname name(core->publicNamespaces, core->internStringLatin1("errorID"));
        id = toplevel->getproperty(thrown, &name, toplevel->toVTable(thrown));
    });
    return !reading.happened && Quenvar::isIntegerAtom(id) ? int32_t(Quenvar::atomInteger(id)) : 0;
}

Quenvar::String* internedName(ExtensionContextObject* context, const uint8_t* name) {
    // The name must end in NUL, as its length is measured here. Interning can allocate, so the
    // callers do this inside runScript.
    return context->core()->internStringUTF8(name, int32_t(std::strlen(reinterpret_cast<const char*>(name))));
}

// A bitmap an extension holds: a copy of its stored pixels, which go back to the bitmap
// for the rectangle marked changed when it is released. The context's lock table keeps
// the bitmap alive meanwhile; the copies belong to the thread whose call locked them.
struct LockedBitmap {
    // Shared ownership keeps the pixel store alive on its own, and release writes to the very
    // store the copy was read from.
    std::shared_ptr<render::BitmapDataCore> core;
    // Width times height words without padding. The extension holds a raw pointer into this
    // vector, so it must not be resized while the bitmap is locked.
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // In the order xmin, xmax, ymin, ymax, with the maxima exclusive; meaningful only once
    // anyChanged is set.
    Zunder::SRECT changed{0, 0, 0, 0};
    bool anyChanged = false;
};
// The keys are plain pointers in memory the collector does not know of, so an entry means
// something only while the context's lock keeps the object alive. Entries of a map do not move, so
// adding another bitmap leaves the existing ones in place.
thread_local std::map<const Quenvar::ScriptObject*, LockedBitmap> t_lockedBitmaps;

Quenvar::BitmapDataObject* bitmapOf(Atom value) {
    return Quenvar::isObjectAtom(value) ? dynamic_cast<Quenvar::BitmapDataObject*>(Quenvar::atomObject(value))
                                        : nullptr;
}

// The copy of a bitmap the context holds locked. A copy the context does not hold is
// left over from a context that is gone, whose bitmap may have been collected; it is
// dropped.
std::map<const Quenvar::ScriptObject*, LockedBitmap>::iterator lockedBitmapOf(ExtensionContextObject* context,
                                                                              Atom value) {
    Quenvar::BitmapDataObject* bitmap = bitmapOf(value);
    auto found = bitmap ? t_lockedBitmaps.find(bitmap) : t_lockedBitmaps.end();
    // Gives end() both for a value that is no bitmap and for a bitmap without a copy. The pointer
    // alone proves nothing, as a new object may have the address of a collected one; the context's
    // lock decides.
    if (found == t_lockedBitmaps.end() || context->holdsBytes(value)) return found;
    t_lockedBitmaps.erase(found);
    return t_lockedBitmaps.end();
}

// Makes no more arguments than this on the stack, where the collector sees them.
constexpr uint32_t kMostNewObjectArguments = 16;

}  // namespace

extern "C" {

NXKResult NXKGetNativeData(NXKContext ctx, void** data) {
    // The current context only proves that a call is in progress on this thread; the data comes
    // from the context `ctx` resolves to.
    if (!ExtensionContextObject::current()) return NXKNoCallOnThread;
    if (!data) return NXKBadArgument;
    ExtensionContextObject* context = ExtensionContextObject::resolve(ctx);
    if (!context) return NXKBadArgument;
    *data = context->nativeData();
    return NXKSuccess;
}

NXKResult NXKSetNativeData(NXKContext ctx, void* data) {
    if (!ExtensionContextObject::current()) return NXKNoCallOnThread;
    ExtensionContextObject* context = ExtensionContextObject::resolve(ctx);
    if (!context) return NXKBadArgument;
    // The pointer is stored as given, and null is accepted.
    context->setNativeData(data);
    return NXKSuccess;
}

// The bounds are exact as doubles: 2147483647 is read, 2147483648 is a mismatch here but fits
// NXKReadUint32.
NXKResult NXKReadInt32(NXKObject object, int32_t* value) {
    return readIntegral(object, value, -2147483648.0, 2147483647.0);
}

// -1 fails the lower bound and is a mismatch instead of wrapping to 4294967295.
NXKResult NXKReadUint32(NXKObject object, uint32_t* value) {
    return readIntegral(object, value, 0.0, 4294967295.0);
}

NXKResult NXKReadDouble(NXKObject object, double* value) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!value) return NXKBadArgument;
    // A stale handle returns before the store and leaves the output untouched; a value of the
    // wrong kind still gets 0.0 written.
    if (!context->isValidHandle(object)) return NXKStaleObject;
    double number = 0;
    const bool isNumber = readNumber(valueOf(object), number);
    *value = number;
    return isNumber ? NXKSuccess : NXKKindMismatch;
}

NXKResult NXKReadBool(NXKObject object, uint32_t* value) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!value) return NXKBadArgument;
    *value = 0;
    // Tested after the output was cleared, so unlike in NXKReadDouble a stale handle also leaves 0
    // behind.
    if (!context->isValidHandle(object)) return NXKStaleObject;
    const Atom atom = valueOf(object);
    if (!Quenvar::isBooleanAtom(atom)) return NXKKindMismatch;
    *value = Quenvar::atomBoolean(atom) ? 1 : 0;
    return NXKSuccess;
}

NXKResult NXKReadUTF8(NXKObject object, uint32_t* length, const uint8_t** text) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!length || !text) return NXKBadArgument;
    if (!context->isValidHandle(object)) return NXKStaleObject;
    const Atom atom = valueOf(object);
    if (!Quenvar::isStringAtom(atom)) return NXKKindMismatch;
    // The holder's bytes last only as long as this local, so the text is copied into memory the
    // context keeps for the running native call.
    Quenvar::Utf8StringHolder utf8(Quenvar::atomString(atom));
    const size_t size = size_t(utf8.length);
    // One byte more than the text for the NUL, which the reported length leaves out: a two-byte
    // character takes 3 bytes and reports 2.
    uint8_t* copy = context->allocateForFrame(size + 1);
    std::memcpy(copy, utf8.data, size);
    copy[size] = 0;
    *length = uint32_t(size);
    *text = copy;
    return NXKSuccess;
}

NXKResult NXKMakeInt32(int32_t value, NXKObject* object) {
    return make(Quenvar::intToAtom(value), object);
}

NXKResult NXKMakeUint32(uint32_t value, NXKObject* object) {
    return make(Quenvar::uintToAtom(value), object);
}

NXKResult NXKMakeDouble(double value, NXKObject* object) {
    // Needs the context before make does, because the core creates the atom for a double; the
    // other primitives are made without it.
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    return make(context->core()->doubleToAtom(value), object);
}

NXKResult NXKMakeBool(uint32_t value, NXKObject* object) {
    return make(value ? Quenvar::kTrueAtom : Quenvar::kFalseAtom, object);
}

NXKResult NXKMakeUTF8(uint32_t length, const uint8_t* text, NXKObject* object) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!text || !object) return NXKBadArgument;
    // The scan stops at `length`, so text without a NUL is fine if the length is right. "hello"
    // with length 3 gives "hel", "hi" with length 10 gives "hi". Length 0 reads nothing, yet a
    // null text was already refused above.
    const size_t used = length ? strnlen(reinterpret_cast<const char*>(text), length) : 0;
    Quenvar::String* made = nullptr;
    const Thrown thrown =
        runScript(context, [&] { made = context->core()->newStringUTF8(text, int32_t(used)); });
    // Creating the string can throw; a null result is reported in the same way, and the output
    // stays untouched.
    if (thrown.happened || !made) return NXKScriptThrew;
    *object = context->enter(Quenvar::stringToAtom(made));
    return NXKSuccess;
}

NXKResult NXKReadProperty(NXKObject object, const uint8_t* name, NXKObject* value, NXKObject* thrownOut) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    // Reading a property can run a getter, and script could resize a byte array whose bytes the
    // extension still points to. So nothing is read while the context holds a lock, and this is
    // tested even before the arguments.
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!name || !value) return NXKBadArgument;
    if (!context->isValidHandle(object)) return NXKStaleObject;
    const Atom target = valueOf(object);
    // Strings are allowed besides objects, so "length" of a string can be read; numbers and
    // booleans are mismatches.
    if (!Quenvar::isObjectAtom(target) && !Quenvar::isStringAtom(target)) return NXKKindMismatch;
    Quenvar::Toplevel* toplevel = context->toplevel();
    Quenvar::AvmCore* core = context->core();
    Atom read = Quenvar::kUndefinedAtom;
    const Thrown thrown = runScript(context, [&] {
        const auto* bytes = reinterpret_cast<const char*>(name);
        // Looks only in the public namespaces, so private, protected and internal members are not
        // found. The name is interned inside the body because that can allocate.
        const Quenvar::Multiname multiname(core->publicNamespaces,
                                           core->internStringUTF8(name, int32_t(std::strlen(bytes))));
        read = toplevel->getproperty(target, &multiname, toplevel->toVTable(target));
    });
    // Written on success too, then as a handle to undefined; the result code tells whether
    // something was thrown.
    if (thrownOut) *thrownOut = context->enter(thrown.value);
    if (thrown.happened) {
        *value = context->enter(Quenvar::kUndefinedAtom);
        // A missing name on a sealed object throws a ReferenceError and gives NXKNameMissing. On a
        // dynamic object it reads as undefined and succeeds.
        return isInstanceOf(toplevel, thrown.value, Quenvar::Toplevel::kReferenceErrorClass) ? NXKNameMissing
                                                                                             : NXKScriptThrew;
    }
    *value = context->enter(read);
    return NXKSuccess;
}

NXKResult NXKGetLength(NXKObject array, uint32_t* length) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!length) return NXKBadArgument;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!context->isValidHandle(array)) return NXKStaleObject;
    const Atom target = valueOf(array);
    if (!isArray(target)) return NXKKindMismatch;
    // Read into a local first, so a throw leaves the caller's length untouched.
    uint32_t read = 0;
    if (runScript(context, [&] { read = Quenvar::atomObject(target)->getLengthProperty(); }).happened)
        return NXKScriptThrew;
    *length = read;
    return NXKSuccess;
}

NXKResult NXKGetElement(NXKObject array, uint32_t index, NXKObject* element) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!element) return NXKBadArgument;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!context->isValidHandle(array)) return NXKStaleObject;
    const Atom target = valueOf(array);
    if (!isArray(target)) return NXKKindMismatch;
    Atom read = Quenvar::kUndefinedAtom;
    const Thrown thrown =
        runScript(context, [&] { read = Quenvar::atomObject(target)->getUintProperty(index); });
    // An index past the end of a Vector throws a RangeError and is reported as a bad argument,
    // while an Array gives undefined and success. There is no output for the thrown value, so it
    // is dropped.
    if (thrown.happened)
        return isInstanceOf(context->toplevel(), thrown.value, Quenvar::Toplevel::kRangeErrorClass)
                   ? NXKBadArgument
                   : NXKScriptThrew;
    *element = context->enter(read);
    return NXKSuccess;
}

NXKResult NXKLockBytes(NXKObject byteArray, NXKByteArrayView* view) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!view) return NXKBadArgument;
    if (!context->isValidHandle(byteArray)) return NXKStaleObject;
    const Atom target = valueOf(byteArray);
    if (!Quenvar::isObjectAtom(target)) return NXKKindMismatch;
    // The same array cannot be locked twice, but others may be: unlike the functions that run
    // script, this one does not ask holdsLockedResources.
    if (context->holdsBytes(target)) return NXKResourceHeld;
    auto* bytes = dynamic_cast<Quenvar::ByteArrayObject*>(Quenvar::atomObject(target));
    if (!bytes) return NXKKindMismatch;
    // The lock is taken for an empty array as well. The view then has length 0 and null bytes, yet
    // the array must still be unlocked before functions that refuse held resources work again.
    context->lockBytes(target);
    Quenvar::ByteArray& storage = bytes->byteArray();
    const uint32_t length = storage.length();
    uint8_t* data = length ? storage.writableArray() : nullptr;
    // Length and pointer always agree: if no writable bytes are had, the view shows 0 bytes, not
    // the array's length with a null pointer.
    view->length = data ? length : 0;
    view->bytes = data;
    return NXKSuccess;
}

NXKResult NXKUnlockBytes(NXKObject byteArray) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!context->isValidHandle(byteArray)) return NXKStaleObject;
    // False means the context did not hold the array, which is answered with NXKResourceHeld
    // although nothing is locked.
    return context->unlockBytes(valueOf(byteArray)) ? NXKSuccess : NXKResourceHeld;
}

NXKResult NXKNewObject(const uint8_t* className, uint32_t argc, NXKObject argv[], NXKObject* object,
                       NXKObject* thrownOut) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    // A null argv is accepted when argc is 0. 16 arguments are the most; 17 are refused before the
    // fixed array below is filled.
    if (!className || !object || (argc && !argv) || argc > kMostNewObjectArguments) return NXKBadArgument;
    // Slot 0 is the receiver's place, filled with null, and the arguments follow from slot 1. With
    // argc 2 slots 1 and 2 are used, and construct gets the count 2 without the receiver.
    Atom arguments[kMostNewObjectArguments + 1] = {Quenvar::kNullObjectAtom};
    for (uint32_t index = 0; index < argc; ++index) {
        // Checked while copying, before anything runs, so one stale argument means that no script
        // code is started.
        if (!context->isValidHandle(argv[index])) return NXKStaleObject;
        arguments[index + 1] = valueOf(argv[index]);
    }
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(context->toplevel());
    if (!toplevel) return NXKResourceHeld;
    Atom made = Quenvar::kUndefinedAtom;
    // The class lookup is inside the body as well: an unknown name throws there, and its error id
    // is what tells NXKNameMissing from a failed constructor.
    const Thrown thrown = runScript(context, [&] {
        Quenvar::ClassClosure* type = toplevel->getClassByName(internedName(context, className));
        made = type->construct(int(argc), arguments);
    });
    if (thrownOut) *thrownOut = context->enter(thrown.value);
    if (thrown.happened)
        return errorIdOf(context, thrown.value) == Quenvar::ErrorId::ClassNotFound ? NXKNameMissing
                                                                                   : NXKScriptThrew;
    *object = context->enter(made);
    return NXKSuccess;
}

NXKResult NXKSetObjectProperty(NXKObject object, const uint8_t* name, NXKObject value, NXKObject* thrownOut) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!name) return NXKBadArgument;
    // Both handles are checked before anything is written. The target must be an object; a string,
    // which NXKReadProperty accepts, is a mismatch here.
    if (!context->isValidHandle(object) || !context->isValidHandle(value)) return NXKStaleObject;
    const Atom target = valueOf(object);
    if (!Quenvar::isObjectAtom(target)) return NXKKindMismatch;
    Quenvar::Toplevel* toplevel = context->toplevel();
    const Thrown thrown = runScript(context, [&] {
        const Quenvar::Multiname multiname(context->core()->publicNamespaces, internedName(context, name));
        toplevel->setproperty(target, &multiname, valueOf(value), toplevel->toVTable(target));
    });
    if (thrownOut) *thrownOut = context->enter(thrown.value);
    if (!thrown.happened) return NXKSuccess;
    // The two ids tell a sealed object without that name from a property that exists but cannot be
    // written. What a setter throws itself normally falls to the default.
    switch (errorIdOf(context, thrown.value)) {
        case Quenvar::ErrorId::CannotCreateProperty:
            return NXKNameMissing;
        case Quenvar::ErrorId::WriteToReadOnlyProperty:
            return NXKNotWritable;
        default:
            return NXKScriptThrew;
    }
}

NXKResult NXKSetArrayLength(NXKObject array, uint32_t length) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!context->isValidHandle(array)) return NXKStaleObject;
    const Atom target = valueOf(array);
    if (!isArray(target)) return NXKKindMismatch;
    const Thrown thrown = runScript(context, [&] { Quenvar::atomObject(target)->setLengthProperty(length); });
    if (!thrown.happened) return NXKSuccess;
    // This function has no output for the thrown value, so the result code is all the extension
    // learns of the error.
    switch (errorIdOf(context, thrown.value)) {
        case Quenvar::ErrorId::OutOfMemory:
            return NXKMemoryExhausted;
        case Quenvar::ErrorId::CannotChangeFixedVectorLength:
            return NXKNotWritable;
        default:
            return NXKScriptThrew;
    }
}

NXKResult NXKSetArrayElementAt(NXKObject array, uint32_t index, NXKObject value) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (context->holdsLockedResources()) return NXKResourceHeld;
    if (!context->isValidHandle(array) || !context->isValidHandle(value)) return NXKStaleObject;
    const Atom target = valueOf(array);
    if (!isArray(target)) return NXKKindMismatch;
    // An Array grows to take any index. A Vector of length 3 takes index 3 as an append but throws
    // a RangeError for 4, which becomes NXKBadArgument.
    const Thrown thrown =
        runScript(context, [&] { Quenvar::atomObject(target)->setUintProperty(index, valueOf(value)); });
    if (!thrown.happened) return NXKSuccess;
    return isInstanceOf(context->toplevel(), thrown.value, Quenvar::Toplevel::kRangeErrorClass)
               ? NXKBadArgument
               : NXKScriptThrew;
}

NXKResult NXKAcquireBitmapData2(NXKObject bitmapData, NXKBitmapData2* descriptor) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!descriptor) return NXKBadArgument;
    if (!context->isValidHandle(bitmapData)) return NXKStaleObject;
    const Atom target = valueOf(bitmapData);
    Quenvar::BitmapDataObject* bitmap = bitmapOf(target);
    if (!bitmap) return NXKKindMismatch;
    if (context->holdsBytes(target)) return NXKResourceHeld;
    const std::shared_ptr<render::BitmapDataCore>& core = bitmap->sharedCore();
    // A bitmap without a canvas has no pixels to copy; it is reported as not lockable now, not as
    // the wrong kind.
    if (!core || !core->hasCanvas()) return NXKResourceHeld;
    LockedBitmap locked;
    locked.core = core;
    locked.width = core->getWidth();
    locked.height = core->getHeight();
    // The factors are widened before multiplying, so the product is not computed in 32 bits.
    locked.pixels.resize(size_t(locked.width) * size_t(locked.height));
    if (!locked.pixels.empty() &&
        !core->readStoredPixels(Zunder::SRECT{0, locked.width, 0, locked.height}, locked.pixels.data()))
        return NXKResourceHeld;
    // Locked only once the copy has succeeded, so the failures above have nothing to undo.
    context->lockBytes(target);
    // Assignment replaces any stale copy left under the same address. The descriptor is filled
    // from the map's entry, because `locked` has been moved from and its vector no longer holds
    // the pixels.
    LockedBitmap& held = t_lockedBitmaps[bitmap] = std::move(locked);
    descriptor->width = uint32_t(held.width);
    descriptor->height = uint32_t(held.height);
    descriptor->hasAlpha = core->isTransparent() ? 1 : 0;
    descriptor->isPremultiplied = 1;
    // Rows follow each other without padding: at width 100 the pixel at x 3, y 2 is word 203.
    descriptor->lineStride32 = uint32_t(held.width);
    descriptor->isInvertedY = 0;
    descriptor->bits32 = held.pixels.empty() ? nullptr : held.pixels.data();
    return NXKSuccess;
}

NXKResult NXKInvalidateBitmapDataRect(NXKObject bitmapData, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!context->isValidHandle(bitmapData)) return NXKStaleObject;
    // Needs the copy made by NXKAcquireBitmapData2 on this thread; without one there is nothing to
    // mark.
    auto found = lockedBitmapOf(context, valueOf(bitmapData));
    if (found == t_lockedBitmaps.end()) return NXKResourceHeld;
    LockedBitmap& held = found->second;
    // Clamped to the bitmap in 64 bits, so no edge wraps.
    const auto clamp = [](uint64_t value, int32_t limit) {
        return int32_t(std::min<uint64_t>(value, uint64_t(limit)));
    };
    // On a bitmap 100 wide, x 90 with width 20 marks columns 90 to 99. With x 4294967295 and width
    // 2 the 64-bit sum clamps to 100 at both edges, where a 32-bit sum would wrap to 1.
    const Zunder::SRECT marked{clamp(x, held.width), clamp(uint64_t(x) + width, held.width),
                               clamp(y, held.height), clamp(uint64_t(y) + height, held.height)};
    // A rectangle that is empty or wholly outside the bitmap succeeds and marks nothing.
    if (marked.xmin >= marked.xmax || marked.ymin >= marked.ymax) return NXKSuccess;
    if (!held.anyChanged) {
        held.changed = marked;
        held.anyChanged = true;
    } else {
        // Only one bounding rectangle is kept. Marking columns 0 to 9 and then 50 to 59 gives 0 to
        // 59, so pixels written between them are stored as well.
        held.changed =
            Zunder::SRECT{std::min(held.changed.xmin, marked.xmin), std::max(held.changed.xmax, marked.xmax),
                          std::min(held.changed.ymin, marked.ymin), std::max(held.changed.ymax, marked.ymax)};
    }
    return NXKSuccess;
}

NXKResult NXKReleaseBitmapData(NXKObject bitmapData) {
    ExtensionContextObject* context = ExtensionContextObject::current();
    if (!context) return NXKNoCallOnThread;
    if (!context->isValidHandle(bitmapData)) return NXKStaleObject;
    const Atom target = valueOf(bitmapData);
    auto found = lockedBitmapOf(context, target);
    if (found == t_lockedBitmaps.end()) return NXKResourceHeld;
    // Moved out before the erase, which destroys the entry. The copy and its shared pixel store
    // thus outlive both the table entry and the context's lock.
    LockedBitmap held = std::move(found->second);
    t_lockedBitmaps.erase(found);
    context->unlockBytes(target);
    // Without a mark the copy is simply dropped, and whatever was written to it never reaches the
    // bitmap.
    if (held.anyChanged) {
        const Zunder::SRECT& area = held.changed;
        const auto rowWidth = size_t(area.xmax - area.xmin);
        // Packs the changed part tightly, as storePixels gets no stride. For columns 10 to 29 and
        // rows 5 to 7 that is 20 times 3, or 60 words, and row 5 is taken from offset 5 times the
        // bitmap's width plus 10.
        std::vector<uint32_t> rows(rowWidth * size_t(area.ymax - area.ymin));
        for (int32_t row = area.ymin; row < area.ymax; ++row)
            std::copy_n(held.pixels.data() + size_t(row) * size_t(held.width) + size_t(area.xmin), rowWidth,
                        rows.data() + size_t(row - area.ymin) * rowWidth);
        held.core->storePixels(area, rows.data());
    }
    return NXKSuccess;
}

NXKResult NXKPostStatusEvent(NXKContext ctx, const uint8_t* code, const uint8_t* level) {
    // No current context is asked for, since this may run on any thread. Whether `ctx` still
    // stands for a live context is left to post, and a retired one gives NXKBadArgument too.
    if (!ctx || !code || !level) return NXKBadArgument;
    // Both texts must end in NUL; they become std::string copies for the call, so the extension
    // may reuse its buffers once this returns.
    return Quenvar::ExtensionNativeContext::post(ctx, reinterpret_cast<const char*>(code),
                                                 reinterpret_cast<const char*>(level))
               ? NXKSuccess
               : NXKBadArgument;
}

}  // extern "C"
