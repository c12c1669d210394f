#pragma once
// The main command run as a child process of a test, its output and errors kept in
// files of the run's folder, with DISPLAY set as the test asks and HOME a folder of the
// run's own.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ios::testing {

class MainCommandProcess {
public:
    // Starts `program` (the demo's main command, GLIMMERHOP_PATH, unless given) with
    // `arguments`; `display` is DISPLAY's value for it, none when null. `folder` is made
    // afresh.
    MainCommandProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                       const char* display, const std::string& program = GLIMMERHOP_PATH)
        : m_folder(folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The run's home is a folder of its own, so what it saves (the game's scores) is
        // neither read from nor left in the user's home.
        const std::filesystem::path home = folder / "home";
        std::filesystem::create_directories(home);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0) environment.push_back(entry);
        }
        if (display) environment.push_back(std::string("DISPLAY=") + display);
        environment.push_back("HOME=" + home.string());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder / "output").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / "errors").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv = pointers(words), envp = pointers(environment);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~MainCommandProcess() {
        if (m_pid <= 0 || m_status) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    MainCommandProcess(const MainCommandProcess&) = delete;
    MainCommandProcess& operator=(const MainCommandProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The exit status, -1 when it did not exit on its own.
    int wait() {
        if (!m_status && m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            // A signal reads as a shell shows it: 128 and the signal's number.
            m_status = WIFEXITED(status)     ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                             : -1;
        }
        return m_status.value_or(-1);
    }
    // The exit status once it exits within `seconds`; else it is killed and -1.
    int waitUpTo(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!m_status && m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_status && m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_status = -1;
        }
        return m_status.value_or(-1);
    }
    std::string output() const { return text(m_folder / "output"); }
    std::string errors() const { return text(m_folder / "errors"); }

private:
    static std::vector<char*> pointers(std::vector<std::string>& words) {
        std::vector<char*> list;
        for (std::string& word : words) list.push_back(word.data());
        list.push_back(nullptr);
        return list;
    }
    static std::string text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

}  // namespace ios::testing
