// The clip colour natives (class id 700): a colour object recolours the clip its
// `target` member names, reading and writing the clip's integer colour transform
// (multipliers in 8.8, offsets, alpha first in the record).

#include <cstdint>

#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/geom/ColorTransform.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

using coreplayer::SObject;
using Zunder::ColorTransform;

enum ClipColorIndex : uint64_t { kApplyRgb = 0, kApplyTransform = 1, kReadRgb = 2, kReadTransform = 3 };

// The members of a transform object, each with its channel and whether it is the
// multiplier (a percentage) or the offset; the order `readTransform` writes them in.
struct TransformMember {
    const char* name;
    ColorTransform::Channel channel;
    bool multiplier;
};
constexpr TransformMember kTransformMembers[8] = {
    {"ra", ColorTransform::kRed, true},   {"rb", ColorTransform::kRed, false},
    {"ga", ColorTransform::kGreen, true}, {"gb", ColorTransform::kGreen, false},
    {"ba", ColorTransform::kBlue, true},  {"bb", ColorTransform::kBlue, false},
    {"aa", ColorTransform::kAlpha, true}, {"ab", ColorTransform::kAlpha, false},
};
constexpr const char* kTransformNames[8] = {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"};

// The clip the colour object's `target` names from the calling movie, when the caller
// may recolour it.
SObject* targetClip(coreplayer::CorePlayer& player, const NativeCallInfo& call, ScriptObject* self) {
    ScriptMember* target = self->findOwnMemberByName("target");
    if (!target || target->value.get().isUndefined()) return nullptr;
    char* path = player.atomToCString(target->value.get());
    SObject* base = call.movie ? call.movie->rootObject : nullptr;
    SObject* clip =
        path ? player.findTargetClipChecked(base, path, call.movie ? call.movie->movie.get() : nullptr)
             : nullptr;
    Zunder::systemFree(path);
    if (!clip) return nullptr;
    // Application content's clips are recoloured only by application content.
    coreplayer::SecurityContext* owner = clip->timeline ? player.securityContextOf(clip->timeline) : nullptr;
    coreplayer::SecurityContext* running = player.runningSecurityContext;
    if (owner && owner->sandboxType == coreplayer::SecurityContext::kApplication && running &&
        running != owner)
        return nullptr;
    return clip;
}

void applyRgb(coreplayer::CorePlayer& player, ColorTransform& transform, ScriptAtom value) {
    const int32_t rgb = player.atomToIntStrict(value);
    for (ColorTransform::Channel channel :
         {ColorTransform::kRed, ColorTransform::kGreen, ColorTransform::kBlue})
        transform.pairs[channel].multiplier = 0;
    transform.pairs[ColorTransform::kRed].offset = int16_t((rgb >> 16) & 0xFF);
    transform.pairs[ColorTransform::kGreen].offset = int16_t((rgb >> 8) & 0xFF);
    transform.pairs[ColorTransform::kBlue].offset = int16_t(rgb & 0xFF);
}

// Only the members the object has change; percentages become 8.8 multipliers, and every
// value keeps its low 16 bits.
void applyTransform(coreplayer::CorePlayer& player, ColorTransform& transform, ScriptObject* source) {
    for (const TransformMember& member : kTransformMembers) {
        ScriptMember* found = source->findOwnMemberByName(member.name);
        if (!found) continue;
        const ScriptAtom value = found->value.get();
        ColorTransform::Pair& pair = transform.pairs[member.channel];
        if (member.multiplier) {
            const double scaled = player.atomToDoubleStrict(value, 0) * 256 / 100;
            pair.multiplier =
                int16_t(uint32_t(scaled > -2147483649.0 && scaled < 2147483648.0 ? int32_t(scaled) : 0));
        } else {
            pair.offset = int16_t(uint32_t(player.atomToIntStrict(value)));
        }
    }
}

void readTransform(coreplayer::CorePlayer& player, NativeCallInfo& call, const ColorTransform& transform) {
    ScriptObject* result = player.createObject(0);
    call.result = result->atom();
    for (const TransformMember& member : kTransformMembers) {
        const ColorTransform::Pair& pair = transform.pairs[member.channel];
        ScriptAtom value;
        value.setNumber(player.collector(),
                        member.multiplier ? pair.multiplier * 100 * 0.00390625 : pair.offset);
        result->setMember(player.nameOf(member.name), value, 0);
    }
    player.linkToGlobalClass(result, player.nameOf("Object"), false);
}

}  // namespace

void clipColorNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    if (call.argc >= 1 && index == kApplyRgb) {
        player.convertObjectToNumber(call.args[0]);
    } else if (call.argc >= 1 && index == kApplyTransform) {
        player.coerceToObject(call.args[0]);
        copyNamedNumbers(player, call.args[0], kTransformNames, 8);
    }
    ScriptObject* self = objectOf(call.thisValue);
    if (!self || index > kReadTransform) return;
    SObject* clip = targetClip(player, call, self);
    if (!clip) return;
    ColorTransform transform = clip->aux().colorTransform;
    switch (index) {
        case kApplyRgb:
            if (call.argc < 1) return;
            applyRgb(player, transform, call.args[0]);
            break;
        case kApplyTransform: {
            ScriptObject* source = call.argc >= 1 ? player.atomToObject(call.args[0]) : nullptr;
            if (!source) return;
            applyTransform(player, transform, source);
            break;
        }
        case kReadRgb: {
            const int32_t rgb = int32_t(uint32_t(transform.pairs[ColorTransform::kRed].offset) << 16 |
                                        uint32_t(transform.pairs[ColorTransform::kGreen].offset) << 8 |
                                        uint32_t(transform.pairs[ColorTransform::kBlue].offset));
            call.result.setNumber(player.collector(), rgb);
            return;
        }
        default:
            return readTransform(player, call, transform);
    }
    transform.updateFlags();
    clip->setColorTransform(transform);
    clip->setDirty(SObject::kDirty);
    clip->flags |= SObject::kScriptControlled;
}

}  // namespace avm1
