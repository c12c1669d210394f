/*
 * Assembles the text that surrounds an uploaded file in a multipart request and reads the file
 * itself in pieces. `makeBoundary` has to run before `setMultipartContentType`, `buildPreamble`
 * and `buildEpilogue`, because each of them copies the boundary as it stands at that moment. The
 * file side is separate: `open` and `setBufferSize` come first, then `fillBuffer` and `take`
 * alternate until `fillBuffer` returns 0. The object owns both the stream and the buffer.
 */
#include "net/fileref/UploadBody.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace net {

namespace {

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A name as a quoted parameter of a part's header: a '"' would end the quotes early, so it
// goes as %22, as forms send it.
std::string quotedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else
            out += c;
    }
    return out;
}

// The name and value pairs of `name=value&...`, decoded: a name ends at '=' (consumed),
// '&' or the end, a value at '&' (consumed) or the end.
std::vector<std::pair<std::string, std::string>> variablePairs(std::string_view text,
                                                               const UploadBody::VariableDecoder& decode) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t position = 0;
    // Each pass moves on by at least one character, so the loop ends. `a=1&b` gives (a, 1) and (b,
    // empty); `a=b=c` gives (a, b=c), since only the first '=' splits.
    while (position < text.size()) {
        size_t nameEnd = text.find_first_of("=&", position);
        if (nameEnd == std::string_view::npos) nameEnd = text.size();
        std::string_view name = text.substr(position, nameEnd - position);
        std::string_view value;
        position = nameEnd;
        if (position < text.size() && text[position] == '=') {
            size_t valueEnd = text.find('&', position + 1);
            if (valueEnd == std::string_view::npos) valueEnd = text.size();
            value = text.substr(position + 1, valueEnd - position - 1);
            position = valueEnd;
        }
        if (position < text.size() && text[position] == '&') ++position;
        pairs.emplace_back(decode(name), decode(value));
    }
    return pairs;
}

}  // namespace

UploadBody::~UploadBody() {
    if (m_stream) std::fclose(m_stream);
}

// Ten groups of three characters, each from the low three bits of the noise and two of
// its bits choosing the case, shifted by three (sign-extending) after each group.
void UploadBody::makeBoundary(uint32_t noise) {
    if (!m_boundary.empty()) return;
    int32_t x = int32_t(noise);
    m_boundary.assign(10, '-');
    // A noise of 10 (binary 1010) starts with d = 2, bit 0 clear and bit 1 set, which gives "cH2";
    // the shift leaves 1, which gives "Ef1", and the remaining groups are "ae0".
    for (int group = 0; group < 10; ++group) {
        int d = x & 7;
        m_boundary += char((x & 1) == 0 ? 'a' + d : 'D' + d);
        m_boundary += char((x & 2) == 0 ? 'e' + d : 'F' + d);
        m_boundary += char('0' + d);
        x >>= 3;
    }
}

void UploadBody::setMultipartContentType() {
    m_headerText = "multipart/form-data; boundary=" + m_boundary;
}

std::string UploadBody::extraHeaderLines(std::string_view headerBlock) {
    size_t lineEnd = headerBlock.find_first_of("\r\n");
    // The remainder keeps its leading line break, so it can be appended straight after a content
    // type: "a/b\r\nX: 1" leaves "\r\nX: 1".
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : headerBlock.substr(lineEnd);
    if (rest == "\r\n") return {};
    return std::string(rest);
}

bool UploadBody::buildPreamble(std::string_view fileName, std::string_view fieldName,
                               std::string_view variables, const VariableDecoder& decode) {
    // Decoding comes before the line break checks because an encoded name can turn into one that
    // holds a CR or LF.
    std::vector<std::pair<std::string, std::string>> pairs = variablePairs(variables, decode);
    if (holdsLineBreak(fileName) || holdsLineBreak(fieldName)) return false;
    // A variable with an empty value is left out of the body below, so its name cannot do harm to
    // the headers and is not checked.
    for (const auto& [name, value] : pairs)
        if (!value.empty() && holdsLineBreak(name)) return false;
    std::string& out = m_preamble;
    // Cleared only after the checks, so a refusal leaves an earlier preamble as it was.
    out.clear();
    out.append("--").append(m_boundary).append("\r\n");
    // Each part ends with the "--" that opens the next boundary line, so the next append starts
    // with the boundary alone.
    out.append("Content-Disposition: form-data; name=\"Filename\"\r\n\r\n").append(fileName).append("\r\n--");
    for (const auto& [name, value] : pairs) {
        if (name.empty() || value.empty()) continue;
        out.append(m_boundary).append("\r\nContent-Disposition: form-data; name=\"").append(quotedName(name));
        out.append("\"\r\n\r\n").append(value).append("\r\n--");
    }
    out.append(m_boundary)
        .append("\r\nContent-Disposition: form-data; name=\"")
        .append(quotedName(fieldName));
    out.append("\"; filename=\"").append(quotedName(fileName)).append("\"\r\n");
    out.append("Content-Type: application/octet-stream\r\n\r\n");
    return true;
}

void UploadBody::buildEpilogue() {
    // The leading line break ends the file bytes, which carry none of their own; without it the
    // boundary would run into the file's data.
    m_epilogue = "\r\n--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\n" +
                 "Submit Query\r\n--" + m_boundary + "--";
}

bool UploadBody::open(const std::string& path) {
    if (m_stream) std::fclose(m_stream);
    m_stream = std::fopen(path.c_str(), "rb");
    return m_stream != nullptr;
}

void UploadBody::setBufferSize(uint64_t size) {
    // Clamped while still 64 bits wide: narrowing first would turn 4294967296 into 0.
    uint32_t wanted = uint32_t(std::min<uint64_t>(size, kMaxBufferSize));
    // The same size again keeps the buffer with its unread bytes; a different size drops them.
    if (m_buffer && wanted == m_bufferSize) return;
    m_buffer.reset(new uint8_t[std::max<uint32_t>(wanted, 1)]);
    m_bufferSize = wanted;
    m_bufferFill = 0;
    m_bufferPos = 0;
}

uint32_t UploadBody::fillBuffer(uint32_t wanted) {
    // Unread bytes are reported in full even when there are more than `wanted`: after a fill of 8
    // and a `take` of 3, the result is 5.
    if (m_bufferPos < m_bufferFill) return uint32_t(m_bufferFill - m_bufferPos);
    if (!m_stream || !m_buffer) return 0;
    m_bufferFill = uint32_t(std::fread(m_buffer.get(), 1, std::min(m_bufferSize, wanted), m_stream));
    m_bufferPos = 0;
    return m_bufferFill;
}

const uint8_t* UploadBody::take(uint32_t count) {
    const uint8_t* bytes = m_buffer.get() + m_bufferPos;
    // The position stops at the end of the fill, so a `count` of 10 with 4 bytes left moves it by
    // 4. The returned pointer looks into the buffer and holds its bytes only until the next read
    // or change of size.
    m_bufferPos += std::min<uint64_t>(count, m_bufferFill - m_bufferPos);
    return bytes;
}

}  // namespace net
