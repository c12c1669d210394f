#pragma once
// Golden trace files: sections "# frame N", each with the lines its frame traced; the
// lines before the first section are the file's description.

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace movietest {

inline std::map<int, std::vector<std::string>> readGolden(const std::string& path) {
    std::map<int, std::vector<std::string>> frames;
    std::ifstream in(path);
    std::string line;
    int frame = -1;
    while (std::getline(in, line)) {
        if (line.rfind("# frame ", 0) == 0) {
            frame = std::stoi(line.substr(8));
            frames[frame];
        } else if (frame >= 0) {
            frames[frame].push_back(line);
        }
    }
    return frames;
}

}  // namespace movietest
