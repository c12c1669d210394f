#pragma once
// A bitmap decoded by the software renderer, as the platform layer holds it: something
// it can destroy. The renderer's bitmap class implements it.

namespace Zunder {

class DecodedBitmap {
public:
    virtual ~DecodedBitmap() = default;
};

}  // namespace Zunder
