#pragma once
// Shape tag bodies from the movie writer read back by the GPU renderer's shape reader:
// the id and bounds are skipped as the display code does, the flags of the tag version
// are set, and the reader runs over the style arrays and records.

#include <cstdint>
#include <memory>
#include <vector>

#include "display/swf/SParser.h"
#include "display/swf/ShapeRecordReader.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "tools/swf/ShapeWriter.h"

namespace gputest {

struct WrittenShapeBody {
    explicit WrittenShapeBody(std::vector<uint8_t> body, int version)
        : bytes(std::move(body)), version(version) {}
    WrittenShapeBody(const swfwriter::Shape& shape)
        : bytes(swfwriter::defineShapeBody(shape)), version(shape.version) {}

    // Positions the parser on the style arrays; reads the v4 flags.
    void open() {
        parser.attach(bytes.data(), 0, int32_t(bytes.size()));
        parser.getWord();
        Zunder::SRECT bounds;
        parser.getRect(bounds);
        state.withAlpha = version >= 3;
        if (version == 4) {
            parser.getRect(bounds);
            state.nonZeroWinding = (parser.getByte() & 0x04) != 0;
        }
    }
    std::unique_ptr<render::ShapeMeshGroup> read(render::ShapePathSink& sink) {
        open();
        return render::readShape(state, sink, parser, version == 4, false);
    }
    std::unique_ptr<render::ShapeMeshGroup> read() { return read(builder); }

    std::vector<uint8_t> bytes;
    int version;
    coreplayer::SParser parser;
    render::ShapeReaderState state;
    render::ShapePathBuilder builder;
};

}  // namespace gputest
