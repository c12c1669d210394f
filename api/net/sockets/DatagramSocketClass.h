#pragma once
// The class object of DatagramSocket: it makes DatagramSocketObject instances and answers
// whether the application may use datagrams, through a support of its own that it makes
// at the first question.

#include <memory>

#include "vm/runtime/ClassClosure.h"

namespace net {
class DatagramSocketSupport;
}

namespace Quenvar {

class DatagramSocketClass : public ClassClosure {
public:
    explicit DatagramSocketClass(VTable* classVTable);
    ~DatagramSocketClass() override;

    bool get_isSupported();

private:
    std::unique_ptr<net::DatagramSocketSupport> m_support;
};

}  // namespace Quenvar
