#pragma once
// What the engine asks of the platform window that shows a NativeWindow's stage. The
// platform player implements it; the engine never reaches the platform's window classes
// otherwise. A platform window starts open; once it reports itself closed it stays
// closed.

#include <string>

#include "base/memory/RCObject.h"

namespace coreplayer {

class PlatformWindow : public Zunder::RCObject {
public:
    // Brings the window to the front and makes it the key window, unless it is closed or
    // closing.
    virtual void activate() = 0;
    virtual bool isActive() = 0;
    virtual void setTitle(const std::u16string& title) = 0;
    virtual bool isClosed() = 0;
    // The window reports its moves only while somebody listens for them.
    virtual void setReportsMoves(bool reports) = 0;
};

}  // namespace coreplayer
