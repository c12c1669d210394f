#include "host/quartzcore/CATransaction.h"

#include <vector>

namespace host {

namespace {

struct TransactionSettings {
    bool disableActions = false;
};

std::vector<TransactionSettings>& openTransactions() {
    thread_local std::vector<TransactionSettings> transactions;
    return transactions;
}

}  // namespace

void CATransaction::begin() {
    auto& transactions = openTransactions();
    transactions.push_back(transactions.empty() ? TransactionSettings{} : transactions.back());
}

void CATransaction::commit() {
    auto& transactions = openTransactions();
    if (!transactions.empty()) transactions.pop_back();
}

void CATransaction::flush() {}

bool CATransaction::disableActions() {
    auto& transactions = openTransactions();
    return !transactions.empty() && transactions.back().disableActions;
}

// Outside every transaction the setting would belong to the implicit one, which
// commits at once here, so it is dropped.
void CATransaction::setDisableActions(bool disable) {
    auto& transactions = openTransactions();
    if (!transactions.empty()) transactions.back().disableActions = disable;
}

int CATransaction::nestingDepth() {
    return int(openTransactions().size());
}

}  // namespace host
