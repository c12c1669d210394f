#pragma once
// The pieces of one file upload's request apart from the file bytes: the header text for
// the HTTP client, the multipart preamble before the file, the epilogue after it, the
// boundary, and the read buffer over the open file.
//
// The body on the wire is the "Filename" part, one part per variable, the file part's
// header, the file bytes, a line break, the "Upload" part and the closing boundary line;
// no line break follows the final "--". Names go into part headers quoted, a '"' in them
// as %22; a name holding a CR or LF would add header lines of the content's making, so
// `buildPreamble` refuses it and the upload fails instead.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class UploadBody {
public:
    static constexpr uint32_t kMaxBufferSize = 32768;

    // Decodes one URL-encoded name or value (the player's variable decoder, with the
    // movie's version and code-page switch).
    using VariableDecoder = std::function<std::string(std::string_view)>;

    UploadBody() = default;
    ~UploadBody();
    UploadBody(const UploadBody&) = delete;
    UploadBody& operator=(const UploadBody&) = delete;

    // The boundary from one 32-bit noise value, made only while it is still empty.
    void makeBoundary(uint32_t noise);
    void setMultipartContentType();
    void setHeaderLines(std::string_view text) { m_headerText = text; }
    void appendHeaderLines(std::string_view text) { m_headerText += text; }
    // A request's header block without its content-type line (and without a remainder that
    // is only a line break): what follows the content type the body sets itself.
    static std::string extraHeaderLines(std::string_view headerBlock);

    // False (nothing built) when the file name, the field name or a variable's name holds
    // a CR or LF.
    bool buildPreamble(std::string_view fileName, std::string_view fieldName, std::string_view variables,
                       const VariableDecoder& decode);
    void buildEpilogue();

    bool open(const std::string& path);
    void setBufferSize(uint64_t size);
    // The unread bytes of the buffer when there are any; otherwise reads up to `wanted`
    // bytes anew (0 at the end of the file or on an error).
    uint32_t fillBuffer(uint32_t wanted);
    // Hands out `count` bytes of the buffer.
    const uint8_t* take(uint32_t count);

    const std::string& headerText() const { return m_headerText; }
    const std::string& preamble() const { return m_preamble; }
    const std::string& epilogue() const { return m_epilogue; }
    const std::string& boundary() const { return m_boundary; }

private:
    std::string m_headerText;
    std::string m_preamble;
    std::string m_epilogue;
    std::string m_boundary;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_bufferSize = 0;
    uint32_t m_bufferFill = 0;
    uint64_t m_bufferPos = 0;
    std::FILE* m_stream = nullptr;
};

}  // namespace net
