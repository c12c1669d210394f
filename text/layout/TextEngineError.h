#pragma once
// The text layout library's error cell and memory record. Both follow the font
// library's conventions (`FontStatus.h`, `FontAllocator.h`): a `TextEngineError` is a
// caller-owned 32-bit cell holding site << 16 | module << 8 | kind, zero meaning no
// error, and `setFirstError` stores a code only while the cell still holds 0, so the
// first failure of a sequence of calls wins. Nothing in the library throws; the glue
// that drives it turns a non-zero cell into a script error by its kind alone.

#include <cstddef>
#include <cstdint>
#include <new>

#include "text/layout/fonts/FontStatus.h"

namespace coreplayer {

using TextEngineError = FontStatus;

enum TextEngineErrorKind : uint32_t {
    kTextEngineNoMemory = 0x01,
    // A reader callback of the caller failed, or an element reached the render-list
    // encoder still unmapped.
    kTextEngineBadInput = 0x03,
    kTextEngineUnsupportedOutline = 0x07,
    kTextEngineNoDeviceFont = 0x10,
};

enum TextEngineModule : uint32_t {
    kTextModuleDeviceFontCache = 0x1C,
    kTextModuleGlyphBuffer = 0x1D,
    kTextModuleRenderList = 0x22,
    kTextModuleFallbackRegistry = 0x36,
    kTextModuleSpaceJustifier = 0x37,
    kTextModuleEastAsianJustifier = 0x38,
    kTextModuleDeviceFontSource = 0x3C,
    kTextModuleNameScratch = 0x3D,
    kTextModuleLineFitting = 0x46,
};

// The memory record the host hands the library. Every object stores a pointer to the
// record it was made with and is freed through it and nothing else. `resize` leaves
// the old block valid when it answers null; `release` accepts null.
struct LayoutAllocator {
    void* (*allocate)(LayoutAllocator* self, size_t size);
    void* (*resize)(LayoutAllocator* self, void* block, size_t size);
    void (*release)(LayoutAllocator* self, void* block);
    uint32_t (*option)(LayoutAllocator* self, uint32_t index);
};

// A value-initialised T in memory from `allocator`, or null when it refuses.
template <typename T>
T* layoutNew(LayoutAllocator* allocator) {
    void* block = allocator->allocate(allocator, sizeof(T));
    return block ? new (block) T{} : nullptr;
}
// Destroys and frees a `layoutNew` object; accepts null.
template <typename T>
void layoutDelete(LayoutAllocator* allocator, T* object) {
    if (!object) return;
    object->~T();
    allocator->release(allocator, object);
}

}  // namespace coreplayer
