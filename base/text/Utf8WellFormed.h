#pragma once
// Well-formed UTF-8 is the shortest form of each code point, never a surrogate and
// nothing past U+10FFFF. Text that passes can be split at "/" and compared with "." and
// ".." byte by byte: no other byte sequence spells those characters.

#include <string_view>

namespace Zunder {

bool isWellFormedUtf8(std::string_view text);

}  // namespace Zunder
