#pragma once
// UIKit's fonts as far as the engine asks of them: the device's font families, the faces
// listed for a family, and a font of a face at a point size.
//
// A family is listed when the drawing layer has a file for its regular face
// (`host/coregraphics/CGFont.h`); the system family's name begins with ".", as the
// device's hidden families do. A face name makes a font when the drawing layer has it or
// when a test listed it for a family (`setFontNamesForFamilyName`). The system font's
// face name is what the headless run or a test sets (".SFUIText" to begin with). A
// font's line height is 1.2 times its point size. Safe from any thread.

#include <memory>
#include <string>
#include <vector>

namespace host {

class UIFont {
public:
    UIFont(std::string fontName, double pointSize)
        : m_fontName(std::move(fontName)), m_pointSize(pointSize) {}

    // The names (UTF-8) of the device's font families, in the device's order.
    static std::vector<std::string> familyNames();
    // The face names of a family: those a test listed, else the regular face of a
    // device family the drawing layer has, else none.
    static std::vector<std::string> fontNamesForFamilyName(const std::string& family);
    static void setFontNamesForFamilyName(const std::string& family, std::vector<std::string> faces);
    // Null when no face of that name exists.
    static std::shared_ptr<UIFont> fontWithName_size(const std::string& name, double size);
    static std::shared_ptr<UIFont> systemFontOfSize(double size);
    static void setSystemFontName(std::string name);
    // Back to the device's own families and system font.
    static void resetListedFamilies();

    const std::string& fontName() const { return m_fontName; }
    double pointSize() const { return m_pointSize; }
    double lineHeight() const { return m_pointSize * 1.2; }

private:
    std::string m_fontName;
    double m_pointSize;
};

}  // namespace host
