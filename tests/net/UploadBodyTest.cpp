/*
 * Checks a multipart upload body byte for byte: the boundary made from a noise number, the
 * preamble and epilogue around the file's bytes, the header text and the buffered reading of the
 * file. The boundary has to be made first, because the preamble, the epilogue and the content type
 * all contain it. Expected bytes are written out by hand in one test, and in another Python's
 * email parser reads the body back as an independent judge. The file tests write real files to the
 * test directory and remove them at the end.
 */
#include "net/fileref/UploadBody.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/core/QueryStringDecoding.h"

namespace uploadbodytest {

using net::UploadBody;

// The decoder handed to buildPreamble for the variables. Each call appends one decoded unit to the
// result and returns the position after it, which is what ends the loop. With these flags
// "x%20y+z" becomes "x y z", so a plus sign counts as a space.
std::string decodeAsVersion10(std::string_view text) {
    std::string decoded;
    for (size_t position = 0; position < text.size();)
        position = coreplayer::decodeUrlUnit(text, position, decoded, 10, false, false, false);
    return decoded;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The process id keeps test processes that run at the same time from overwriting each other's
// files. Within one process the names must differ.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "upload_body_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode keeps line breaks and NUL bytes as given. The unnamed stream is destroyed at the end
// of its statement, so the file is flushed and closed before the path is returned to a reader.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The body as the transfer sends it: preamble, file bytes, epilogue.
std::string bodyOf(const std::string& fileName, const std::string& field, const std::string& variables,
                   const std::string& fileBytes, uint32_t noise = 0) {
    UploadBody body;
    body.makeBoundary(noise);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. After a failure the comparison in the caller fails as well.
    EXPECT_TRUE(body.buildPreamble(fileName, field, variables, decodeAsVersion10));
    body.buildEpilogue();
    return body.preamble() + fileBytes + body.epilogue();
}

// Each group takes the low three bits; bit 0 picks the case of the first letter, bit 1 of
// the second.
TEST(UploadBody, TheBoundaryIsTenDashesAndTenGroupsFromTheNoise) {
    struct Case {
        uint32_t noise;
        std::string groups;
    };
    // The letters count up from 'a' and 'e', or from 'D' and 'F' when capital, and the digit is
    // the value itself. For 5, binary 101, bit 0 is set, giving 'D' + 5 = 'I'; bit 1 is clear,
    // giving 'e' + 5 = 'j'; the group is "Ij5". The lowest bits make the first group, so
    // 0x38000000, which has only bits 27 to 29 set, changes only the tenth. Ten groups use 30
    // bits, and the top two have no effect.
    const Case cases[] = {
        {0, repeated("ae0", 10)},
        {0xFFFFFFFF, repeated("KM7", 10)},
        {5, "Ij5" + repeated("ae0", 9)},
        {2, "cH2" + repeated("ae0", 9)},
        {0x38000000, repeated("ae0", 9) + "KM7"},
    };
    for (const Case& c : cases) {
        UploadBody body;
        body.makeBoundary(c.noise);
        EXPECT_EQ(body.boundary(), "----------" + c.groups) << c.noise;
        // A different noise value must not change a boundary already made, since parts written
        // with it would no longer match. For 0xFFFFFFFF the addition wraps to 0, which is well
        // defined for an unsigned type and would give quite different groups.
        body.makeBoundary(c.noise + 1);
        EXPECT_EQ(body.boundary(), "----------" + c.groups) << "made once";
    }
    for (uint32_t noise : {0x12345678u, 0xDEADBEEFu, 0x80000001u}) {
        UploadBody body;
        body.makeBoundary(noise);
        const std::string& boundary = body.boundary();
        // Ten dashes and ten groups of three characters make 40. This is an ASSERT because the
        // loop below indexes up to position 39.
        ASSERT_EQ(boundary.size(), 40u);
        for (size_t i = 10; i < 40; i += 3) {
            EXPECT_TRUE((boundary[i] >= 'a' && boundary[i] <= 'h') ||
                        (boundary[i] >= 'D' && boundary[i] <= 'K'));
            EXPECT_TRUE((boundary[i + 1] >= 'e' && boundary[i + 1] <= 'l') ||
                        (boundary[i + 1] >= 'F' && boundary[i + 1] <= 'M'));
            EXPECT_TRUE(boundary[i + 2] >= '0' && boundary[i + 2] <= '7');
        }
    }
}

// Values go in as they are, names quoted with a '"' as %22; a pair with an empty name or
// value is left out.
TEST(UploadBody, ThePreambleAndEpilogueAreWrittenByteForByte) {
    const std::string b = "----------" + repeated("ae0", 10);
    // The same file name appears twice in different forms: as the content of the Filename part it
    // keeps its quotes, while in the header of the file part they become %22. Of the four pairs
    // only a and who remain. The fixed Upload part follows the file, and the closing boundary ends
    // in two dashes with no line break after them.
    EXPECT_EQ(bodyOf("pic \"1\".png", "Filedata", "a=1&b=&=c&who=x%20y+z", "DATA"),
              "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"Filename\"\r\n\r\n" +
                  "pic \"1\".png\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"who\"\r\n\r\nx y z\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"pic %221%22.png\"\r\n" +
                  "Content-Type: application/octet-stream\r\n\r\nDATA\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + b + "--");
    // Without variables the file part comes straight after the Filename part. An empty file still
    // has its part, where the blank line after the headers is followed directly by the line break
    // before the next boundary.
    EXPECT_EQ(bodyOf("e.bin", "f", "", ""),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\ne.bin\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"e.bin\"\r\n" +
                  "Content-Type: application/octet-stream\r\n\r\n\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + b + "--");
}

// A standard multipart reader finds the same parts, and the file part's payload is the
// file's bytes (dashes, a NUL and a high byte included; the reader turns line breaks of
// a payload into its own, so the exact bytes are the test above's).
TEST(UploadBody, AMultipartReaderParsesTheBodyBack) {
    // The last two members have defaults, so that only the row about quotes needs to name its own
    // file and field.
    struct Case {
        const char* name;
        std::string file;
        std::string variables;
        std::string expected;  // per part: name, filename, payload in hex
        std::string fileName = "a.bin";
        std::string field = "Filedata";
    };
    // The length is given because the literal contains a NUL, at which a plain conversion from a C
    // string would stop. The 25 bytes are 23 characters of text, the NUL and 0xff.
    const std::string tricky = std::string("line --not a boundary--\0\xff", 25);
    // The hex can be read as text: 612e62696e is "a.bin" and 616e6e26626f is "ann&bo", so the %26
    // in the variable was decoded before it was written and did not split the pair.
    const Case cases[] = {
        {"with variables", tricky, "score=12&user=ann%26bo",
         "Filename||612e62696e\nscore||3132\nuser||616e6e26626f\nFiledata|a.bin|"
         "6c696e65202d2d6e6f74206120626f756e646172792d2d00ff\n"
         "Upload||5375626d6974205175657279\n"},
        {"empty file", "", "", "Filename||612e62696e\nFiledata|a.bin|\nUpload||5375626d6974205175657279\n"},
        // A quote in a name cannot end the header's quoted parameter.
        {"quotes in the names", "x", "",
         "Filename||6122222e62696e\nthe%22field|a%22%22.bin|78\nUpload||5375626d6974205175657279\n",
         "a\"\".bin", "the\"field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadBody body;
        body.makeBoundary(0x2468ACE1);
        ASSERT_TRUE(body.buildPreamble(c.fileName, c.field, c.variables, decodeAsVersion10));
        body.buildEpilogue();
        body.setMultipartContentType();
        // The header text begins with the bare content-type value, so the header's name is put
        // before it here. A blank line then makes the whole a complete message for the parser.
        std::string message =
            "Content-Type: " + body.headerText() + "\r\n\r\n" + body.preamble() + c.file + body.epilogue();
        std::string in = writeTemp("message", message), out = tempPath("parts");
        // The Python program stands in double quotes for the shell, so its own strings use single
        // quotes, and chr(10) provides the line break without a backslash to escape. It prints one
        // line for each part: name, file name and payload in hex, separated by bars.
        std::string command =
            "python3 -c \"import sys, email, email.policy; m = "
            "email.message_from_binary_file(open(sys.argv[1], 'rb'), "
            "policy=email.policy.HTTP); print(''.join(p.get_param('name', header='content-disposition') + "
            "'|' + "
            "(p.get_filename() or '') + '|' + p.get_payload(decode=True).hex() + chr(10) for p in "
            "m.iter_parts()), "
            "end='')\" " +
            in + " > " + out;
        // The test needs python3 on the search path; a missing interpreter or an exception in the
        // program gives a nonzero status and fails here.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream result(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), c.expected);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// A carriage return or a line feed alone is enough to refuse a file name or field name. Names of
// variables are judged after decoding, so "k%0D%0AX-Injected:%201" is refused though its raw text
// has no line break.
TEST(UploadBody, ALineBreakInANameRefusesTheBody) {
    struct Case {
        const char* fileName;
        const char* field;
        const char* variables;
        bool built;
    };
    const Case cases[] = {
        {"a.txt", "Filedata", "k=v", true},
        {"a.txt\r\nX-Injected: 1", "Filedata", "", false},
        {"a.txt", "Filedata\n", "", false},
        {"a.txt", "File\rdata", "", false},
        {"a.txt", "Filedata", "k%0D%0AX-Injected:%201=v", false},
        {"a.txt", "Filedata", "k=line%0D%0Abreak", true},  // a value is part content, not a header
    };
    for (const Case& c : cases) {
        UploadBody body;
        body.makeBoundary(0);
        EXPECT_EQ(body.buildPreamble(c.fileName, c.field, c.variables, decodeAsVersion10), c.built)
            << c.fileName << " " << c.field << " " << c.variables;
        // A refusal must leave no half-written preamble behind, even when earlier parts were
        // acceptable.
        if (!c.built) {
            EXPECT_TRUE(body.preamble().empty());
        }
    }
}

// What remains after the first line keeps its leading line break, so it can be appended directly
// to a header text that ends without one. A first line followed by nothing but its line break
// gives an empty result, not a stray blank line.
TEST(UploadBody, TheExtraHeaderLinesLeaveOutTheContentType) {
    struct Case {
        const char* block;
        const char* extra;
    };
    const Case cases[] = {
        {"application/x-www-form-urlencoded\r\nX-A: 1\r\nX-B: 2", "\r\nX-A: 1\r\nX-B: 2"},
        {"text/plain\r\n", ""},
        {"text/plain", ""},
        {"", ""},
        {"text/plain\nX-A: 1", "\nX-A: 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(UploadBody::extraHeaderLines(c.block), c.extra) << c.block;
    UploadBody body;
    body.makeBoundary(0);
    body.setMultipartContentType();
    body.appendHeaderLines(UploadBody::extraHeaderLines("text/plain\r\nX-A: 1"));
    EXPECT_EQ(body.headerText(),
              "multipart/form-data; boundary=----------" + repeated("ae0", 10) + "\r\nX-A: 1");
}

// The buffer holds at most 32768 bytes; unread bytes are handed out before anything is
// read again, and the reads give the file back whole.
TEST(UploadBody, TheBufferReadsTheFileInPiecesOfAtMost32768Bytes) {
    std::string bytes;
    // The division shifts the pattern from one block of 256 bytes to the next. Bytes that lie
    // 32768 apart differ by 128, so a piece read twice or in the wrong order cannot pass as the
    // right one.
    for (int i = 0; i < 70000; ++i) bytes += char(i * 31 + i / 256);
    std::string path = writeTemp("file", bytes);
    UploadBody body;
    // A failed open leaves the object usable: the same body opens the real file next.
    ASSERT_FALSE(body.open(path + ".missing"));
    ASSERT_TRUE(body.open(path));
    body.setBufferSize(bytes.size());
    std::string read;
    std::vector<uint32_t> fills;
    // Both the buffer size of 70000 and the request for 40000 exceed the limit, so a fill gives
    // 32768 at most. Zero marks the end of the file and ends the loop.
    for (uint32_t count; (count = body.fillBuffer(40000)) != 0;) {
        fills.push_back(count);
        uint32_t first = count / 2;
        read.append(reinterpret_cast<const char*>(body.take(first)), first);
        // Only half was taken, so this call must report the rest and read nothing new. In the
        // first round 16384 of 32768 bytes are left, in the last 2232 of 4464.
        EXPECT_EQ(body.fillBuffer(40000), count - first);
        read.append(reinterpret_cast<const char*>(body.take(count - first)), count - first);
    }
    EXPECT_EQ(fills, (std::vector<uint32_t>{32768, 32768, 4464}));
    EXPECT_EQ(read, bytes);
    std::remove(path.c_str());
}

}  // namespace uploadbodytest
