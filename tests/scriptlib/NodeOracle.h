#pragma once
// node as a test-only oracle for the differential runs: whether it is installed, and
// what it prints for a script, line by line.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quenvar {

inline bool nodeIsInstalled() {
    return std::system("node --version > /dev/null 2>&1") == 0;
}

// The script's output, one entry per line; empty when node could not run it. Each call
// writes its own file, so runs side by side do not meet.
inline std::vector<std::string> runNode(const std::string& program) {
    char pathTemplate[] = "/tmp/nodeoracleXXXXXX";
    const int fd = mkstemp(pathTemplate);
    if (fd < 0) return {};
    close(fd);
    const std::string path = std::string(pathTemplate) + ".js";
    std::rename(pathTemplate, path.c_str());
    std::ofstream(path) << program;
    std::vector<std::string> lines;
    if (FILE* pipe = popen(("node " + path).c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        pclose(pipe);
    }
    std::remove(path.c_str());
    return lines;
}

}  // namespace Quenvar
