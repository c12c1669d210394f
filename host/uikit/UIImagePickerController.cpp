/*
 * Plays the picker's part between a simulated user and the delegate. Each user action ends the
 * same way: the picker stops being the visible one, then the delegate, if it still exists, is told
 * the outcome. The visible picker and the source availability are process-wide and unlocked.
 */
#include "host/uikit/UIImagePickerController.h"

namespace host {

namespace {

// Held weakly, so being visible does not keep a picker alive; visiblePicker answers null once its
// owners let go.
std::weak_ptr<UIImagePickerController>& shownPicker() {
    static std::weak_ptr<UIImagePickerController> picker;
    return picker;
}

// The source types a test made unavailable, one bit each.
uint32_t& unavailableSources() {
    static uint32_t bits = 0;
    return bits;
}

}  // namespace

bool UIImagePickerController::isSourceTypeAvailable(int64_t type) {
    // The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined. Types outside 0 to 31 count as unavailable.
    return type >= 0 && type < 32 && !(unavailableSources() & (1u << type));
}

void UIImagePickerController::setSourceTypeAvailable(int64_t type, bool available) {
    // An out-of-range type has no bit, so the request is ignored.
    if (type < 0 || type >= 32) return;
    if (available)
        unavailableSources() &= ~(1u << type);
    else
        unavailableSources() |= 1u << type;
}

std::shared_ptr<UIImagePickerController> UIImagePickerController::visiblePicker() {
    return shownPicker().lock();
}

void UIImagePickerController::setVisiblePicker(const std::shared_ptr<UIImagePickerController>& picker) {
    shownPicker() = picker;
}

void UIImagePickerController::userPicked(std::shared_ptr<UIImage> image) {
    finishPicking({std::move(image), kUTTypeImage, {}});
}

void UIImagePickerController::userRecorded(const std::string& fileURL) {
    finishPicking({nullptr, kUTTypeMovie, fileURL});
}

void UIImagePickerController::finishPicking(const UIImagePickerInfo& info) {
    // Kept alive through the delegate's call, which may release the picker.
    std::shared_ptr<UIViewController> self = shared_from_this();
    // Cleared before the delegate runs, so the delegate can show another picker without this call
    // hiding it. A different picker that is already visible is left alone.
    if (visiblePicker().get() == this) setVisiblePicker(nullptr);
    if (std::shared_ptr<UIImagePickerControllerDelegate> told = delegate())
        told->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}

void UIImagePickerController::userCancelled() {
    // As in finishPicking, this reference keeps the picker alive through the delegate's call; the
    // picker must be owned by a shared_ptr for it.
    std::shared_ptr<UIViewController> self = shared_from_this();
    if (visiblePicker().get() == this) setVisiblePicker(nullptr);
    if (std::shared_ptr<UIImagePickerControllerDelegate> told = delegate())
        told->imagePickerControllerDidCancel(*this);
}

}  // namespace host
