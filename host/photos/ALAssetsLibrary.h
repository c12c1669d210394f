#pragma once
// The photo library as the engine reaches it: the library's authorization status, the
// group enumeration whose first use makes the system ask the user for access, the
// saved-photos album that `UIImageWriteToSavedPhotosAlbum` writes into, and the
// pictures a user can pick.
//
// There is no user here: the process's `PhotoLibraryService` stands for the library
// and the prompt, and a test (or the headless run) scripts them. An enumeration while
// access is undetermined waits for `answerAccess`; while authorized it runs at once
// (the saved-photos group, then the closing nil group); while denied or restricted it
// fails at once. Every block runs on the thread that answers.
//
// The album is a folder of the run's container (`<home>/Media/DCIM/100APPLE` unless a
// test names another), where each saved picture becomes the next "IMG_NNNN.JPG". A
// save is answered on the main run loop's next turn; a save the test makes fail, or one
// whose file cannot be written, is answered with an error in the Cocoa domain.
//
// A picture of the library is a JPEG file read with its EXIF orientation (tag 0x0112),
// which becomes the image's orientation; its pixels are stored unturned, as a camera
// wrote them. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/NSError.h"
#include "host/uikit/UIImage.h"

namespace host {

enum ALAuthorizationStatus : int64_t {
    ALAuthorizationStatusNotDetermined = 0,
    ALAuthorizationStatusRestricted = 1,
    ALAuthorizationStatusDenied = 2,
    ALAuthorizationStatusAuthorized = 3,
};
inline constexpr uint64_t ALAssetsGroupSavedPhotos = 16;

struct ALAssetsGroup {
    uint64_t type = ALAssetsGroupSavedPhotos;
    std::string name;
};

class ALAssetsLibrary {
public:
    // The group is null at the end of the enumeration.
    using GroupBlock = std::function<void(const ALAssetsGroup* group, bool* stop)>;
    using FailureBlock = std::function<void(const NSError& error)>;

    static int64_t authorizationStatus();
    void enumerateGroupsWithTypes_usingBlock_failureBlock(uint64_t types, GroupBlock block,
                                                          FailureBlock failure);
};

class PhotoLibraryService {
public:
    static PhotoLibraryService& shared();

    // Undetermined, no waiting enumeration, the default album, no failing save.
    void reset();
    void setAuthorizationStatus(int64_t status) { m_status = status; }
    int64_t authorizationStatus() const { return m_status; }

    // The user's answer to the access prompt: each waiting enumeration gets its group and
    // the closing nil (granted) or its failure (denied); the status follows.
    void answerAccess(bool granted);
    size_t waitingEnumerations() const { return m_waiting.size(); }
    // The enumerations asked for, in order, by group types.
    const std::vector<uint64_t>& enumerations() const { return m_enumerations; }

    void setAlbumDirectory(std::string path) { m_albumDirectory = std::move(path); }
    std::string albumDirectory() const;
    // The next save is answered with a write error.
    void failNextSave() { m_failNextSave = true; }
    // The files saved to the album by this service, in order.
    const std::vector<std::string>& savedFiles() const { return m_savedFiles; }

    // Writes the picture into the album as the next file: its path, or empty when the
    // save fails.
    std::string save(const UIImage& image);

    // A picture of the library: null when the file is no readable JPEG.
    static std::shared_ptr<UIImage> pictureFromFile(const std::string& path);

private:
    friend class ALAssetsLibrary;
    struct Waiting {
        ALAssetsLibrary::GroupBlock block;
        ALAssetsLibrary::FailureBlock failure;
    };
    int64_t m_status = ALAuthorizationStatusNotDetermined;
    std::vector<Waiting> m_waiting;
    std::vector<uint64_t> m_enumerations;
    std::string m_albumDirectory;
    bool m_failNextSave = false;
    std::vector<std::string> m_savedFiles;
};

// The completion target of a save (the album keeps it until it has answered).
class UIImageSaveTarget {
public:
    virtual ~UIImageSaveTarget() = default;
    // `error` is null when the picture was saved.
    virtual void image_didFinishSavingWithError_contextInfo(UIImage& image, const NSError* error,
                                                            void* contextInfo) = 0;
};

// Saves the image, as JPEG, to the album; the target hears the outcome on the main run
// loop's next turn. A null image is not saved and not answered.
void UIImageWriteToSavedPhotosAlbum(std::shared_ptr<UIImage> image, std::shared_ptr<UIImageSaveTarget> target,
                                    void* contextInfo);

}  // namespace host
