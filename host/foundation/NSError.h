#pragma once
// What a failed Foundation call reports: the domain that owns the code, and the code.
// File calls of the stand-ins answer in the Cocoa domain for the failures that domain
// names, and in the POSIX domain (the errno value) for every other one; URL transfers
// answer in the URL domain (NSURLErrorCode).

namespace host {

// Codes of the Cocoa domain that the file calls give.
enum NSCocoaErrorCode : int {
    NSFileNoSuchFileError = 4,
    NSFileLockingError = 255,
    NSFileReadNoPermissionError = 257,
    NSFileReadInvalidFileNameError = 258,
    NSFileReadNoSuchFileError = 260,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteInvalidFileNameError = 514,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
    NSFileWriteUnknownError = 512,
};

struct NSError {
    enum class Domain { Cocoa, POSIX, URL, Other };
    Domain domain = Domain::Cocoa;
    int code = 0;
};

}  // namespace host
