#pragma once
// One save to the saved-photos album: the album's completion target, which also watches
// for memory warnings while it exists. It keeps its operation busy from its creation
// until it goes, so the registry never deletes the operation under it, and reports
// every outcome as a save result: 2038 "File I/O Error." when the album fails, 0 when it
// saved, 3004 "Insufficient file space." at once on a memory warning. The operation
// takes only the first report; later ones are dropped.

#include <cstdint>

#include "host/foundation/NSNotificationCenter.h"
#include "host/photos/ALAssetsLibrary.h"

namespace coreplayer {
class MediaManagerOperation;
}

namespace ios {

class ImageSaveRequest final : public host::UIImageSaveTarget {
public:
    explicit ImageSaveRequest(coreplayer::MediaManagerOperation* operation = nullptr);
    ~ImageSaveRequest() override;
    ImageSaveRequest(const ImageSaveRequest&) = delete;
    ImageSaveRequest& operator=(const ImageSaveRequest&) = delete;

    void image_didFinishSavingWithError_contextInfo(host::UIImage& image, const host::NSError* error,
                                                    void* contextInfo) override;
    void didReceiveMemoryWarning(const host::NSNotification& notification);
    bool hasReceivedMemoryWarning() const { return m_didReceiveMemoryWarning; }
    // The operation's player goes: nothing more is reported, and the operation is idle.
    void forgetOperation();

private:
    coreplayer::MediaManagerOperation* m_operation;
    bool m_didReceiveMemoryWarning = false;
    host::NSNotificationCenter::ObserverToken m_observer = 0;
};

}  // namespace ios
