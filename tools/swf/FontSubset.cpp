// The subset is made by python3 running fonttools' subsetter, started
// without a shell so that neither the path nor the characters are read as commands.

#include "tools/swf/FontSubset.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace swfwriter {

namespace {

// Joins surrogate pairs first, since UTF-8 encodes the whole code point: D83D DE00 becomes 1F600
// and takes four bytes.
std::string utf8Of(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

// mkstemp reserves a unique name by creating the file. Its descriptor is closed at once because
// the child process opens the output by path.
std::vector<uint8_t> subsetFontFile(const std::string& path, const std::u16string& characters) {
    char name[] = "/tmp/fontsubset-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor < 0) return {};
    close(descriptor);
    // Option and characters form one argument, so a text that begins with a dash is not taken for
    // another option.
    std::string text = "--text=" + utf8Of(characters);
    std::string output = std::string("--output-file=") + name;
    std::string input = path;
    char python[] = "python3", module[] = "-m", subsetter[] = "fontTools.subset",
         notdef[] = "--notdef-outline";
    // posix_spawnp wants mutable, null-terminated strings, hence the arrays and data() calls. The
    // strings behind them must outlive the call.
    char* argv[] = {python, module, subsetter, input.data(), text.data(), output.data(), notdef, nullptr};
    pid_t child = 0;
    std::vector<uint8_t> bytes;
    // The system's python3 is the one Debian's fonttools is installed for.
    const char* interpreter = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // A name with a slash is run as it stands, and a bare python3 is looked up in PATH.
    if (posix_spawnp(&child, interpreter, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        // The file is read only after the child has ended normally with status 0, so partial
        // output is never returned.
        if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream in(name, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // The temporary file exists even when the subsetter failed, so it is removed on either path.
    unlink(name);
    return bytes;
}

}  // namespace swfwriter
