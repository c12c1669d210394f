#pragma once
// The plain-function interface through which native extension code, linked into the
// executable, reads and makes script values and reports to its context. Every function
// but NXKPostStatusEvent works only on the thread whose extension call is in progress
// and only on the innermost context of that thread: handles are the values' atoms,
// valid until the outermost call on that context returns (primitive values and the
// null handle are valid everywhere). Failures are result codes; nothing throws into
// extension code, and out-parameters stay untouched on failure unless said otherwise.

#include <cstdint>

extern "C" {

typedef void* NXKObject;
typedef void* NXKContext;

typedef enum {
    NXKSuccess = 0,
    NXKNameMissing = 1,
    NXKStaleObject = 2,
    NXKKindMismatch = 3,
    NXKScriptThrew = 4,
    NXKBadArgument = 5,
    NXKNotWritable = 6,
    NXKNoCallOnThread = 7,
    NXKResourceHeld = 8,
    NXKMemoryExhausted = 9,
} NXKResult;

typedef NXKObject (*NXKFunction)(NXKContext ctx, void* functionData, uint32_t argc, NXKObject argv[]);

typedef struct {
    const uint8_t* name;
    void* functionData;
    NXKFunction function;
} NXKNamedFunction;

// Filled by NXKLockBytes: the bytes are writable in place until NXKUnlockBytes.
typedef struct {
    uint32_t length;
    uint8_t* bytes;  // null when the length is 0
} NXKByteArrayView;

// Filled by NXKAcquireBitmapData2: the pixels as premultiplied 0xAARRGGBB words, row by
// row from the top, writable until NXKReleaseBitmapData; written pixels count once their
// rectangle is marked with NXKInvalidateBitmapDataRect.
typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;  // always 1
    uint32_t lineStride32;     // words per row
    uint32_t isInvertedY;
    uint32_t* bits32;  // null when the bitmap has no pixels
} NXKBitmapData2;

typedef void (*NXKContextInitializer)(void* extensionData, const uint8_t* contextType, NXKContext ctx,
                                      uint32_t* functionCount, const NXKNamedFunction** functions);
typedef void (*NXKContextFinalizer)(NXKContext ctx);
typedef void (*NXKExtensionInitializer)(void** extensionData, NXKContextInitializer* contextInitializer,
                                        NXKContextFinalizer* contextFinalizer);
typedef void (*NXKExtensionFinalizer)(void* extensionData);

NXKResult NXKGetNativeData(NXKContext ctx, void** data);
NXKResult NXKSetNativeData(NXKContext ctx, void* data);

// Integral numbers within the type's range only (3.5 and NaN are mismatches).
NXKResult NXKReadInt32(NXKObject object, int32_t* value);
NXKResult NXKReadUint32(NXKObject object, uint32_t* value);
// Stores 0.0 for a value that is no number.
NXKResult NXKReadDouble(NXKObject object, double* value);
// Stores 0 for a stale handle or a value that is no boolean.
NXKResult NXKReadBool(NXKObject object, uint32_t* value);
// A NUL-terminated copy valid until the native call that asked for it returns.
NXKResult NXKReadUTF8(NXKObject object, uint32_t* length, const uint8_t** text);

NXKResult NXKMakeInt32(int32_t value, NXKObject* object);
NXKResult NXKMakeUint32(uint32_t value, NXKObject* object);
NXKResult NXKMakeDouble(double value, NXKObject* object);
NXKResult NXKMakeBool(uint32_t value, NXKObject* object);
// The first min(length, strlen(text)) bytes; length 0 makes the empty string.
NXKResult NXKMakeUTF8(uint32_t length, const uint8_t* text, NXKObject* object);

// A property of an object or string; `thrown` (may be null) receives what script threw.
NXKResult NXKReadProperty(NXKObject object, const uint8_t* name, NXKObject* value, NXKObject* thrown);
// The length and elements of an Array or Vector.
NXKResult NXKGetLength(NXKObject array, uint32_t* length);
NXKResult NXKGetElement(NXKObject array, uint32_t index, NXKObject* element);

// A ByteArray's bytes; the context holds it (and most functions answer
// NXKResourceHeld) until it is unlocked, across calls.
NXKResult NXKLockBytes(NXKObject byteArray, NXKByteArrayView* view);
NXKResult NXKUnlockBytes(NXKObject byteArray);

// A new instance of the class of that fully qualified name ("Array", "Date",
// "vantor.utils.ByteArray", ...) made from the arguments in order. NXKNameMissing for a
// class that is not defined (1065), NXKScriptThrew for any other error of its
// construction; `thrown` (may be null) receives what script threw.
NXKResult NXKNewObject(const uint8_t* className, uint32_t argc, NXKObject argv[], NXKObject* object,
                       NXKObject* thrown);
// Writes a public property (a null handle writes null): NXKNameMissing when it cannot be
// created (1056), NXKNotWritable when it is read-only (1074), NXKScriptThrew for other
// errors, NXKKindMismatch for a value that is no object.
NXKResult NXKSetObjectProperty(NXKObject object, const uint8_t* name, NXKObject value, NXKObject* thrown);
// The length and elements of an Array or Vector: NXKMemoryExhausted when memory runs out
// (1000), NXKNotWritable for a fixed-length Vector (1126), NXKScriptThrew for other
// errors.
NXKResult NXKSetArrayLength(NXKObject array, uint32_t length);
NXKResult NXKSetArrayElementAt(NXKObject array, uint32_t index, NXKObject value);

// A BitmapData's pixels; the context holds it (as a locked byte array) until released.
// NXKKindMismatch for another value, NXKResourceHeld when it cannot be locked now.
NXKResult NXKAcquireBitmapData2(NXKObject bitmapData, NXKBitmapData2* descriptor);
// NXKResourceHeld when the bitmap is not locked.
NXKResult NXKInvalidateBitmapDataRect(NXKObject bitmapData, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height);
NXKResult NXKReleaseBitmapData(NXKObject bitmapData);

// Queues a "status" event for the context's script object; any thread, no call needed.
NXKResult NXKPostStatusEvent(NXKContext ctx, const uint8_t* code, const uint8_t* level);

}  // extern "C"
