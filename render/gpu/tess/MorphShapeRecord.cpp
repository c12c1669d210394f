/*
 * Stores a morph outline as a byte stream of commands beside an array of paired coordinates, and
 * turns it into a mesh for a given ratio. The recorder appends to a record between begin and end;
 * later, meshFor replays the stream into the same kind of path builder the recorder was given.
 * Styles move from the record's tables into the new mesh after a replay and come back before that
 * mesh goes away. Both the writing and the reading side depend on the same layout: all start
 * points of a command, then all its end points.
 */
#include "render/gpu/tess/MorphShapeRecord.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"

namespace render {

namespace {

// Coordinates each command carries for one of its two shapes; 0 for the style selections.
size_t morphCommandHalfLength(uint8_t command) {
    // Counts integers, not points: a curve has a control and an anchor point, so 4 for one shape
    // and 8 in the stream. Replay takes 0 to mean that a style index follows in the command bytes.
    switch (command) {
        case MorphShapeRecord::kMoveTo:
        case MorphShapeRecord::kLineTo:
            return 2;
        case MorphShapeRecord::kCurveTo:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

int32_t morphCoordinate(int32_t a, int32_t b, float ratio) {
    const int64_t difference = int64_t{b} - int64_t{a};
    const float step = ratio * float(difference);
    // A ratio outside 0..1 (or not a number) would leave the two values' range.
    const double bounded = std::isnan(step) ? 0.0 : std::clamp(double(step), -4294967296.0, 4294967296.0);
    // The cast drops the fraction toward zero, so going from 10 to 5 at ratio 0.5 has a step of
    // -2.5, which becomes -2 and gives 8.
    const int64_t value = int64_t{a} + int64_t(bounded);
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

MorphShapeRecord::MorphShapeRecord(ShapePathSink* builder, uint32_t fillStyleCount, uint32_t lineStyleCount)
    : m_builder(builder) {
    // Style indices start at 1; slot 0 stays empty so that an index addresses its slot directly.
    // The count methods subtract it again.
    m_fillStyles.resize(size_t{fillStyleCount} + 1);
    m_lineStyles.resize(size_t{lineStyleCount} + 1);
}

MorphShapeRecord::~MorphShapeRecord() {
    releaseMesh();
}

void MorphShapeRecord::setFillStyle(uint32_t index, std::unique_ptr<FillStyle> style) {
    if (index == 0 || index >= m_fillStyles.size()) return;
    // The lent styles must come back before the slot is written: the old style then lands here and
    // is replaced, instead of staying in use by the mesh. Dropping the mesh also makes the next
    // meshFor replay, even at an unchanged ratio.
    releaseMesh();
    m_fillStyles[index] = std::move(style);
}

void MorphShapeRecord::setLineStyle(uint32_t index, std::unique_ptr<LineStyle> style) {
    if (index == 0 || index >= m_lineStyles.size()) return;
    releaseMesh();
    m_lineStyles[index] = std::move(style);
}

size_t MorphShapeRecord::byteSize() const {
    size_t bytes = 4 * m_coordinates.capacity() + m_commands.capacity() +
                   8 * (m_fillStyles.capacity() + m_lineStyles.capacity());
    if (m_mesh) bytes += m_mesh->byteSize();
    return bytes;
}

// The count covers both shapes: 2 points for a move or line, 4 for a curve. It has to agree with
// morphCommandHalfLength, or replay loses its place in the coordinates.
void MorphShapeRecord::addPointCommand(Command command, const MorphPoint* points, size_t count) {
    m_commands.push_back(command);
    // Start points first, then end points, each as x, y.
    for (size_t i = 0; i < count; ++i) {
        m_coordinates.push_back(points[i].x);
        m_coordinates.push_back(points[i].y);
    }
}

void MorphShapeRecord::addStyleCommand(Command shortForm, uint32_t index) {
    if (index < 256) {
        m_commands.push_back(shortForm);
        m_commands.push_back(uint8_t(index));
        return;
    }
    // Each wide command lies the same distance above its short form, so one offset serves all
    // three. Fill 0 with index 300 is stored as command 6 and the bytes 44, 1, 0, 0.
    m_commands.push_back(uint8_t(shortForm + (kWideFill0 - kFill0)));
    for (int shift = 0; shift < 32; shift += 8) m_commands.push_back(uint8_t(index >> shift));
}

void MorphShapeRecord::releaseMesh() {
    if (!m_mesh) return;
    // An occupied slot keeps the style it has; just the empty ones, whose styles were lent out,
    // are refilled. This has to finish before the reset, which destroys whatever the mesh still
    // owns.
    for (size_t i = 1; i < m_fillStyles.size() && i < m_mesh->fillStyles.size(); ++i)
        if (!m_fillStyles[i]) m_fillStyles[i] = std::move(m_mesh->fillStyles[i]);
    for (size_t i = 1; i < m_lineStyles.size() && i < m_mesh->lineStyles.size(); ++i)
        if (!m_lineStyles[i]) m_lineStyles[i] = std::move(m_mesh->lineStyles[i]);
    m_mesh.reset();
}

ShapeMesh* MorphShapeRecord::meshFor(float ratio) {
    // A replay that gave no mesh leaves m_mesh null, so asking again at the same ratio tries
    // again.
    if (m_mesh && ratio == m_ratio) return m_mesh.get();
    if (!m_builder) return m_mesh.get();
    releaseMesh();
    m_ratio = ratio;
    replay(ratio);
    return m_mesh.get();
}

void MorphShapeRecord::replay(float ratio) {
    ++m_replays;
    ShapePathSink& builder = *m_builder;
    std::unique_ptr<ShapeMesh> mesh;
    builder.setClientMemoryMeshes(true);
    try {
        builder.begin(fillStyleCount(), lineStyleCount());
        size_t at = 0, point = 0;
        int32_t xy[8];
        while (at < m_commands.size()) {
            const uint8_t command = m_commands[at++];
            const size_t points = morphCommandHalfLength(command);
            if (points) {
                // The recorder wrote start values, then end values.
                const size_t half = points;
                // A stream that ends early stops the loop, not the replay: what was sent so far
                // still goes to the builder's end.
                if (point + 2 * half > m_coordinates.size()) break;
                // Pairs each start value with the one half a command later. A move from (0, 0) to
                // (100, 40) at ratio 0.25 gives (25, 10).
                for (size_t i = 0; i < half; ++i)
                    xy[i] = morphCoordinate(m_coordinates[point + i], m_coordinates[point + half + i], ratio);
                point += 2 * half;
                if (command == kMoveTo)
                    builder.moveTo(xy[0], xy[1]);
                else if (command == kLineTo)
                    builder.lineTo(xy[0], xy[1]);
                else
                    builder.curveTo(xy[0], xy[1], xy[2], xy[3]);
                continue;
            }
            uint32_t index = 0;
            if (command >= kWideFill0) {
                if (at + 4 > m_commands.size()) break;
                // Rebuilds the index lowest byte first, the order addStyleCommand wrote it in.
                for (int i = 0; i < 4; ++i) index |= uint32_t(m_commands[at + i]) << (8 * i);
                at += 4;
            } else {
                if (at + 1 > m_commands.size()) break;
                index = m_commands[at++];
            }
            switch (command) {
                case kFill0:
                case kWideFill0:
                    builder.setFill0(index, true);
                    break;
                case kFill1:
                case kWideFill1:
                    builder.setFill1(index, true);
                    break;
                default:
                    builder.setLine(index);
                    break;
            }
        }
        mesh = builder.end();
    } catch (const std::bad_alloc&) {
        mesh.reset();
    }
    // Also reached after a failed allocation, so the shared builder does not stay in client-memory
    // mode.
    builder.setClientMemoryMeshes(false);
    // No style has been moved yet at this point, so a failed replay leaves the record's tables
    // intact.
    if (!mesh) return;
    for (size_t i = 1; i < m_fillStyles.size(); ++i) {
        if (!m_fillStyles[i]) continue;
        // The ratio is set while the record still holds the style; the move on the next line
        // empties the slot.
        m_fillStyles[i]->setRatio(ratio);
        mesh->setFillStyle(uint32_t(i), std::move(m_fillStyles[i]));
    }
    for (size_t i = 1; i < m_lineStyles.size(); ++i) {
        if (!m_lineStyles[i]) continue;
        m_lineStyles[i]->setRatio(ratio);
        mesh->setLineStyle(uint32_t(i), std::move(m_lineStyles[i]));
    }
    m_mesh = std::move(mesh);
}

void MorphShapeRecorder::setWideArithmetic(uint16_t wide) {
    if (m_builder) m_builder->setWideArithmetic(wide);
}

void MorphShapeRecorder::begin(uint32_t fillStyleCount, uint32_t lineStyleCount) {
    // Replaces a recording that was begun but not ended.
    m_record = std::make_unique<MorphShapeRecord>(m_builder, fillStyleCount, lineStyleCount);
}

void MorphShapeRecorder::setFill0(uint32_t index) {
    if (m_record) m_record->addStyleCommand(MorphShapeRecord::kFill0, index);
}

void MorphShapeRecorder::setFill1(uint32_t index) {
    if (m_record) m_record->addStyleCommand(MorphShapeRecord::kFill1, index);
}

void MorphShapeRecorder::setLine(uint32_t index) {
    if (m_record) m_record->addStyleCommand(MorphShapeRecord::kLine, index);
}

void MorphShapeRecorder::moveTo(MorphPoint start, MorphPoint end) {
    const MorphPoint points[2] = {start, end};
    if (m_record) m_record->addPointCommand(MorphShapeRecord::kMoveTo, points, 2);
}

void MorphShapeRecorder::lineTo(MorphPoint start, MorphPoint end) {
    const MorphPoint points[2] = {start, end};
    if (m_record) m_record->addPointCommand(MorphShapeRecord::kLineTo, points, 2);
}

void MorphShapeRecorder::curveTo(MorphPoint startControl, MorphPoint startAnchor, MorphPoint endControl,
                                 MorphPoint endAnchor) {
    // Both start points come before both end points, so each end value lies four coordinates after
    // its start value, where replay looks for it.
    const MorphPoint points[4] = {startControl, startAnchor, endControl, endAnchor};
    if (m_record) m_record->addPointCommand(MorphShapeRecord::kCurveTo, points, 4);
}

}  // namespace render
