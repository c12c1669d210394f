// The native handler of MovieClipLoader objects (112), by method index: the constructor
// (0), loadClip (100), getProgress (101) and unloadClip (102).
//
// A target is a clip, a string or name (normalised relative to the calling movie: a
// level name stays, other text becomes the "/" path of the clip it names, "_level0" for
// the root of level 0) or a level number. Loading into a level, or into a clip that is a
// level's root, needs the caller's right to act on the root movie's content; unloading
// does not. A load goes to the player's queue with its clip-load record, through which
// the loading code tells the listeners of the load (ClipLoadRecord.h); when the loader's
// "checkPolicyFile" is true a policy check of the URL runs first, and whatever its
// verdict the request is queued.

#include <strings.h>

#include <memory>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/ClipLoadRecord.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/AccessDecisions.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

enum MovieClipLoaderMethod : uint32_t {
    kLoaderConstructor = 0,
    kLoadClip = 100,
    kGetProgress = 101,
    kUnloadClip = 102,
};

// A target turned into the request's target text.
struct ClipTarget {
    bool valid = false;
    std::string text;
    int32_t level = -1;       // a level number given as a number
    bool namesLevel = false;  // the text names a level
};

bool isTargetText(ScriptAtom value) {
    return value.kind() == kStringKind || value.kind() == kNameKind;
}

coreplayer::SObject* clipOfValue(NativeCallInfo& call, ScriptAtom value) {
    coreplayer::ScriptThread* timeline = value.getSObject(*call.player);
    return timeline ? timeline->rootObject.get() : nullptr;
}

// The "/" path of a clip; the root of level 0 is "_level0".
std::string slashPathOf(coreplayer::CorePlayer& player, coreplayer::SObject* clip) {
    std::string path;
    if (!player.getTargetPath(path, clip, '/', false) || path.empty()) path = "_level0";
    return path;
}

// Whether the clip's dotted path is a level's name: the clip is a level's root.
bool namesLevel(coreplayer::CorePlayer& player, coreplayer::SObject* clip) {
    return player.parseLevelName(player.getTargetPath(clip, '.'), false) >= 0;
}

ClipTarget loadTargetOf(NativeCallInfo& call, coreplayer::CorePlayer& player, ScriptAtom value) {
    ClipTarget target;
    value = value.unboxed();
    if (value.kind() == kMovieClipKind) {
        coreplayer::SObject* clip = clipOfValue(call, value);
        if (!clip) return target;
        target.text = slashPathOf(player, clip);
        target.namesLevel = namesLevel(player, clip);
        target.valid = true;
    } else if (isTargetText(value)) {
        const std::string text = textOfAtom(&player, value);
        if (player.parseLevelName(text, false) >= 0) {
            target.text = text;
            target.namesLevel = true;
            target.valid = true;
            return target;
        }
        coreplayer::SObject* base = call.movie ? call.movie->rootObject.get() : player.levelRoot(0);
        coreplayer::SObject* clip =
            player.findTargetClip(base, text.c_str(), call.movie ? call.movie->movie : nullptr);
        if (!clip) return target;
        target.text = slashPathOf(player, clip);
        target.namesLevel = namesLevel(player, clip);
        target.valid = true;
    } else if (value.kind() == kIntegerKind || value.kind() == kNumberKind) {
        target.level = player.atomToInt(value);
        target.text = "_level" + std::to_string(target.level);
        target.namesLevel = true;
        target.valid = true;
    }
    return target;
}

// Whether the caller may act on the root movie's content, as a load into a level needs.
bool mayActOnRoot(coreplayer::CorePlayer& player, coreplayer::SecurityContext* context) {
    coreplayer::ScriptPlayer* root = player.rootMovie;
    return !root || !root->securityContext || net::canAccess(context, root->securityContext);
}

bool startsWithScriptCall(const std::string& url) {
    return url.size() >= 11 && strncasecmp(url.c_str(), "asfunction:", 11) == 0;
}

void construct(NativeCallInfo& call, coreplayer::CorePlayer& player, ScriptObject* object) {
    if (!call.constructing || !object->isPlainObject()) return;
    constexpr uint32_t kHidden = kMemberDontEnum | kMemberDontDelete;
    object->kind = kMovieClipLoaderKind;
    ScriptObject* listeners = player.createArray(1);
    listeners->setMember(player.nameOf("0"), object->atom(), 0);
    object->setMember(player.interned().listeners, listeners->atom(), kHidden);
    coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    if (context && context->swfVersion >= 9) {
        ScriptAtom falsehood;
        falsehood.setBoolean(0);
        object->setMember(player.nameOf("checkPolicyFile"), falsehood, kHidden);
    }
}

void loadClip(NativeCallInfo& call, coreplayer::CorePlayer& player, ScriptObject* loader) {
    if (call.argc < 2) return;
    call.result.setBoolean(0);
    if (!isTargetText(call.args[0])) return;
    coreplayer::QueuedUrlRequest request;
    request.kind = coreplayer::QueuedUrlRequest::kTargetIsClipPath;
    request.url = textOfAtom(&player, call.args[0]);
    if (startsWithScriptCall(request.url)) return;
    coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    const ClipTarget target = loadTargetOf(call, player, call.args[1]);
    if (!target.valid) return;
    if (target.namesLevel && !mayActOnRoot(player, context)) return;
    if (target.namesLevel) request.kind &= ~coreplayer::QueuedUrlRequest::kTargetIsClipPath;
    request.target = target.text;
    request.securityContext = context;
    request.targetObject = std::make_shared<ClipLoadRecord>(
        &player, loader, target.level >= 0 ? "" : target.text, target.level >= 0 ? target.level : 0);

    ScriptMember* check = loader->findOwnMemberByName("checkPolicyFile");
    if (check && player.atomToBoolean(check->value.get())) {
        // The verdict only reaches a connected debugger: the load goes on either way.
        const net::UrlResolution base(context ? context->url : std::string());
        net::StreamPolicyRequest policy;
        policy.url = net::UrlResolution(request.url, &base).url();
        policy.context = context;
        auto held = std::make_shared<coreplayer::QueuedUrlRequest>(std::move(request));
        coreplayer::CorePlayer* owner = &player;
        player.streamAccess().startPolicyCheck(
            policy, [owner, held, target = policy.url, requester = base.url()](bool allowed) {
                if (!allowed) owner->reportSandboxViolation(target, requester, 0);
                if (!owner->closing) owner->addUrlRequest(std::move(*held));
            });
    } else if (!player.addUrlRequest(std::move(request))) {
        return;
    }
    call.result.setBoolean(1);
}

void setCount(coreplayer::CorePlayer& player, ScriptObject* object, const char* name, int64_t count) {
    ScriptAtom value;
    value.setNumber(player.heap(), double(count < 0 ? 0 : count));
    object->setMember(player.nameOf(name), value, 0);
}

void getProgress(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    if (call.argc < 1) return;
    const ScriptAtom value = call.args[0].unboxed();
    if (value.kind() != kMovieClipKind && !isTargetText(value) && value.kind() != kIntegerKind &&
        value.kind() != kNumberKind)
        return;
    ScriptObject* progress = player.createObject(0);
    call.result = progress->atom();
    const ClipTarget target = loadTargetOf(call, player, value);
    if (!target.valid) return;
    coreplayer::SObject* clip = target.level >= 0 ? player.levelRoot(target.level) : nullptr;
    if (!clip) {
        const int32_t level = player.parseLevelName(target.text, false);
        clip = level >= 0 ? player.levelRoot(level)
                          : player.findTargetClip(player.levelRoot(0), target.text.c_str(), player.rootMovie);
    }
    coreplayer::ScriptThread* timeline = clip ? clip->timeline.get() : nullptr;
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie.get() : nullptr;
    if (!movie) return;
    int64_t loaded = 0, total = 0;
    if (movie->contentKind & coreplayer::ScriptPlayer::kImageContent) {
        loaded = movie->bytesReceived;
        total = movie->bytesTotal;
    } else if (timeline == movie) {
        loaded = movie->bytesAvailable;
        total = movie->fileLength;
    } else {
        loaded = movie->bytesAvailable;
        total = clip->character && clip->character->dataLength != coreplayer::SCharacter::kUnknownDataLength
                    ? int64_t(clip->character->dataLength)
                    : 0;
    }
    setCount(player, progress, "bytesLoaded", loaded);
    setCount(player, progress, "bytesTotal", total);
}

void unloadClip(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    if (call.argc < 1) return;
    call.result.setBoolean(0);
    const ClipTarget target = loadTargetOf(call, player, call.args[0]);
    if (!target.valid) return;
    coreplayer::QueuedUrlRequest request;
    request.kind = target.namesLevel ? 0 : coreplayer::QueuedUrlRequest::kTargetIsClipPath;
    request.target = target.text;
    request.securityContext = callerSecurityContext(&player, call);
    if (player.addUrlRequest(std::move(request))) call.result.setBoolean(1);
}

}  // namespace

void movieClipLoaderNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    player.coerceToObject(call.thisValue);
    ScriptObject* object = objectOf(call.thisValue);
    if (!object) return;
    const auto method = uint32_t(call.nativeData);
    if (method == kLoaderConstructor) return construct(call, player, object);
    if (object->kind != kMovieClipLoaderKind) return;
    switch (method) {
        case kLoadClip:
            return loadClip(call, player, object);
        case kGetProgress:
            return getProgress(call, player);
        case kUnloadClip:
            return unloadClip(call, player);
        default:
            return;
    }
}

}  // namespace avm1
