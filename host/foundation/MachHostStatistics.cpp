/*
 * Answers memory queries from a replaceable source of free pages, falling back to sysconf. The
 * source is process-wide state behind a lock, and the host port argument is ignored.
 */
#include "host/foundation/MachHostStatistics.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace host {

namespace {

std::mutex sourceLock;
std::function<std::optional<uint32_t>()> freePageSource;

std::optional<uint32_t> machineFreePages() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    if (pages < 0) return std::nullopt;
    // Clamps instead of truncating: 0x100000001 pages would otherwise be reported as 1.
    return uint32_t(std::min<long>(pages, 0xFFFFFFFFL));
}

}  // namespace

mach_port_t mach_host_self() {
    return 1;
}

kern_return_t host_statistics(mach_port_t /*host*/, int32_t flavor, vm_statistics_data_t* info,
                              uint32_t* count) {
    if (flavor != HOST_VM_INFO || !info || !count || *count < HOST_VM_INFO_COUNT) return KERN_FAILURE;
    std::optional<uint32_t> pages;
    {
        std::lock_guard lock(sourceLock);
        // The source runs with the lock held, so it must not call `setFreePageSource` or
        // `host_statistics` itself.
        pages = freePageSource ? freePageSource() : machineFreePages();
    }
    // Returning here leaves the caller's `info` and `count` untouched.
    if (!pages) return KERN_FAILURE;
    *info = {};
    info->free_count = *pages;
    *count = HOST_VM_INFO_COUNT;
    return KERN_SUCCESS;
}

kern_return_t host_page_size(mach_port_t /*host*/, uint64_t* pageSize) {
    if (!pageSize) return KERN_FAILURE;
    *pageSize = uint64_t(sysconf(_SC_PAGESIZE));
    return KERN_SUCCESS;
}

void setFreePageSource(std::function<std::optional<uint32_t>()> source) {
    std::lock_guard lock(sourceLock);
    freePageSource = std::move(source);
}

}  // namespace host
