/*
 * Carries out the photo library work of a media operation: asking permission, saving a bitmap and
 * browsing for an image. Permission answers look the operation up by its id, since it may be gone
 * when they arrive, while the browse controller and the save request hold the operation itself and
 * are told by stop() to let go. Saving copies the canvas's pixels between lock and unlock, so the
 * picture no longer depends on the canvas. A shared mark allows one browse session at a time.
 */
#include "ios/devices/IOSMediaManagerOperation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/net/ASyncManager.h"
#include "host/coregraphics/CGColorSpace.h"
#include "host/coregraphics/CGImage.h"
#include "host/foundation/MachHostStatistics.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/photos/ALAssetsLibrary.h"
#include "host/uikit/UIImageRepresentation.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/ImageSaveRequest.h"
#include "ios/devices/browseImageViewController.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/Canvas.h"

namespace ios {

namespace {

// On the main queue: the operation with that id, when it is still there.
void answerPermission(Zunder::ASyncManager* registry, int64_t id, uint32_t status) {
    // Null when no operation has that id any more, or when the id belongs to another kind of
    // operation.
    auto* operation = dynamic_cast<IOSMediaManagerOperation*>(registry->findById(id));
    if (!operation) return;
    // The answer goes out before the cancel, after which the operation must not be counted on.
    operation->reportPermission(status);
    operation->cancel();
}

// Free physical memory in bytes, none when the statistics cannot be read.
std::optional<uint64_t> freeMemory() {
    host::vm_statistics_data_t statistics;
    // On entry the count tells the system how much room `statistics` has.
    uint32_t count = host::HOST_VM_INFO_COUNT;
    uint64_t pageSize = 0;
    const host::mach_port_t port = host::mach_host_self();
    if (host::host_statistics(port, host::HOST_VM_INFO, &statistics, &count) != host::KERN_SUCCESS ||
        host::host_page_size(port, &pageSize) != host::KERN_SUCCESS)
        return std::nullopt;
    // The system counts in pages: 1000 free pages of 4096 bytes make 4096000 bytes.
    return uint64_t(statistics.free_count) * pageSize;
}

// Premultiplied alpha first in 32-bit little-endian words: blue is the lowest byte.
constexpr uint32_t kCanvasBitmapInfo = 0x2002;

}  // namespace

IOSMediaManagerOperation::IOSMediaManagerOperation(coreplayer::CorePlayer& player,
                                                   Zunder::ASyncManager& registry,
                                                   Zunder::NetworkASyncPlayer* messages)
    : MediaManagerOperation(player, registry, messages) {}

IOSMediaManagerOperation::~IOSMediaManagerOperation() {
    m_controller.reset();
}

// Asking the library for its saved-photos group is what makes the system ask the user.
void IOSMediaManagerOperation::requestPermission(Quenvar::ScriptObject* target, PermissionCallback callback) {
    // The target is stored before the library is asked, so that an answer finds whom to tell.
    setPermissionTarget(target, callback);
    // The blocks capture the registry and the id instead of `this`, because the user may answer
    // long after the operation has ended.
    Zunder::ASyncManager* operations = &registry();
    const int64_t operationId = id();
    host::ALAssetsLibrary library;
    library.enumerateGroupsWithTypes_usingBlock_failureBlock(
        host::ALAssetsGroupSavedPhotos,
        [operations, operationId](const host::ALAssetsGroup* group, bool* /*stop*/) {
            // The library calls the block for each group and a last time with null. Only that last
            // call counts as a grant, so one enumeration gives one answer; the group pointer
            // itself is not carried to the main thread.
            const bool ended = group == nullptr;
            host::performSelectorOnMainThread_withObject_waitUntilDone(
                [operations, operationId, ended] {
                    if (ended) answerPermission(operations, operationId, coreplayer::kGrantedString);
                },
                false);
        },
        [operations, operationId](const host::NSError& /*error*/) {
            host::performSelectorOnMainThread_withObject_waitUntilDone(
                [operations, operationId] {
                    // Any failure is reported as denied; the error is not looked at.
                    answerPermission(operations, operationId, coreplayer::kDeniedString);
                },
                false);
        });
}

void IOSMediaManagerOperation::saveBitmap(render::Canvas* canvas) {
    if (!canvas || !canvas->lock(nullptr, 0)) return;
    const uint8_t* base = canvas->getBaseAddress();
    const int32_t width = canvas->width.get();
    const int32_t height = canvas->height.get();
    const int32_t rowBytes = canvas->getRowBytes();
    // A pixel takes four bytes and rows may be padded: a width of 100 needs at least 400 bytes a
    // row, so 416 passes and 396 does not. Every exit from here on has to unlock the canvas.
    if (!base || width <= 0 || height <= 0 || rowBytes < width * 4) {
        canvas->unlock(0);
        return;
    }
    // Padding is counted because it is copied too: 416 bytes a row and 50 rows need 20800 bytes.
    // Both factors are widened first so that the product cannot overflow 32 bits.
    const uint64_t needed = uint64_t(rowBytes) * uint64_t(height);
    const std::optional<uint64_t> available = freeMemory();
    // Statistics that cannot be read count as too little memory.
    if (!available || *available < needed) {
        postSaveResult(coreplayer::PlayerErrorId::InsufficientFileSpace);
        canvas->unlock(0);
        return;
    }
    host::CGColorSpaceRef space = host::CGColorSpaceCreateDeviceRGB();
    if (!space) {
        canvas->unlock(0);
        return;
    }
    auto request = std::make_shared<ImageSaveRequest>(this);
    // Only a weak reference is kept: stop() can reach the request as long as something else holds
    // it, and finds nothing afterwards.
    m_saveRequest = request;
    // A snapshot: the canvas may change once it is unlocked.
    host::CGDataProviderRef provider =
        host::CGDataProviderCreateWithData(std::vector<uint8_t>(base, base + needed));
    host::CGImageRef image;
    // The memory warning is looked at before the image is made and again after it, and in either
    // case the image stays or becomes null and is not saved.
    if (!request->hasReceivedMemoryWarning()) {
        // Eight bits a component and 32 a pixel; the row length is handed on, so padded rows need
        // no repacking.
        image = host::CGImageCreate(size_t(width), size_t(height), 8, 32, size_t(rowBytes), space,
                                    kCanvasBitmapInfo, provider, nullptr, true, 0);
        if (request->hasReceivedMemoryWarning()) image.reset();
    }
    host::CGColorSpaceRelease(space);
    provider.reset();
    if (std::shared_ptr<host::UIImage> picture = host::UIImage::imageWithCGImage(std::move(image), 1, 0)) {
        // The JPEG data is thrown away: encoding serves only as a test that the pixels make a
        // valid picture, and the album is given the picture itself.
        if (host::UIImageJPEGRepresentation(*picture, 1.0)) {
            if (!request->hasReceivedMemoryWarning())
                host::UIImageWriteToSavedPhotosAlbum(picture, request, nullptr);
        } else {
            postSaveResult(coreplayer::PlayerErrorId::InvalidBitmapData);
        }
    }
    // From here the request lives on only if the album write still holds it.
    request.reset();
    canvas->unlock(0);
}

void IOSMediaManagerOperation::stop() {
    // The controller was given a plain pointer to this operation, as was the save request, so both
    // are told before it goes.
    if (m_controller) m_controller->abandon();
    if (std::shared_ptr<ImageSaveRequest> request = m_saveRequest.lock()) request->forgetOperation();
}

bool IOSMediaManagerOperation::openController() {
    // Tested before anything is made, so a refused browse leaves the running session's mark alone
    // and the caller must not use `m_controller`.
    if (coreplayer::browseInProgress()) {
        postBrowseResult(false, coreplayer::PlayerErrorId::OneBrowseSessionAtATime);
        return false;
    }
    coreplayer::setBrowseInProgress(true);
    m_controller = browseImageViewController::initWithMediaManagerOperation(this);
    return true;
}

void IOSMediaManagerOperation::browse() {
    if (!openController()) return;
    if (std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow())
        window->addSubview(m_controller->view());
}

void IOSMediaManagerOperation::browseWithOptions(const Zunder::SRECT& origin, double width, double height) {
    if (!openController()) return;
    // With no size and an empty origin the controller keeps its own popover settings; a single
    // nonzero dimension or extent is enough to customize it.
    const bool sized = width != 0 || height != 0;
    const bool anchored = origin.xmax != origin.xmin || origin.ymax != origin.ymin;
    if (sized || anchored) {
        double popoverWidth = width;
        // From system 5 on the width is held between the two limits, so a width of 0 given with
        // only an origin becomes the minimum. The height is passed on as it is.
        if (browseImageViewController::systemVersionNumber() >= 5.0)
            popoverWidth = std::clamp(width, double(kPopoverMinWidth), double(kPopoverMaxWidth));
        m_controller->setIsPopoverCustomized(true);
        m_controller->setPopoverWidth(popoverWidth);
        m_controller->setPopoverHeight(height);
        // Edges become a corner and a size: x from 10 to 110 and y from 20 to 70 give the corner
        // (10, 20) and a size of 100 by 50.
        m_controller->setOriginRect({{double(origin.xmin), double(origin.ymin)},
                                     {double(origin.xmax - origin.xmin), double(origin.ymax - origin.ymin)}});
    }
    if (std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow())
        window->addSubview(m_controller->view());
}

}  // namespace ios
