/*
 * Picks the first handler accepting the launch path and runs it synchronously, so launch returns
 * only once the exit code is stored.
 */
#include "ios/shell/runtime/CTTask.h"

namespace ios {

std::vector<CTTaskHandler*>& taskHandlers() {
    static std::vector<CTTaskHandler*> handlers;
    return handlers;
}

void CTTask::launch() {
    // Forgets the handler of an earlier launch, so a failed search cannot leave it in place.
    m_handler = nullptr;
    for (CTTaskHandler* handler : taskHandlers()) {
        if (!handler->accepts(launchPath)) continue;
        m_handler = handler;
        break;
    }
    if (!m_handler) throw CTTaskLaunchError();
    m_running = true;
    main();
    m_running = false;
}

void CTTask::main() {
    if (!m_handler) return;
    // The pointers borrow the task's own strings, and no null entry ends the array.
    std::vector<const char*> argv{launchPath.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    m_exitCode = m_handler->run(currentDirectoryPath, standardInput.readEnd, standardOutput.writeEnd,
                                standardError.writeEnd, int(argv.size()), argv.data());
}

}  // namespace ios
