#pragma once
// The memory manager's platform calls: address space, the thread's stack, thread-local
// keys, the memory manager's log line, the process's private resident pages, and the
// thread and condition-variable primitives the VM's threading layer builds on.

#include <cstddef>
#include <cstdint>

#include <pthread.h>

#include "base/memory/PageSize.h"

namespace Zunder {

// The platform's page: the page heap's page.
constexpr size_t kVMPageSize = kPageSize;

// Facts of this platform that the page heap's configuration starts from.
constexpr bool kPlatformUsesVirtualMemory = true;
constexpr bool kPlatformCanCommitCommittedMemory = true;
constexpr bool kPlatformNewPagesAreDirty = false;

// Reserves `size` bytes. With a null address the next generated hint is tried (and may
// be ignored by the system); with an address the range lands there or the call fails.
void* vmpiReserveMemory(void* address, size_t size);
bool vmpiCommitMemory(void* address, size_t size);
bool vmpiDecommitMemory(void* address, size_t size);
bool vmpiReleaseMemory(void* address, size_t size);
void* vmpiAllocAligned(size_t size);
void vmpiFreeAligned(void* block);

// The next address hint for a new region: page aligned, inside the 4 GiB window that
// starts at 64 GiB, from a small fast generator seeded once per process.
uintptr_t vmpiNextAddressHint();

// The upper end of the calling thread's stack.
uintptr_t vmpiStackBase();
// Clears the unused stack below a scanned range; nothing to do on this platform.
inline void vmpiCleanStack(size_t /*bytes*/) {}
// Pages of memory that belong to this process alone and are resident.
uint64_t vmpiPrivateResidentPages();

// Formats at most 1023 characters and hands them to the platform log.
void gcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool vmpiTlsCreate(pthread_key_t* key);
void vmpiTlsDelete(pthread_key_t key);
inline void* vmpiTlsGet(pthread_key_t key) {
    return pthread_getspecific(key);
}
inline void vmpiTlsSet(pthread_key_t key, void* value) {
    pthread_setspecific(key, value);
}

bool vmpiThreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                      void* argument);
bool vmpiThreadDetach(pthread_t thread);
bool vmpiThreadAttrInit(pthread_attr_t* attributes);
bool vmpiThreadAttrSetStackSize(pthread_attr_t* attributes, size_t bytes);

// Condition variables wait on the monotonic clock; make them with vmpiCondVarInit.
bool vmpiCondVarInit(pthread_cond_t* condition);
void vmpiCondVarWait(pthread_cond_t* condition, pthread_mutex_t* mutex);
void vmpiCondVarBroadcast(pthread_cond_t* condition);
void vmpiCondVarSignal(pthread_cond_t* condition);
// Waits at most `milliseconds`; true when the wait ended by time-out.
bool vmpiCondVarTimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, int32_t milliseconds);

}  // namespace Zunder
