#pragma once
// The numbers of a drawing's whole-path calls: one store per drawing command list, three
// growable arrays of 32-bit values (path commands; coordinates in twips as floats; and a
// third array the triangle calls take for their texture coordinates). A path record of
// the list names a range of commands and a range of coordinates in it.
//
// Each array starts with room for 128 elements and, when an append needs more, grows to
// the new count plus a quarter. No array ever holds more than 0x3fffffff elements: an
// append past that ends the process as every allocation too large for the memory
// manager does, so no index or byte count can wrap.

#include <cstdint>
#include <memory>

namespace render {

class GraphicsPathStore {
public:
    static constexpr uint32_t kFirstCapacity = 128;
    static constexpr uint32_t kMaxElements = 0x3fffffff;

    // The public path command values and the number of points each takes.
    enum Command : int32_t {
        kNoOp = 0,
        kMoveTo = 1,
        kLineTo = 2,
        kCurveTo = 3,
        kWideMoveTo = 4,
        kWideLineTo = 5,
        kCubicCurveTo = 6,
    };
    static constexpr int kPointsOf[7] = {0, 1, 1, 2, 2, 2, 3};

    struct Range {
        uint32_t start = 0, end = 0;
    };

    template <typename T>
    class Array {
    public:
        Array() = default;
        Array(const Array& other) { *this = other; }
        Array& operator=(const Array& other);
        // Appends `count` elements (left as they were) and answers where they start.
        Range reserve(uint32_t count);
        T* data() { return m_data.get(); }
        const T* data() const { return m_data.get(); }
        uint32_t count() const { return m_count; }
        uint32_t capacity() const { return m_capacity; }
        void clear() { m_count = 0; }

    private:
        std::unique_ptr<T[]> m_data;
        uint32_t m_count = 0, m_capacity = 0;
    };

    Array<int32_t> commands;
    Array<float> coordinates;
    Array<float> uvt;

    void clear() {
        commands.clear();
        coordinates.clear();
        uvt.clear();
    }

    // Walks a path: `visit`(command, points) for each command of `commandRange` with its
    // points in twips (a wide command's second point only; none for a no-op). The walk
    // ends at a command value outside 0..6 or one whose points run past
    // `coordinateRange`. Without `cubics` (content before SWF 13) a cubic curve is
    // skipped without using its points.
    template <typename Visit>
    void walk(Range commandRange, Range coordinateRange, bool cubics, Visit&& visit) const {
        uint32_t next = coordinateRange.start;
        for (uint32_t i = commandRange.start; i < commandRange.end && i < commands.count(); ++i) {
            const uint32_t command = uint32_t(commands.data()[i]);
            if (command > kCubicCurveTo) return;
            if (command == kCubicCurveTo && !cubics) continue;
            const uint32_t values = uint32_t(kPointsOf[command]) * 2;
            if (values > coordinateRange.end - next || coordinateRange.end > coordinates.count()) return;
            const float* points = coordinates.data() + next;
            next += values;
            if (command == kWideMoveTo || command == kWideLineTo) points += 2;
            visit(Command(command), points);
        }
    }
};

// Ends the process: an array of the store would pass its element limit.
[[noreturn]] void signalPathStoreTooLarge();

template <typename T>
GraphicsPathStore::Array<T>& GraphicsPathStore::Array<T>::operator=(const Array& other) {
    if (this == &other) return *this;
    m_data.reset(other.m_capacity ? new T[other.m_capacity] : nullptr);
    for (uint32_t i = 0; i < other.m_count; ++i) m_data[i] = other.m_data[i];
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    return *this;
}

template <typename T>
GraphicsPathStore::Range GraphicsPathStore::Array<T>::reserve(uint32_t count) {
    if (count > kMaxElements - m_count) signalPathStoreTooLarge();
    const uint32_t needed = m_count + count;
    if (needed > m_capacity) {
        uint32_t grown = m_capacity == 0 ? kFirstCapacity : m_capacity;
        if (needed > grown) grown = needed < 4 ? needed : needed + needed / 4;
        if (grown > kMaxElements) grown = kMaxElements;
        std::unique_ptr<T[]> bigger(new T[grown]);
        for (uint32_t i = 0; i < m_count; ++i) bigger[i] = m_data[i];
        m_data = std::move(bigger);
        m_capacity = grown;
    }
    const Range range{m_count, needed};
    m_count = needed;
    return range;
}

}  // namespace render
