#pragma once
// The origin tests of the security checks: the key two URLs share when they come from one
// origin, the web schemes, and the scripting URLs that content may not load.

#include <string>
#include <string_view>

namespace net {

// "http://", "https://", "ftp://" or "rtmp://" at the start, in any case.
bool isWebSchemeUrl(std::string_view url);

// A scheme that ends in "script" or starts with "data" or "fscommand", looked for behind
// wrapper schemes and with every character but letters and digits taken out of it.
bool isScriptUrl(std::string_view url);

// The origin key of a URL: a web URL's server host (an IP literal in canonical form;
// without `exact`, old content's superdomain: the host after its first label when it has
// two dots more than its trailing ones); an "xmlsocket://" URL's host the same way; a file
// URL naming a share host that host's; any other URL itself.
std::string originKey(std::string_view url, bool exact);

}  // namespace net
