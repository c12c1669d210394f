#pragma once
// The two folders of the installed application that "app:" and "app-storage:" URLs name:
// the application directory (the bundle) and the application-storage directory. The
// shell, which owns the container, installs them once at start; a test installs the
// folders of the container it made. They are native paths, kept normal; an empty one
// is a root the platform does not give, and a URL under it names no file.
//
// One application runs per process, so the roots are process-wide: every core and
// worker reads the same pair. Installing replaces both at once.

#include <mutex>
#include <string>

#include "storage/file/FilePath.h"

namespace storage {

class ApplicationFileRoots {
public:
    struct Folders {
        std::string applicationDirectory;
        std::string applicationStorageDirectory;
    };

    static void install(const Folders& folders);
    static Folders installed();
    // The folder of `root`; empty for FileRoot::None or a root not installed.
    static std::string folderOf(FileRoot root);

private:
    static std::mutex s_lock;
    static Folders s_folders;
};

}  // namespace storage
