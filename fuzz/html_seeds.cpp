// Writes the seed inputs of fuzz_html_text into the given folder, one file each, from
// the HTML text tests' edge cases: every HTML import case behind the switch byte of its
// content version (the target's field is always multiline), and every style sheet case
// as the CSS of a version-8 field with the style sheet on, before HTML whose tags and
// classes the sheets name.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/display/HtmlTextSamples.h"

namespace {

constexpr char kStyleSheetOn = 0x10;
const char* const kStyledHtml =
    "<p class=\"note\">n</p><span class=\"p\">a</span><h1>b</h1><a href=\"event:x\">c</a><p>d</p>";

void writeSeed(const std::string& folder, const std::string& name, char switches, const std::string& css,
               const std::string& html) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(switches);
    out << css;
    out.put('\0');
    out << html;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: html_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    int index = 0;
    for (const htmlsamples::HtmlImportSample& sample : htmlsamples::htmlImportSamples())
        writeSeed(folder, "import-" + std::to_string(index++), char((sample.version - 6) & 7), "",
                  sample.html);
    index = 0;
    for (const htmlsamples::CssSample& sample : htmlsamples::cssSamples()) {
        std::string css;
        for (char16_t unit : sample.css) css += char(unit);
        writeSeed(folder, "sheet-" + std::to_string(index++), char(2 | kStyleSheetOn), css, kStyledHtml);
    }
    return 0;
}
