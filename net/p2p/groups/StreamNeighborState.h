#pragma once
// What one multicast stream keeps about one group neighbour, and what it keeps about one
// fragment sequence number.
//
// A stream and a neighbour talk over a pair of stream request flows (group signature 17,
// one each way; the first message of each is the stream's metadata record) and a pair of
// fragment flows (signature 18, opened by the side that pushes or serves, answering the
// other's request flow). The messages on the request flows start with a type byte:
//
//   0x22 availability   VLU N, then a bitmap in which bit i stands for N - 1 - i
//   0x23 push mask      bitmap bytes: bit (S mod length) asks for pushes of fragment S
//   0x2A floor          VLU F: the lowest sequence the sender still needs
//   0x2B fetch request  VLU S
//
// Everything the neighbour sends is outside input: a state keeps at most one bitmap and
// one range set from it, each bounded by the message that carried it, and a record never
// holds more than one copy of a fragment. Everything runs on the network thread.

#include <cstdint>

#include "net/p2p/support/BitVector.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class CallbackTimer;
class GroupNeighbor;
class MulticastStream;
class RecvFlow;
class SendFlow;
class StreamNeighborState;

// One fragment sequence number of a stream: who has it, its bytes once they came, and the
// fetch outstanding for it.
class FragmentRecord final : public RefCounted {
public:
    static constexpr uint8_t kGivenUp = 0x01;
    static constexpr uint8_t kDelivered = 0x02;

    FragmentRecord(MulticastStream* stream, uint64_t sequence, uint32_t created);
    ~FragmentRecord() override;

    // The stream keeps its records and drops them before it goes; a record does not keep
    // the stream.
    MulticastStream* stream;
    uint32_t type = 0;
    uint64_t sequence;
    uint64_t remaining = 0;
    DataBuffer data;
    bool hasData = false;
    // Neighbour states that have the fragment (retained).
    HandleList holders;
    uint32_t created;
    StreamNeighborState* requester = nullptr;
    CallbackTimer* fetchTimer = nullptr;
    // Neighbour states already asked for it (retained).
    HandleList asked;
    uint8_t flags = 0;

    bool isHeldBy(const StreamNeighborState* state) const { return holders.find(state) > 0; }
    bool wasAsked(const StreamNeighborState* state) const { return asked.find(state) > 0; }
    // Fails when a fetch is outstanding already.
    bool armFetch(uint32_t delay, StreamNeighborState* from);
    void cancelFetch();
    // True when the data was new. `sender` is null for a fragment that did not come from a
    // neighbour.
    bool fragmentArrived(StreamNeighborState* sender, uint32_t fragmentType, uint64_t remainingCount,
                         const uint8_t* bytes, uint32_t length);
    void forgetHolder(StreamNeighborState* state);

private:
    static void onFetchTimeout(CallbackTimer* timer, uint64_t now, void* context);
};

class StreamNeighborState final : public RefCounted {
public:
    static constexpr uint64_t kRequestSignature = 17;
    static constexpr uint64_t kDataSignature = 18;
    static constexpr uint32_t kFlowCapacity = 0x10000;
    static constexpr uint32_t kFlowPriority = 1;
    static constexpr uint32_t kRequestWindow = 0x1FC00;
    static constexpr uint32_t kDataWindow = 0xFFFC00;
    static constexpr uint32_t kOwnPushBits = 8;
    // Sequences below the highest one that an availability message describes.
    static constexpr uint64_t kAvailabilitySpan = 8192;
    static constexpr uint32_t kFragmentDeadline = 1000;
    static constexpr uint32_t kNoControlRoundTrip = 0x20000;

    static constexpr uint8_t kAvailability = 0x22;
    static constexpr uint8_t kPushMask = 0x23;
    static constexpr uint8_t kFloor = 0x2A;
    static constexpr uint8_t kFetchRequest = 0x2B;
    static constexpr uint8_t kClosed = 0x01;

    StreamNeighborState(MulticastStream* stream, GroupNeighbor* neighbour);
    ~StreamNeighborState() override;

    MulticastStream* stream() const { return m_stream; }
    GroupNeighbor* neighbour() const { return m_neighbour; }
    bool isClosed() const { return m_flags & kClosed; }
    SendFlow* controlSendFlow() const { return m_controlSend; }
    RecvFlow* controlReceiveFlow() const { return m_controlRecv; }
    SendFlow* dataSendFlow() const { return m_dataSend; }
    RecvFlow* dataReceiveFlow() const { return m_dataRecv; }
    uint64_t neighbourFloor() const { return m_neighbourFloor; }
    const RangeSet& neighbourAvailability() const { return m_neighbourHas; }
    const BitVector& ownPushMask() const { return m_ownPush; }
    const BitVector& neighbourPushMask() const { return *m_neighbourPush; }
    void clearNeighbourPushMask();

    bool openControlFlow();
    bool acceptControlFlow(RecvFlow* flow);
    void acceptDataFlow(RecvFlow* flow);
    void close();

    void onControlMessage(const uint8_t* bytes, uint32_t length);
    bool sendAvailability(const RangeSet& available, uint64_t version);
    bool sendPushMask();
    bool setOwnPushBit(uint32_t slot);
    bool clearOwnPushBit(uint64_t sequence);
    bool shouldPush(uint64_t sequence) const;
    bool sendFragment(const FragmentRecord* record);
    bool requestFragment(FragmentRecord* record, uint32_t deadline);
    uint32_t controlRoundTrip() const;
    void addRates(double& sendData, double& sendControl, double& receiveData, double& receiveControl) const;

    // The body of an availability message for `available` less everything up to `floor`;
    // false when nothing remains.
    static bool writeAvailability(const RangeSet& available, uint64_t floor, DataBuffer& out);
    // The sequences an availability body names; empty for N = 0 or an unreadable N.
    static void readAvailability(const uint8_t* bytes, uint32_t length, RangeSet& out);

private:
    SendFlow* openGroupFlow(uint64_t signature, const RecvFlow* returnAssociation);
    bool writeControl(const DataBuffer& message, uint32_t startWithin, uint32_t finishWithin);

    MulticastStream* m_stream;
    GroupNeighbor* m_neighbour;
    SendFlow* m_controlSend = nullptr;
    RecvFlow* m_controlRecv = nullptr;
    SendFlow* m_dataSend = nullptr;
    RecvFlow* m_dataRecv = nullptr;
    BitVector* m_neighbourPush;
    BitVector m_ownPush;
    uint64_t m_neighbourFloor = 0;
    RangeSet m_neighbourHas;
    uint64_t m_lastVersionSent = 0;
    uint8_t m_flags = 0;
};

}  // namespace net::p2p
