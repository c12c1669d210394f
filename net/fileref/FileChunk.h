#pragma once
// One block of a file load or save. The worker thread owns it except while it is handed
// to the main thread, when only the main thread touches its bytes.

#include <cstdint>
#include <memory>

namespace net {

struct FileChunk {
    static constexpr int64_t kCapacity = 524288;

    std::unique_ptr<uint8_t[]> data{new uint8_t[kCapacity]};
    int64_t length = 0;
};

}  // namespace net
