#pragma once
// The system's picture picker: a view controller that shows the photo library (or the
// camera) and tells its delegate what the user did. There is no user here: the picker
// shown last is the process's `visiblePicker` (made visible when it is presented or
// put in a shown popover), and a test acts as the user on it: `userPicked` hands the
// delegate an info dictionary holding the picked picture as the original image,
// `userRecorded` one holding a recorded movie's file URL, `userCancelled` tells it of a
// cancel. Every source type is available until a test says otherwise
// (`setSourceTypeAvailable`). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/uikit/UIImage.h"
#include "host/uikit/UIViewController.h"

namespace host {

class UIImagePickerController;

// What the picker hands its delegate on a pick.
struct UIImagePickerInfo {
    std::shared_ptr<UIImage> originalImage;  // UIImagePickerControllerOriginalImage
    std::string mediaType;                   // UIImagePickerControllerMediaType
    std::string mediaURL;                    // UIImagePickerControllerMediaURL, a movie's file URL
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerController_didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                     const UIImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker) = 0;
};

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";

class UIImagePickerController : public UIViewController {
public:
    enum SourceType : int64_t { kPhotoLibrary = 0, kCamera = 1, kSavedPhotosAlbum = 2 };
    enum VideoQuality : int64_t { kQualityHigh = 0, kQualityMedium = 1, kQualityLow = 2 };

    static bool isSourceTypeAvailable(int64_t type);
    static void setSourceTypeAvailable(int64_t type, bool available);

    int64_t sourceType() const { return m_sourceType; }
    void setSourceType(int64_t type) { m_sourceType = type; }
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }
    int64_t videoQuality() const { return m_videoQuality; }
    void setVideoQuality(int64_t quality) { m_videoQuality = quality; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // The picker the user sees, or null; it is forgotten once its outcome is told.
    static std::shared_ptr<UIImagePickerController> visiblePicker();
    static void setVisiblePicker(const std::shared_ptr<UIImagePickerController>& picker);

    // ----- the user
    void userPicked(std::shared_ptr<UIImage> image);
    void userRecorded(const std::string& fileURL);
    void userCancelled();

private:
    // Hides the picker when it is the visible one and hands the delegate `info`.
    void finishPicking(const UIImagePickerInfo& info);

    int64_t m_sourceType = kPhotoLibrary;
    std::vector<std::string> m_mediaTypes{kUTTypeImage};
    int64_t m_videoQuality = kQualityMedium;
    std::weak_ptr<UIImagePickerControllerDelegate> m_delegate;
};

}  // namespace host
