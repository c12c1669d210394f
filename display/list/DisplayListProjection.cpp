// The stage's default perspective: the projection a movie root's tree is seen through,
// centred on the root movie's frame and made again only when the frame, the stage matrix
// or the antialiasing scale changes.

#include <cstring>
#include <memory>

#include "display/draw/ProjectionParams.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

bool isStrictlyInside(const SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

}  // namespace

SRECT DisplayList::projectionFrame() const {
    SRECT frame;
    frame.setEmpty();
    if (ScriptPlayer* movie = rootMovie.get(); movie && isStrictlyInside(movie->frameRect))
        frame = movie->frameRect;
    return frame;
}

ProjectionParams* DisplayList::rootProjection() {
    const int32_t aa = getAntialiasScale();
    const SRECT frame = projectionFrame();
    const bool sameFrame = frame.xmin == m_projectionFrame.xmin && frame.xmax == m_projectionFrame.xmax &&
                           frame.ymin == m_projectionFrame.ymin && frame.ymax == m_projectionFrame.ymax;
    if (!m_rootProjection || aa != m_projectionAntialiasScale || !sameFrame ||
        std::memcmp(&stageMatrix, &m_projectionStageMatrix, sizeof stageMatrix) != 0) {
        m_rootProjection = std::make_unique<ProjectionParams>(stageMatrix, aa, frame,
                                                              ProjectionParams::kDefaultFieldOfViewDegrees);
        m_projectionStageMatrix = stageMatrix;
        m_projectionAntialiasScale = aa;
        m_projectionFrame = frame;
    }
    return m_rootProjection.get();
}

}  // namespace coreplayer
