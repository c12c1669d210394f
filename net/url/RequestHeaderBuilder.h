#pragma once
// The header block a script request sends: its content-type line (the name left out, the
// form type when none is given), then one "Name: value" line per header, each ended by
// CR LF. A '_' in a name is sent as '-'; a later header of the same name (ASCII case
// ignored) replaces the earlier one's value in its place.
//
// A name must be printable ASCII without ':' and a value must hold no CR or LF, so no
// header can carry another line. Without a filter the names the player sets itself (and
// any "Sec-" name) are refused; with one the filter decides every name.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct RequestHeaderBlock {
    // The block, or none when a header was refused.
    std::optional<std::string> text;
    // The name of the refused header.
    std::string refusedName;
};

class RequestHeaderBuilder {
public:
    static constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";

    // True when the header named so may not be sent.
    using Filter = std::function<bool(const std::string& name)>;

    static RequestHeaderBlock build(const std::optional<std::string>& contentType,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const Filter& filter = nullptr);
    // Whether a request without a filter may not set the header named so.
    static bool isRefusedName(std::string_view name);
};

}  // namespace net
