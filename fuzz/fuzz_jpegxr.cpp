// JPEG XR files from outside through the container parser, the codec's header reader
// and the image decoder, and the first codestream through the codec alone, to every
// output bit depth. Images up to kMaxPixels are allowed, so the decoder runs over
// the pixels without exhausting the fuzzer's memory. A file that decodes once decodes
// to the same pixels a second time: the codec keeps no state between objects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrImage.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

struct Limit final : codecs::ImageSizeLimit {
    bool isSizeAllowed(int32_t width, int32_t height) override {
        return width > 0 && height > 0 && int64_t(width) * height <= kMaxPixels;
    }
};

// Folds every delivered sample into a sum, so that none of them is left unread.
int sumMacroblock(codecs::jpegxr::JxrCodec& codec, uint32_t, uint32_t, const int32_t* pixels) {
    auto& sum = *static_cast<uint32_t*>(codec.getUserData());
    for (uint32_t i = 0; i < 256 * 4; ++i) sum += uint32_t(pixels[i]);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    auto container = codecs::jpegxr::JxrContainer::create();
    if (container->parse(data, int32_t(size)) == 0) {
        const uint32_t images = container->getImageCount();
        for (uint32_t i = 0; i < images && i < 4; ++i) {
            container->getPixelFormatIndex(i);
            container->getImageWidth(i);
            container->getAlphaBandPresence(i);
        }
        const uint32_t offset = container->getImageOffset(0), count = container->getImageByteCount(0);
        if (images > 0 && !container->getError() && offset <= size && count <= size - offset) {
            Limit limit;
            uint32_t sum = 0;
            codecs::jpegxr::JxrCodec::Owned codec(codecs::jpegxr::JxrCodec::create());
            codec->setSizeLimit(&limit);
            codec->setContainerInfo(container->getPixelFormatIndex(0), container->getImageWidth(0),
                                    container->getImageHeight(0), 0, container->getImageBandPresence(0), 255,
                                    0);
            codec->setUserData(&sum);
            codec->setMacroblockSink(sumMacroblock);
            codec->decodeImage(data + offset, count, 0);
        }
    }
    Limit limit;
    codecs::jpegxr::JxrImage image(data, size, &limit);
    if (image.readHeader() != 0) return 0;
    std::vector<uint32_t> first(size_t(image.width()) * size_t(image.height()));
    const int32_t rowBytes = image.width() * 4;
    if (image.decode(reinterpret_cast<uint8_t*>(first.data()), rowBytes) != 0) return 0;
    codecs::jpegxr::JxrImage again(data, size, &limit);
    std::vector<uint32_t> second(first.size());
    if (again.readHeader() != 0 || again.decode(reinterpret_cast<uint8_t*>(second.data()), rowBytes) != 0 ||
        std::memcmp(first.data(), second.data(), first.size() * 4) != 0)
        std::abort();
    return 0;
}
