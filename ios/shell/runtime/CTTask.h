#pragma once
// The process task of the native-process support: a command with its launch path,
// arguments, working directory and three pipes, run by the first registered task handler
// that accepts its launch path. The handler list is process-wide and nothing in this
// system registers one, so `launch` always raises "No task handler".
//
// `main` runs on the caller: the handler gets the working directory, the reading end of
// the input pipe and the writing ends of the output and error pipes, and the argument
// vector with the launch path first; its answer is the exit code. Interrupting or
// terminating a task only cancels it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ios {

class CTTaskHandler {
public:
    virtual ~CTTaskHandler() = default;
    virtual bool accepts(const std::string& launchPath) = 0;
    virtual int32_t run(const std::string& workingDirectory, int inputFd, int outputFd, int errorFd, int argc,
                        const char* const* argv) = 0;
};

// The registered handlers, in the order they are offered a launch path.
std::vector<CTTaskHandler*>& taskHandlers();

// A pipe's two file descriptors; -1 for an end that does not exist.
struct CTPipe {
    int readEnd = -1;
    int writeEnd = -1;
};

// What `launch` raises when no handler accepts the launch path.
class CTTaskLaunchError : public std::invalid_argument {
public:
    CTTaskLaunchError() : std::invalid_argument("No task handler") {}
};

class CTTask {
public:
    std::string launchPath;
    std::vector<std::string> arguments;
    std::string currentDirectoryPath;
    CTPipe standardInput;
    CTPipe standardOutput;
    CTPipe standardError;

    void launch();
    void interrupt() { m_cancelled = true; }
    void terminate() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isRunning() const { return m_running; }
    int32_t terminationStatus() const { return m_exitCode; }
    void main();

private:
    CTTaskHandler* m_handler = nullptr;
    int32_t m_exitCode = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

}  // namespace ios
