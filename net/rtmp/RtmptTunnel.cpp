#include "net/rtmp/RtmptTunnel.h"

namespace net {

bool RtmptTunnel::open(const std::string&, int32_t, bool) {
    return false;
}
int32_t RtmptTunnel::send(const uint8_t*, size_t) {
    return -1;
}
int32_t RtmptTunnel::receive(uint8_t*, size_t) {
    return -1;
}
int32_t RtmptTunnel::idle() {
    return -1;
}
void RtmptTunnel::close() {}

}  // namespace net
