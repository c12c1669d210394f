#pragma once
// The GL state a GL Context3D last gave the shared context, item by item, so that a
// command sets only what differs. Each item holds the value GL has, or a value no real
// state equals, so that the next command sets that item again. Whenever another user
// of the shared context has touched GL (the scope reports `changed`), the whole block is
// reset: zeroed, then the few items whose zero is a real value get their "unknown" marks.
//
// The render targets and the GL resources write the entries they change themselves
// (framebuffer, viewport, scissor, buffer bindings, texture unit 0).

#include <cstdint>

#include "stage3d/core/Context3DTypes.h"

namespace stage3d {

struct GLStateCache {
    static constexpr int kTextureUnits = 32;
    static constexpr int kAttributes = kVertexStreams;
    // Marks the second unit of a two-unit texture.
    static constexpr uint32_t kSecondUnit = 0xFFFFFFFF;
    static constexpr uint32_t kUnknownColorMask = 0xFFFF;
    static constexpr uint32_t kUnknownCode = 0xFF;
    static constexpr uint32_t kUnknownStencilMode = 4;
    static constexpr int32_t kUnknownScissor = 0x4001;
    static constexpr uint32_t kUnknownEnabled = 0xFFFFFFFF;
    // No byte offset or client address equals it.
    static constexpr uint64_t kUnknownPointer = ~uint64_t(0);

    struct Stream {
        uint32_t byteOffset, bufferId, format;
    };
    struct Pointer {
        uint64_t pointer;
        uint32_t size, stride, type, normalised, bufferId;
        bool operator==(const Pointer&) const = default;
    };

    uint32_t textureUnits[kTextureUnits];
    uint32_t colorMask;
    uint32_t blendSource, blendDestination;
    uint32_t culling;
    // 0 off, 1 back record only, 2 front record only, 3 both.
    uint32_t stencilMode;
    uint32_t stencilReference, stencilWriteMask, stencilReadMask;
    StencilFace backStencil, frontStencil;
    uint32_t depthCompare;
    uint8_t depthAndStencil, depthWrite;
    uint32_t program;
    Stream streams[kAttributes];
    uint32_t elementBuffer, arrayBuffer;
    uint32_t viewportWidth, viewportHeight;
    // A GL name; 0 stands for the platform framebuffer.
    uint32_t framebuffer;
    int32_t scissorX, scissorY, scissorWidth, scissorHeight;
    uint8_t toTexture;
    uint32_t attributeEnabled[kAttributes];
    Pointer pointers[kAttributes];

    GLStateCache() { reset(); }
    void reset();
    void forgetScissor() { scissorX = scissorWidth = kUnknownScissor; }
};

}  // namespace stage3d
