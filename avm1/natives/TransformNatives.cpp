// The ColorTransform (class id 1105) and Transform (class id 1106) natives.
//
// A ColorTransform object (kind 37) keeps eight doubles as its native data, in the
// order red, green, blue, alpha, each as (multiplier, offset); its finalizer frees
// them. A Transform object (kind 38) keeps the handle of its clip's script object, so
// every call finds the clip again and a Transform of a removed clip does nothing.

#include <cstdint>
#include <cstring>
#include <memory>

#include "api/geom/StageGeometry.h"
#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"

namespace avm1 {

namespace {

using coreplayer::SObject;

// Positions in the record.
enum ColorField : int {
    // Multipliers sit at even positions and each offset directly after its multiplier, so channel
    // c occupies 2c and 2c + 1 (blue, channel 2, has 4 and 5). concatColorTransform computes
    // positions this way.
    kRedMultiplier = 0,
    kRedOffset = 1,
    kGreenMultiplier = 2,
    kGreenOffset = 3,
    kBlueMultiplier = 4,
    kBlueOffset = 5,
    kAlphaMultiplier = 6,
    kAlphaOffset = 7,
};

// Leaves a color unchanged. The constructor starts from it, so an argument count it does not
// handle still gives a usable record.
constexpr double kIdentity[8] = {1, 0, 1, 0, 1, 0, 1, 0};

// From 101 to 118 odd indexes read and even ones write; the handler tells setters from getters by
// that parity alone.
enum ColorTransformIndex : uint64_t {
    kColorConstruct = 0,
    kConcat = 1,
    kFirstColorAccessor = 101,
    kGetRgb = 117,
    kSetRgb = 118,
};

// The record field of each getter/setter pair from 101 on.
constexpr int kAccessorFields[8] = {kAlphaMultiplier, kRedMultiplier, kGreenMultiplier, kBlueMultiplier,
                                    kAlphaOffset,     kRedOffset,     kGreenOffset,     kBlueOffset};

// 104 and 108 have no entry: calls with them end in the handler's default case and change nothing.
enum TransformIndex : uint64_t {
    kTransformConstruct = 0,
    kGetMatrix = 101,
    kSetMatrix = 102,
    kGetConcatenatedMatrix = 103,
    kGetColorTransform = 105,
    kSetColorTransform = 106,
    kGetConcatenatedColorTransform = 107,
    kGetPixelBounds = 109,
};

// Pairs with the systemAlloc in constructColorTransform; the data is that pointer stored as an
// integer.
void freeColorRecord(ScriptObject*, uint64_t data) {
    Zunder::systemFree(reinterpret_cast<void*>(data));
}

// The handle is a collected object: nothing to free.
void keepTransformHandle(ScriptObject*, uint64_t) {}

// The kind test must come before the cast, because native data means something else in objects of
// other kinds (a Transform keeps a handle there).
double* colorRecordOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    if (!object || object->kind != kColorTransformObjectKind) return nullptr;
    return reinterpret_cast<double*>(object->nativeData());
}

// Offsets truncated toward zero as 32-bit integers (NaN and out-of-range values as 0).
int32_t offsetBits(double offset) {
    // The range is tested before the cast because converting a double that does not fit is
    // undefined in C++. The lower bound is one below the smallest integer since truncation comes
    // first: -2147483648.5 becomes -2147483648, which still fits. NaN fails both comparisons.
    return offset > -2147483649.0 && offset < 2147483648.0 ? int32_t(offset) : 0;
}

void constructColorTransform(NativeCallInfo& call) {
    ScriptObject* self = objectOf(call.thisValue);
    if (!call.constructing || !self || !self->isPlainObject()) return;
    ScriptRuntime& player = *call.player;
    double values[8];
    std::memcpy(values, kIdentity, sizeof values);
    // Eight or more arguments set every field and a single one is read as a transform object;
    // none, or two to seven, leave the identity.
    if (call.argc >= 8) {
        // Multipliers first, then offsets, each red, green, blue, alpha.
        constexpr int kArgumentFields[8] = {kRedMultiplier,   kGreenMultiplier, kBlueMultiplier,
                                            kAlphaMultiplier, kRedOffset,       kGreenOffset,
                                            kBlueOffset,      kAlphaOffset};
        // The argument order differs from the record order: argument 1 (green multiplier) goes to
        // field 2 and argument 5 (green offset) to field 3.
        for (int i = 0; i < 8; ++i) values[kArgumentFields[i]] = player.atomToNumber(call.args[i], 0);
    } else if (call.argc == 1) {
        readColorTransformObject(call.args[0], values);
    }
    auto* record = static_cast<double*>(Zunder::systemAlloc(sizeof values, 0));
    // Returning before the kind is set leaves the object without a record, so later calls on it
    // find none in colorRecordOf.
    if (!record) return;
    std::memcpy(record, values, sizeof values);
    // From here the object owns the record, and the finalizer releases it.
    self->kind = kColorTransformObjectKind;
    self->setNativeData(reinterpret_cast<uint64_t>(record));
    self->setNativeFinalizer(freeColorRecord);
}

// The argument's transform first, then this one.
void concatColorTransform(double* record, ScriptAtom value) {
    // The argument is copied out in full before the record changes, so concatenating an object
    // with itself works on its old values.
    double other[8];
    if (!readColorTransformObject(value, other)) return;
    for (int channel = 0; channel < 4; ++channel) {
        const int m = 2 * channel;
        // The offset must be updated first because it needs the old multiplier. With record (2,
        // 10) and argument (0.5, 20) the offset becomes 10 + 2 * 20 = 50 and the multiplier 1,
        // which equals 2 * (0.5c + 20) + 10.
        record[m + 1] += record[m] * other[m + 1];
        record[m] *= other[m];
    }
}

}  // namespace

// Object arguments are converted before the record is looked up, so no record pointer is held
// across those conversions. Calls on an object without a record leave the result untouched.
void colorTransformNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const uint64_t index = call.nativeData;
    if (index == kColorConstruct && call.argc >= 8) {
        for (int i = 0; i < 8; ++i) player.convertObjectToNumber(call.args[i]);
    } else if (index >= kFirstColorAccessor + 1 && index <= kSetRgb && index % 2 == 0 && call.argc >= 1) {
        player.convertObjectToNumber(call.args[0]);
    }
    if (index == kColorConstruct) {
        constructColorTransform(call);
        return;
    }
    double* record = colorRecordOf(call.thisValue);
    if (!record) return;
    if (index == kConcat) {
        if (call.argc >= 1) concatColorTransform(record, call.args[0]);
        return;
    }
    if (index < kFirstColorAccessor || index > kSetRgb) return;
    const bool setter = index % 2 == 0;
    if (setter && call.argc < 1) return;
    if (index == kGetRgb) {
        // Offsets are not clamped to a byte: red 255, green 128, blue 0 gives 0xFF8000, but green
        // 256 spills into red's lowest bit. The shifts are done unsigned so that negative offsets
        // are well defined.
        const int32_t rgb = int32_t(uint32_t(offsetBits(record[kRedOffset])) << 16 |
                                    uint32_t(offsetBits(record[kGreenOffset])) << 8 |
                                    uint32_t(offsetBits(record[kBlueOffset])));
        call.result.setNumber(player.collector(), rgb);
    } else if (index == kSetRgb) {
        const int32_t rgb = player.atomToInt(call.args[0]);
        // With zero multipliers the offsets alone decide the color; 0x336699 stores 51, 102 and
        // 153. Both alpha fields keep their values.
        record[kRedMultiplier] = record[kGreenMultiplier] = record[kBlueMultiplier] = 0;
        record[kRedOffset] = (rgb >> 16) & 0xFF;
        record[kGreenOffset] = (rgb >> 8) & 0xFF;
        record[kBlueOffset] = rgb & 0xFF;
    } else {
        // A getter and its setter share one slot by integer division: 103 and 104 both give 1, the
        // red multiplier, and 109 and 110 give 4, the alpha offset.
        double& field = record[kAccessorFields[(index - kFirstColorAccessor) / 2]];
        if (setter)
            field = player.atomToNumber(call.args[0], 0);
        else
            call.result.setNumber(player.collector(), field);
    }
}

namespace {

void constructTransform(NativeCallInfo& call) {
    ScriptObject* self = objectOf(call.thisValue);
    if (!self) return;
    const ScriptAtom clip = call.arg(0);
    if (!call.constructing || call.argc != 1 || clip.unboxed().kind() != kMovieClipKind) {
        // Anything but a construction with exactly one movie clip replaces `this` with undefined
        // instead of leaving a half-made Transform.
        call.thisValue = ScriptAtom::undefined();
        return;
    }
    if (!self->isPlainObject()) return;
    coreplayer::ScriptThread* timeline = clip.getSObject(*call.player);
    if (!timeline || !timeline->rootObject) {
        // A clip value can outlive its timeline; the object then keeps its plain kind and holds no
        // handle.
        self->setNativeData(0);
        return;
    }
    DisplayScriptObject* clipObject = timeline->clipObject.get();
    self->kind = kTransformObjectKind;
    self->setNativeDataObject(clipObject ? clipObject->getHandle() : nullptr);
    self->setNativeFinalizer(keepTransformHandle);
}

}  // namespace

void transformNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const uint64_t index = call.nativeData;
    if (call.movie) {
        // The token is taken before the matrix argument is converted and held by shared ownership,
        // so it can still be asked afterwards whether the movie lost its timeline during the
        // conversion. If it did, nothing further is touched.
        std::shared_ptr<coreplayer::LivenessToken> token = call.movie->getLivenessToken();
        if (index == kSetMatrix && call.argc >= 1) copyMatrixNumbers(player, call.args[0]);
        if (!token->timeline) return;
    } else if (index == kSetMatrix && call.argc >= 1) {
        copyMatrixNumbers(player, call.args[0]);
    }
    if (index == kTransformConstruct) {
        constructTransform(call);
        return;
    }
    // Looked up after the conversion, so the clip is found as it stands now.
    SObject* object = transformObjectTarget(call.thisValue);
    if (!object) return;
    switch (index) {
        case kGetMatrix:
            buildMatrixObject(call, object->matrix);
            break;
        case kSetMatrix: {
            Zunder::MATRIX matrix;
            // Read into a local first: an unreadable argument leaves the clip's matrix as it was
            // and marks no change.
            if (call.argc < 1 || !readMatrix(player, call.args[0], matrix)) break;
            object->setMatrix(matrix);
            markDisplayScriptChange(object);
            break;
        }
        case kGetConcatenatedMatrix: {
            Zunder::MATRIX concatenated;
            if (Quenvar::concatenatedStageMatrix(object, concatenated)) buildMatrixObject(call, concatenated);
            break;
        }
        case kGetPixelBounds: {
            Quenvar::PixelRect bounds;
            if (Quenvar::stagePixelBounds(object, bounds))
                buildRectangleObject(call, bounds.x, bounds.y, bounds.width, bounds.height);
            break;
        }
        case kGetColorTransform:
            buildColorTransformObject(call, object->aux().colorTransform);
            break;
        case kSetColorTransform: {
            double values[8];
            if (call.argc < 1 || !readColorTransformObject(call.args[0], values)) break;
            Zunder::ColorTransform transform;
            // Script-side transforms are eight doubles while the node takes a
            // Zunder::ColorTransform, hence the conversion before setting.
            colorTransformFromDoubles(values, transform);
            object->setColorTransform(transform);
            markDisplayScriptChange(object);
            break;
        }
        case kGetConcatenatedColorTransform: {
            Zunder::ColorTransform concatenated;
            object->getConcatenatedColorTransform(concatenated);
            buildColorTransformObject(call, concatenated);
            break;
        }
        default:
            break;
    }
}

}  // namespace avm1
