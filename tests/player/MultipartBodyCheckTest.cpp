/*
 * Hands content types and bodies to MultipartBodyCheck and compares the verdicts, 0 for a body
 * that passes and 1 for one that is flagged. Bodies are built from literal CRLF text, often
 * through field(), and the code that joins the parts adds the closing delimiter itself. One test
 * covers the grammar of a body, one covers long part lists, and the last checks the line-end
 * helper on its own.
 */
#include "player/net/MultipartBodyCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using coreplayer::MultipartBodyCheck;

// Must name the same boundary that field() writes, since a delimiter is this text behind two
// dashes.
const char* const kFormData = "multipart/form-data; boundary=XyZ";

// Each header line in `headers` brings its own CRLF, because the CRLF added after them is the
// empty line that ends the header block. The CRLF after the value puts the next delimiter at the
// start of a line.
std::string field(const std::string& headers, const std::string& value) {
    return "--XyZ\r\n" + headers + "\r\n" + value + "\r\n";
}

// Has text before the first delimiter and after the closing one, so rows that expect 0 also show
// that a preamble and an epilogue are accepted.
const std::string kTwoFields =
    "preamble\r\n" + field("Content-Disposition: form-data; name=\"a\"\r\n", "one") +
    field("Content-Disposition: form-data; name=\"b\"\r\n", "two") + "--XyZ--\r\nepilogue\r\nmore epilogue";

TEST(MultipartBodyCheck, OnlyWellFormedMultipartBodiesWithoutFilesAreHarmless) {
    struct Case {
        const char* name;
        const char* contentType;
        std::string body;
        int verdict;
    };
    const std::string boundary70(70, 'b'), boundary71(71, 'b');
    // Rows reuse a body to isolate one cause: kTwoFields gives 0 with the boundary XyZ, quoted or
    // not, but 1 when the boundary is missing or ends in a blank. FileName and Multipart/mixed are
    // spelled in mixed case to show that case does not hide them.
    const Case cases[] = {
        {"a form post", "application/x-www-form-urlencoded", "a=1&b=--XyZ\r\nfilename=x", 0},
        {"an empty body", nullptr, "", 0},
        {"no content type", nullptr, "x", 1},
        {"an empty content type", "", "x", 1},
        {"two text fields", kFormData, kTwoFields, 0},
        {"no boundary", "multipart/form-data", kTwoFields, 1},
        {"a quoted boundary", "multipart/form-data; boundary=\"XyZ\"", kTwoFields, 0},
        {"a quoted boundary ending in a blank", "multipart/form-data; boundary=\"XyZ \"", kTwoFields, 1},
        {"a file part", kFormData,
         field("Content-Disposition: form-data; name=\"f\"; FileName=\"x.txt\"\r\n", "data") + "--XyZ--\r\n",
         1},
        {"a nested multipart part", kFormData,
         field("Content-Type: Multipart/mixed; boundary=q\r\n", "--q--") + "--XyZ--\r\n", 1},
        {"bare LF line ends in a header block", kFormData,
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\nX: y\r\n\r\nv\r\n--XyZ--\r\n", 1},
        {"a folded header line", kFormData,
         field("Content-Disposition: form-data;\r\n name=\"a\"\r\n", "v") + "--XyZ--\r\n", 0},
        {"a folded filename", kFormData,
         field("Content-Disposition: form-data;\r\n\tfilename=\"a\"\r\n", "v") + "--XyZ--\r\n", 1},
        {"a header line without a colon", kFormData,
         field("Content-Disposition: form-data; name=\"a\"\r\nNoColonHere\r\n", "v") + "--XyZ--\r\n", 1},
        {"a part without headers", kFormData, "--XyZ\r\n\r\nvalue\r\n--XyZ--\r\n", 0},
        {"text after the closing delimiter", kFormData,
         field("Content-Disposition: form-data; name=\"a\"\r\n", "v") + "--XyZ-- trailing\r\n", 1},
        {"text after a delimiter", kFormData,
         "--XyZ junk\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--XyZ--\r\n", 1},
        {"a delimiter inside a line", kFormData,
         field("Content-Disposition: form-data; name=\"a\"\r\n", "v--XyZ") + "--XyZ--\r\n", 1},
        {"no part at all", kFormData, "just text", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            MultipartBodyCheck::checkMultipartBody(c.contentType, c.body.data(), int32_t(c.body.size())),
            c.verdict)
            << c.name;
    }

    // The boundary parameter holds at most 70 characters.
    auto bodyWith = [](const std::string& boundary) {
        // Both delimiter lines come from the same argument, so the 70 and 71 character bodies
        // differ in nothing but boundary length.
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--" + boundary +
               "--\r\n";
    };
    for (auto [boundary, verdict] : {std::pair{boundary70, 0}, {boundary71, 1}}) {
        const std::string type = "multipart/form-data; boundary=" + boundary;
        const std::string body = bodyWith(boundary);
        EXPECT_EQ(MultipartBodyCheck::checkMultipartBody(type.c_str(), body.data(), int32_t(body.size())),
                  verdict)
            << boundary.size();
    }
    // A boundary of dashes only is also found inside the dash run of its closing line, which
    // is still a delimiter at the start of its line.
    const std::string dashes = "multipart/form-data; boundary=----";
    // The delimiter is six dashes and the closing line has eight, so it matches there at offsets
    // 0, 1 and 2, of which only 0 starts the line.
    const std::string dashBody = "\r\n" + bodyWith("----");
    EXPECT_EQ(
        MultipartBodyCheck::checkMultipartBody(dashes.c_str(), dashBody.data(), int32_t(dashBody.size())), 0);
}

// The part list grows past its first ten parts, so a file part is found wherever it
// stands in a long body. Each row: the number of text fields, and where a file part
// follows them (-1 for none).
TEST(MultipartBodyCheck, AFilePartAfterManyFieldsIsStillFound) {
    struct Case {
        int fields;
        int fileAt;
        int verdict;
    };
    // With ten fields and fileAt 10 the file is the eleventh part, the first one past the initial
    // ten.
    for (auto [fields, fileAt, verdict] :
         {Case{9, -1, 0}, {10, -1, 0}, {25, -1, 0}, {9, 9, 1}, {10, 10, 1}, {24, 24, 1}, {24, 11, 1}}) {
        std::string body;
        // Runs one step past the last field so that a file part can also come after all of them.
        for (int i = 0; i <= fields; ++i) {
            if (i == fileAt)
                body += field("Content-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n", "data");
            if (i < fields)
                body += field("Content-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n", "v");
        }
        body += "--XyZ--\r\n";
        EXPECT_EQ(MultipartBodyCheck::checkMultipartBody(kFormData, body.data(), int32_t(body.size())),
                  verdict)
            << fields << " fields, file at " << fileAt;
    }
}

// A CR must be followed directly by LF and an LF preceded by CR: "a\r\r\n" gives 0 because its
// first CR is followed by another CR. Text without line ends gives 1.
TEST(MultipartBodyCheck, LineEndsAreCrLfPairs) {
    struct Case {
        const char* bytes;
        int32_t crlfOnly;
    };
    for (auto [bytes, crlfOnly] :
         {Case{"a\r\nb\r\n", 1}, {"a\nb", 0}, {"a\rb", 0}, {"a\r\r\n", 0}, {"plain", 1}})
        EXPECT_EQ(MultipartBodyCheck::hasOnlyCrlfLineEnds(bytes, int32_t(std::strlen(bytes))), crlfOnly)
            << bytes;
}

}  // namespace
