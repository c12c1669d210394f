#include "api/text/LegacyImageLoad.h"

#include <memory>
#include <string>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlResolution.h"
#include "text/classic/RichEdit.h"

namespace Quenvar {

namespace {

using coreplayer::kTwipsPerPixel;

// The holder's path from its level with "/" separators, whatever code runs: a path
// relative to running code of another level would name another clip.
std::string holderPath(const coreplayer::CorePlayer& player, const coreplayer::SObject& holder) {
    std::vector<const coreplayer::SObject*> nodes;
    const coreplayer::SObject* node = &holder;
    while (node && node->character &&
           node->characterType != int32_t(coreplayer::CharacterType::MainMovieClip)) {
        nodes.push_back(node);
        node = node->parent.get();
    }
    std::string path;
    if (node && node->characterType == int32_t(coreplayer::CharacterType::MainMovieClip))
        if (const int32_t level = player.levelOfRoot(node); level != 0)
            path = "_level" + std::to_string(level);
    for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) path += "/" + (*at)->name;
    return path;
}

// Whether a name read as the last segment of a target path names the child it belongs
// to: the id of an img tag may come from outside, and a separator or one of the path's
// own words in it would send the load into another clip.
bool isPlainPathSegment(const std::string& name) {
    if (name.empty() || name.find_first_of("/:.") != std::string::npos) return false;
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return lower != "_root" && lower != "_parent" && lower != "_global" && lower.rfind("_level", 0) != 0;
}

// A closed rectangle without fill from the origin: the loaded clip's extent is the
// image's whatever the content draws.
void outline(coreplayer::SObject& object, int32_t width, int32_t height) {
    coreplayer::GraphicsCommandList* drawing = object.ensureGraphics();
    if (!drawing) return;
    const int32_t right = int32_t(int64_t(width) * kTwipsPerPixel);
    const int32_t bottom = int32_t(int64_t(height) * kTwipsPerPixel);
    drawing->moveTo(&object, 0, 0);
    drawing->lineTo(&object, right, 0);
    drawing->lineTo(&object, right, bottom);
    drawing->lineTo(&object, 0, bottom);
    drawing->lineTo(&object, 0, 0);
}

}  // namespace

void LegacyImageLoad::queue(textclassic::RichEdit& field, const textclassic::ImageTag& image,
                            coreplayer::SObject& holder) {
    coreplayer::CorePlayer* player = holder.player;
    const coreplayer::ScriptPlayer* movie = field.movie();
    coreplayer::SecurityContext* context = movie ? movie->securityContext : nullptr;
    if (!player || !context || image.src.empty() || !isPlainPathSegment(holder.name)) return;
    coreplayer::QueuedUrlRequest request;
    request.url = image.src;
    request.target = holderPath(*player, holder);
    request.kind = coreplayer::QueuedUrlRequest::kTargetIsClipPath;
    request.securityContext = context;
    request.targetObject = std::make_shared<LegacyImageLoad>();
    if (!image.checkPolicyFile) {
        player->addUrlRequest(std::move(request));
        return;
    }
    net::PolicyFileManager* manager = player->policyFileManager();
    if (!manager) return;
    auto check = std::make_unique<net::UrlPolicyCheck>();
    check->requesterUrl = context->url;
    check->requesterSandbox = context->sandboxType;
    const net::UrlResolution base(context->url);
    check->targetUrl = net::UrlResolution(image.src, &base).url();
    check->wantsData = true;
    auto prepared = std::make_shared<coreplayer::QueuedUrlRequest>(std::move(request));
    check->callback = [player, prepared](bool allowed) {
        if (allowed) player->addUrlRequest(std::move(*prepared));
    };
    net::VantorSecurity::checkRequest(std::move(check), *manager);
}

void LegacyImageLoad::loadEnded(bool success, int32_t /*httpStatus*/, coreplayer::ScriptPlayer* movie) {
    if (!success || !movie || !movie->frameHeaderKnown || !movie->rootObject) return;
    coreplayer::SObject& object = *movie->rootObject;
    coreplayer::SObject* fieldNode = object.parent.get();
    textclassic::RichEdit* field = fieldNode ? fieldNode->richEdit() : nullptr;
    if (!field) return;
    const Zunder::SRECT frame = movie->frameRect;
    const textclassic::ImageTag* image =
        field->onImageLoaded(object, int32_t((int64_t(frame.xmax) - frame.xmin) / kTwipsPerPixel),
                             int32_t((int64_t(frame.ymax) - frame.ymin) / kTwipsPerPixel));
    if (image) outline(object, image->width, image->height);
}

}  // namespace Quenvar
