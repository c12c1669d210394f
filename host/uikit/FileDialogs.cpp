/*
 * Each show call logs itself as one line of text and moves the next scripted answer, or a
 * fallback, into `m_current`; the wait and get calls only read that slot. A new dialog of either
 * kind therefore replaces the previous result, and results must be read before the next show.
 * `chooseDirectory` does both halves in one call. One mutex guards the script, the log and the
 * current answer.
 */
#include "host/uikit/FileDialogs.h"

namespace host {

bool FileDialogs::dialogNeedsThread() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_needsThread;
}

void FileDialogs::setDialogNeedsThread(bool needsThread) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_needsThread = needsThread;
}

void FileDialogs::record(std::string call) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back(std::move(call));
}

// The next scripted answer, or `unscripted` when none is left (the lock is held).
void FileDialogs::takeAnswer(FileDialogAnswer unscripted) {
    // The fallback goes in first, so it stands as the result when the script is empty.
    m_current = std::move(unscripted);
    if (!m_script.empty()) {
        m_current = std::move(m_script.front());
        m_script.pop_front();
    }
}

void FileDialogs::showOpenDialog(bool multiple, const std::vector<FileDialogFilter>& filters,
                                 const std::string& initialPath, const std::string& title) {
    std::string call = multiple ? "open multiple" : "open";
    // A filter with description "Images" and extension "png" gives "open [Images|png]"; `macType`
    // is not logged.
    for (const FileDialogFilter& filter : filters)
        call += " [" + filter.description + "|" + filter.extension + "]";
    if (!initialPath.empty()) call += " at " + initialPath;
    if (!title.empty()) call += " titled " + title;
    // `record` locks the same non-recursive mutex, so the lock below may only be taken after it
    // returns.
    record(std::move(call));
    std::lock_guard<std::mutex> hold(m_mutex);
    takeAnswer(FileDialogAnswer{});
}

bool FileDialogs::waitOpenDialog() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_current.accepted;
}

std::vector<std::string> FileDialogs::getOpenResult() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_current.paths;
}

void FileDialogs::showSaveDialog(const std::string& defaultName, const std::string& initialPath,
                                 const std::string& title) {
    std::string call = "save " + defaultName;
    if (!initialPath.empty()) call += " at " + initialPath;
    if (!title.empty()) call += " titled " + title;
    record(std::move(call));
    std::lock_guard<std::mutex> hold(m_mutex);
    FileDialogAnswer refused;
    // An answer starts out accepted, so the refusal has to be set explicitly.
    refused.accepted = false;
    takeAnswer(std::move(refused));
}

bool FileDialogs::waitSaveDialog() {
    std::lock_guard<std::mutex> hold(m_mutex);
    // An accepted answer without a `saveTarget` counts as refused, so after true `getSaveResult`
    // is non-null until another dialog is shown.
    return m_current.accepted && m_current.saveTarget;
}

std::shared_ptr<SavedFileChoice> FileDialogs::getSaveResult() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_current.saveTarget;
}

bool FileDialogs::chooseDirectory(const std::string& title, const std::string& startDirectory,
                                  std::string& path) {
    std::string call = "directory";
    if (!startDirectory.empty()) call += " at " + startDirectory;
    if (!title.empty()) call += " titled " + title;
    record(std::move(call));
    std::lock_guard<std::mutex> hold(m_mutex);
    takeAnswer(FileDialogAnswer{});
    // `path` is overwritten even when the dialog is refused; further paths in the answer are
    // ignored.
    path = m_current.paths.empty() ? std::string() : m_current.paths.front();
    return m_current.accepted;
}

void FileDialogs::scriptAnswer(FileDialogAnswer answer) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_script.push_back(std::move(answer));
}

std::vector<std::string> FileDialogs::takeCalls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return std::exchange(m_calls, {});
}

}  // namespace host
