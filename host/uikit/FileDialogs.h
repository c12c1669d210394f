#pragma once
// The platform's file dialogs. None is shown here: every call is recorded, in order, and
// answered from the script a test (or the headless run) set. Unscripted, the answers are
// the phone's: an open or directory dialog is accepted with no file in it and a save
// dialog is refused, so every browse and every save ends in "cancel".
//
// A scripted answer is taken by the first dialog that asks for one and is gone after it;
// the next dialog gets the next answer, or the default when none is left.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct FileDialogFilter {
    std::string description, extension, macType;
    bool operator==(const FileDialogFilter&) const = default;
};

// A file the save dialog chose: its path and the platform's handle for it.
struct SavedFileChoice {
    std::string path;
    uint32_t handle = 0;
};

struct FileDialogAnswer {
    bool accepted = true;
    std::vector<std::string> paths;               // open dialogs: the selected files, in order
    std::shared_ptr<SavedFileChoice> saveTarget;  // save dialogs: the chosen file
};

class FileDialogs {
public:
    // Whether the engine waits for the user on a thread of its own.
    bool dialogNeedsThread() const;
    void setDialogNeedsThread(bool needsThread);

    void showOpenDialog(bool multiple, const std::vector<FileDialogFilter>& filters,
                        const std::string& initialPath, const std::string& title);
    bool waitOpenDialog();
    // The selected paths (empty when none was).
    std::vector<std::string> getOpenResult();

    void showSaveDialog(const std::string& defaultName, const std::string& initialPath,
                        const std::string& title);
    bool waitSaveDialog();
    std::shared_ptr<SavedFileChoice> getSaveResult();

    // The directory dialog: accepted or not, the chosen directory in `path` (the first path
    // of the answer; unscripted, accepted with none, as on the phone).
    bool chooseDirectory(const std::string& title, const std::string& startDirectory, std::string& path);

    void scriptAnswer(FileDialogAnswer answer);
    // The calls made so far, as the operation's name and its arguments, and forgets them.
    std::vector<std::string> takeCalls();

private:
    void record(std::string call);
    void takeAnswer(FileDialogAnswer unscripted);

    mutable std::mutex m_mutex;
    bool m_needsThread = false;
    std::deque<FileDialogAnswer> m_script;
    FileDialogAnswer m_current;
    std::vector<std::string> m_calls;
};

}  // namespace host
