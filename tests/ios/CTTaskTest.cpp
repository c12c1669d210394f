// The process task: with no handler registered a launch raises "No task handler"; a
// registered handler that accepts the launch path runs the command with the launch path
// first in its arguments and the right pipe ends, and its answer is the exit code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ios/shell/runtime/CTTask.h"

namespace ios {
namespace {

class RecordingHandler : public CTTaskHandler {
public:
    bool accepts(const std::string& launchPath) override { return launchPath == accepted; }
    int32_t run(const std::string& workingDirectory, int inputFd, int outputFd, int errorFd, int argc,
                const char* const* argv) override {
        directory = workingDirectory;
        fds = {inputFd, outputFd, errorFd};
        arguments.assign(argv, argv + argc);
        return 7;
    }
    std::string accepted;
    std::string directory;
    std::vector<int> fds;
    std::vector<std::string> arguments;
};

TEST(CTTask, WithoutAHandlerALaunchRaisesNoTaskHandler) {
    ASSERT_TRUE(taskHandlers().empty()) << "nothing registers a handler";
    CTTask task;
    task.launchPath = "/bin/ls";
    try {
        task.launch();
        FAIL() << "launched";
    } catch (const CTTaskLaunchError& error) {
        EXPECT_STREQ(error.what(), "No task handler");
    }
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.terminationStatus(), 0);
}

TEST(CTTask, TheFirstHandlerThatAcceptsRunsTheCommand) {
    RecordingHandler refuses, runs;
    refuses.accepted = "/other";
    runs.accepted = "/bin/tool";
    taskHandlers() = {&refuses, &runs};
    CTTask task;
    task.launchPath = "/bin/tool";
    task.arguments = {"-a", "b"};
    task.currentDirectoryPath = "/work";
    task.standardInput = {3, 4};
    task.standardOutput = {5, 6};
    task.standardError = {7, 8};
    task.launch();
    taskHandlers().clear();
    EXPECT_TRUE(refuses.arguments.empty());
    EXPECT_EQ(runs.directory, "/work");
    EXPECT_EQ(runs.fds, (std::vector<int>{3, 6, 8}));
    EXPECT_EQ(runs.arguments, (std::vector<std::string>{"/bin/tool", "-a", "b"}));
    EXPECT_EQ(task.terminationStatus(), 7);
    task.terminate();
    EXPECT_TRUE(task.isCancelled());
}

}  // namespace
}  // namespace ios
