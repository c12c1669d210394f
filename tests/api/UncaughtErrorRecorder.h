#pragma once
// For the API tests: records the errors a world's dispatchers report as uncaught, in
// place of the player's report.

#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class UncaughtErrorRecorder {
public:
    struct Uncaught {
        ScriptObject* object;  // kept by the test
        std::string error;     // the error as a string
    };

    explicit UncaughtErrorRecorder(BuiltinTestCore* host) : m_host(host) {
        host->onUncaughtErrorForObject = [this](ScriptObject* object, Exception* exception) {
            uncaught.push_back({object, Utf8StringHolder(m_host->convertToString(exception->atom)).data});
        };
    }
    ~UncaughtErrorRecorder() { m_host->onUncaughtErrorForObject = nullptr; }

    std::vector<Uncaught> uncaught;

private:
    BuiltinTestCore* m_host;
};

}  // namespace Quenvar
