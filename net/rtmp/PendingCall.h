#pragma once
// The calls of a connection that wait for the server's answer, newest first: each holds
// the responder the script gave and the transaction id the call went out with. An answer
// finds the first record of its id; an id can be on the list more than once.

#include <cstdint>
#include <list>
#include <memory>

namespace net {

// What a script gave as a call's responder; the script side keeps its object alive for
// as long as the record lives.
class CallResponder {
public:
    virtual ~CallResponder() = default;
};

class PendingCalls {
public:
    void push(uint32_t transactionId, std::unique_ptr<CallResponder> responder) {
        m_calls.push_front({transactionId, std::move(responder)});
    }
    // Whether a record of the id is on the list; its responder, null when it has none.
    bool contains(uint32_t transactionId) const { return find(transactionId) != nullptr; }
    CallResponder* findResponder(uint32_t transactionId) const {
        const Record* record = find(transactionId);
        return record ? record->responder.get() : nullptr;
    }
    // Unlinks and deletes the first record of the id; false when there is none.
    bool remove(uint32_t transactionId) {
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
            if (it->transactionId == transactionId) {
                m_calls.erase(it);
                return true;
            }
        return false;
    }
    void clear() { m_calls.clear(); }
    bool empty() const { return m_calls.empty(); }

private:
    struct Record {
        uint32_t transactionId;
        std::unique_ptr<CallResponder> responder;
    };
    const Record* find(uint32_t transactionId) const {
        for (const Record& record : m_calls)
            if (record.transactionId == transactionId) return &record;
        return nullptr;
    }

    std::list<Record> m_calls;
};

}  // namespace net
