/*
 * Builds header blocks from literal text and a form, then checks how they are read: by name, as a
 * list of names, and as a simple block. Each table row makes its own HttpHeaders, so rows do not
 * affect one another. A default-constructed object stands for having no block; the tests expect it
 * to give an empty value and no names, and to count as simple.
 */
#include "net/url/HttpHeaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace net {
namespace {

TEST(HttpHeaders, EachFormMakesItsBlockEndedByALineBreak) {
    struct Case {
        std::string text;
        int form;
        std::optional<std::string> block;
    };
    // A line break is added just where the text lacks one, and a bare \n is enough: "A: 1\n" stays
    // as it is. Without its first line, the response text also loses the blank line that follows.
    // When nothing is left after that, there is no block rather than an empty one.
    const Case cases[] = {
        {"A: 1\r\nB: 2", HttpHeaders::kTakeText, "A: 1\r\nB: 2\r\n"},
        {"A: 1\n", HttpHeaders::kTakeText, "A: 1\n"},
        {"text/plain", HttpHeaders::kContentType, "Content-Type: text/plain\r\n"},
        {"", HttpHeaders::kContentType, std::nullopt},
        {"HTTP/1.1 200 OK\r\n\r\nA: 1\r\n", HttpHeaders::kWithoutFirstLine, "A: 1\r\n"},
        {"text/plain\nX-Custom: yes", HttpHeaders::kWithoutFirstLine, "X-Custom: yes\r\n"},
        {"HTTP/1.1 200 OK", HttpHeaders::kWithoutFirstLine, std::nullopt},
        {"HTTP/1.1 200 OK\r\n", HttpHeaders::kWithoutFirstLine, std::nullopt},
        {"", HttpHeaders::kTakeText, std::nullopt},
        {"A: 1", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        const HttpHeaders headers(c.text, c.form);
        EXPECT_EQ(headers.text(), c.block) << c.text << " form " << c.form;
        EXPECT_EQ(headers.hasHeaders(), c.block.has_value()) << c.text;
    }
}

TEST(HttpHeaders, AHeaderIsFoundAtALineStartWithoutRegardToCaseAndRepeatsAreJoined) {
    // Set-Cookie and set-cookie join as "a=1, b=2" in the order they appear, without the tab or
    // spaces after the colon. Cookie finds neither Cookie2 nor the tail of Set-Cookie. A lone \r
    // ends Lone's value yet starts no new line, so Hidden is not found.
    const HttpHeaders headers(
        "Set-Cookie: a=1\r\nContent-Type:\ttext/html\r\nset-cookie:  b=2\r\nX-Set-Cookie: c=3\r\n"
        "Cookie2: d\r\nLone: x\rHidden: y\r\n",
        HttpHeaders::kTakeText);
    struct Case {
        const char* name;
        const char* value;
    };
    for (auto [name, value] : {Case{"set-cookie", "a=1, b=2"},
                               {"CONTENT-TYPE", "text/html"},
                               {"Cookie", ""},
                               {"Cookie2", "d"},
                               {"Lone", "x"},
                               {"Hidden", ""},
                               {"Missing", ""}}) {
        EXPECT_EQ(headers.getHeader(name), value) << name;
    }
    EXPECT_EQ(HttpHeaders().getHeader("A"), "");
}

TEST(HttpHeaders, TheNamesAreAllOrNothing) {
    EXPECT_EQ(HttpHeaders("A: 1\r\nB-c: 2\r\n\r\nD:3", HttpHeaders::kTakeText).getHeaderNames(),
              (std::vector<std::string>{"A", "B-c", "D"}));
    EXPECT_EQ(HttpHeaders("A: 1\r\nno colon here\r\n", HttpHeaders::kTakeText).getHeaderNames(),
              std::vector<std::string>{})
        << "a last line without ':' discards every name";
    EXPECT_TRUE(HttpHeaders().getHeaderNames().empty());
}

TEST(HttpHeaders, ASimpleBlockHoldsOnlyAcceptLinesAndFormOrTextContentTypes) {
    struct Case {
        const char* text;
        bool simple;
        bool multipart;
    };
    const Case cases[] = {
        {"Content-Type: text/plain;charset=utf-8\r\nAccept: */*\r\n", true, false},
        {"Content-Type: text/plainx\r\n", false, false},
        {"Content-Type: text/plain\r\n", true, false},
        {"content-type:application/x-www-form-urlencoded\r\n", true, false},
        {"Content-Type: multipart/form-data; boundary=x\r\nAccept-Language: en\r\n", true, true},
        {"Content-Type: application/json\r\n", false, false},
        {"Content-Language: en\r\nAccept: a\r\n", true, false},
        {"Accept: a\r\nX-Custom: yes\r\n", false, false},
        {"Accepted: a\r\n", false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a match proves that the call wrote it.
        bool multipart = !c.multipart;
        EXPECT_EQ(HttpHeaders(c.text, HttpHeaders::kTakeText).isSimpleHeaderBlock(&multipart), c.simple)
            << c.text;
        if (c.simple) {
            EXPECT_EQ(multipart, c.multipart) << c.text;
        }
    }
    EXPECT_TRUE(HttpHeaders().isSimpleHeaderBlock());
}

}  // namespace
}  // namespace net
