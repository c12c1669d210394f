#pragma once
// The side a file download reports to (FileDownloadLoader.h).

namespace net {
class URLStreamCallback;
}

namespace Quenvar {

// What a download reports to: the file reference's script side, of either generation. It
// keeps what it needs alive while a download runs, and detaches the loader when it goes.
class FileDownloadOwner {
public:
    virtual ~FileDownloadOwner() = default;
    // A status of the file reference (opened, complete, failed).
    virtual void downloadStatus(int code, int detail) = 0;
    virtual void downloadProgressOwed(double loaded, double total) = 0;
    virtual void loaderGone(const net::URLStreamCallback* loader) = 0;
};

}  // namespace Quenvar
