// Markup from outside through both XML tokenizers. The first byte picks the content
// version and the switches; the rest is the text, as bytes for the byte tokenizer and as
// little-endian 16-bit units for the UTF-16 one. Every token's attributes are read as
// numbers too, and the UTF-16 tokens' ranges and entities are checked and decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text/XMLToken.h"
#include "base/text/XMLToken16.h"
#include "base/text/XMLTokenizer.h"
#include "base/text/XMLTokenizer16.h"

namespace {

const char kStandardEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0nbsp\0";
const int kContentVersions[] = {5, 6, 7, 10};

void readAttributes(const Zunder::XMLToken& token) {
    for (const Zunder::XMLToken::Attribute* node = token.attributes; node; node = node->next) {
        double number = 0;
        int integer = 0;
        token.findAttributeNumber(node->name, &number);
        token.findAttributeInt(node->name, &integer);
    }
}

void scanBytes(const std::string& text, uint8_t switches) {
    Zunder::XMLTokenizer tokenizer;
    tokenizer.init(text.c_str(), kContentVersions[switches & 3], switches & 4, true, switches & 8);
    tokenizer.setCondenseWhite(switches & 16);
    const char* entities = (switches & 32) ? nullptr : kStandardEntities;
    Zunder::XMLToken token;
    const char* end = tokenizer.text() + std::strlen(tokenizer.text());
    while (tokenizer.nextToken(&token, entities) == Zunder::XMLTokenizer::kToken) {
        if (tokenizer.cursor() < tokenizer.text() || tokenizer.cursor() > end) __builtin_trap();
        readAttributes(token);
    }
}

void scanUnits(const std::u16string& units, uint8_t switches) {
    Zunder::XMLTokenizer16 tokenizer;
    tokenizer.init(units.c_str(), kContentVersions[switches & 3], switches & 4, switches & 8);
    const int32_t length = int32_t(std::char_traits<char16_t>::length(units.c_str()));
    Zunder::XMLToken16 token;
    while (tokenizer.nextToken(&token) == Zunder::XMLTokenizer::kToken) {
        if (token.start < 0 || token.length < 0 || token.start + token.length > length) __builtin_trap();
        if (token.hasEntities) {
            std::u16string range(units.c_str() + token.start, size_t(token.length));
            const size_t before = std::char_traits<char16_t>::length(range.c_str());
            tokenizer.decodeEntities(range.data());
            if (std::char_traits<char16_t>::length(range.c_str()) > before) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    scanBytes(text, switches);
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(data[i] | (data[i + 1] << 8));
    scanUnits(units, switches);
    return 0;
}
