#pragma once
// The kernel's virtual-memory statistics as the host port answers them: the free page
// count and the page size. The free count comes from one injectable source (the
// machine's available physical pages by default), so a test decides how much memory
// the device has free, or that the query fails.

#include <cstdint>
#include <functional>
#include <optional>

namespace host {

using kern_return_t = int32_t;
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr int32_t HOST_VM_INFO = 2;
inline constexpr uint32_t HOST_VM_INFO_COUNT = 15;

struct vm_statistics_data_t {
    uint32_t free_count = 0;
    uint32_t active_count = 0;
    uint32_t inactive_count = 0;
    uint32_t wire_count = 0;
};

using mach_port_t = uint32_t;
mach_port_t mach_host_self();
// KERN_FAILURE for another flavour, a count below HOST_VM_INFO_COUNT or a failing source.
kern_return_t host_statistics(mach_port_t host, int32_t flavor, vm_statistics_data_t* info, uint32_t* count);
kern_return_t host_page_size(mach_port_t host, uint64_t* pageSize);

// The free page count the statistics answer; none makes the query fail. An empty
// function restores the machine's own answer.
void setFreePageSource(std::function<std::optional<uint32_t>()> source);

}  // namespace host
