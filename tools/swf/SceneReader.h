#pragma once

// Reads a scene description (SceneFormat.md) into a movie description. Every
// object is checked for keys it does not know, so a misspelt field is an
// error rather than a silent default; an error names where it was found.

#include <stdexcept>
#include <string>

#include "tools/swf/Json.h"
#include "tools/swf/MovieDescription.h"

namespace swfwriter {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

MovieDescription readScene(const std::string& jsonText);
MovieDescription readScene(const JsonValue& scene);

}  // namespace swfwriter
