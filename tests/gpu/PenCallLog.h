/*
 * Turns each drawing call into one line of text, in call order, so that a test can compare a whole
 * replay with a list of strings. Style lines end in "eo" or "nz" for the fill rule. `end` logs
 * itself and returns a new, empty mesh, so the caller has an object to go on with. The list is
 * never cleared here, so a test that checks several replays empties it between them.
 */
#pragma once
// A pen that writes down what it is told, for the tests of what drives it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"

namespace gputest {

// Logs every pen call and hands back empty meshes; remembers whether client-memory
// meshes are on.
class PenCallLog final : public render::ShapePathSink {
public:
    void begin(uint32_t fills, uint32_t lines) override {
        log.push_back("begin " + std::to_string(fills) + " " + std::to_string(lines));
    }
    std::unique_ptr<render::ShapeMesh> end() override {
        log.push_back("end");
        return std::make_unique<render::ShapeMesh>();
    }
    void setFill0(uint32_t index, bool evenOdd) override {
        log.push_back(styleCall("fill0", index, evenOdd));
    }
    void setFill1(uint32_t index, bool evenOdd) override {
        log.push_back(styleCall("fill1", index, evenOdd));
    }
    void setLine(uint32_t index) override { log.push_back("line " + std::to_string(index)); }
    void moveTo(int32_t x, int32_t y) override { log.push_back("move " + point(x, y)); }
    void lineTo(int32_t x, int32_t y) override { log.push_back("line to " + point(x, y)); }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override {
        log.push_back("curve " + point(cx, cy) + " " + point(x, y));
    }
    // These settings are accepted without a line in the log, so expected lists hold drawing calls
    // only.
    void setWideArithmetic(uint16_t) override {}
    void setSingleFillMode(bool) override {}
    void setFillRuleOverride(bool, bool) override {}
    // Keeps just the latest value, which a test can read once a replay is over.
    void setClientMemoryMeshes(bool on) override { clientMemory = on; }

    std::vector<std::string> log;
    bool clientMemory = false;

private:
    static std::string point(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
    static std::string styleCall(const char* name, uint32_t index, bool evenOdd) {
        return std::string(name) + " " + std::to_string(index) + (evenOdd ? " eo" : " nz");
    }
};

}  // namespace gputest
