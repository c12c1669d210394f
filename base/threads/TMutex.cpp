#include "base/threads/TMutex.h"

namespace Zunder {

TMutex::TMutex() {
    m_section.initMutex();
}

// The section's own destructor then drops the holds that remain.
TMutex::~TMutex() {
    m_section.destroyMutex();
}

}  // namespace Zunder
