/*
 * Carries the outcome of one album save to its media operation. Construction marks the operation
 * busy and starts listening for memory warnings; the album's completion and a warning each post a
 * result, and destruction or forgetOperation ends the link.
 */
#include "ios/devices/ImageSaveRequest.h"

#include <utility>

#include "api/media/MediaManagerOperation.h"
#include "host/uikit/UIApplication.h"
#include "player/script/PlayerErrorId.h"

namespace ios {

// The observer block captures this object, so the token is kept for the destructor to remove it.
ImageSaveRequest::ImageSaveRequest(coreplayer::MediaManagerOperation* operation) : m_operation(operation) {
    m_observer = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        host::UIApplication::kDidReceiveMemoryWarningNotification, nullptr,
        [this](const host::NSNotification& notification) { didReceiveMemoryWarning(notification); });
    if (m_operation) m_operation->setBusy(true);
}

ImageSaveRequest::~ImageSaveRequest() {
    host::NSNotificationCenter::defaultCenter().removeObserver(m_observer);
    forgetOperation();
}

// The pointer is cleared before the operation goes idle, so a second call, such as the
// destructor's after an explicit one, does nothing.
void ImageSaveRequest::forgetOperation() {
    if (coreplayer::MediaManagerOperation* had = std::exchange(m_operation, nullptr)) had->setBusy(false);
}

// A null error means success and posts 0. The operation stays busy afterwards, until this object
// lets go of it.
void ImageSaveRequest::image_didFinishSavingWithError_contextInfo(host::UIImage& /*image*/,
                                                                  const host::NSError* error,
                                                                  void* /*contextInfo*/) {
    if (m_operation) m_operation->postSaveResult(error ? coreplayer::PlayerErrorId::FileIOError : 0);
}

// Only reports and sets the flag; the album save itself is not stopped here.
void ImageSaveRequest::didReceiveMemoryWarning(const host::NSNotification& /*notification*/) {
    m_didReceiveMemoryWarning = true;
    if (m_operation) m_operation->postSaveResult(coreplayer::PlayerErrorId::InsufficientFileSpace);
}

}  // namespace ios
