#pragma once
// A recursive lock that is ready from construction to destruction: a
// `PlatformCriticalSection` whose mutex the constructor creates and the destructor
// destroys. Hold it with `CriticalSectionLocker locker(mutex.section())`.

#include "base/threads/PlatformCriticalSection.h"

namespace Zunder {

class TMutex {
public:
    TMutex();
    ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    PlatformCriticalSection* section() { return &m_section; }

private:
    PlatformCriticalSection m_section;
};

}  // namespace Zunder
