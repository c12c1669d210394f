#pragma once
// The decoding of a movie's image characters: what the bitmap decoder asks of the
// player (its size limits, its limit report and its bitmap cache) and of the movie (its
// shared JPEG tables). One per movie, made with its first decoded bitmap and released
// after the last of them, so every bitmap's cache item outlives no decoder.

#include <cstddef>
#include <cstdint>

#include "render/bitmaps/ImageDecoding.h"

namespace coreplayer {

class ScriptPlayer;

class MovieBitmaps final : public render::BitmapDecodeHost {
public:
    explicit MovieBitmaps(ScriptPlayer& movie) : movie(movie), decoder(*this) {}

    bool isBitmapSizeAllowed(int32_t width, int32_t height) override;
    void signalResourceLimitHit() override;
    render::BitmapCache* bitmapCache() override;
    bool jpegTables(const uint8_t*& data, size_t& length) override;

    ScriptPlayer& movie;
    render::ImageTagDecoder decoder;
};

}  // namespace coreplayer
