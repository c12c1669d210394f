#pragma once
// What the platform player asks of its stage view: the content size it lays the stage
// out for, its bounds in points, whether it is full screen, and the one notice that the
// first frame has played. The stage view implements it; the player does not own it.

#include "host/coregraphics/CGGeometry.h"

namespace ios {

class CTStageViewLink {
public:
    virtual ~CTStageViewLink() = default;
    virtual host::CGSize contentSize() const = 0;
    virtual void setContentSize(host::CGSize size) = 0;
    virtual host::CGRect bounds() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void didLoad() = 0;
};

}  // namespace ios
