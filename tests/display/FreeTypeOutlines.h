/*
 * Brings two forms of a glyph outline to one list of typed elements, so that a test can compare
 * them one by one. elementsOf walks a flat buffer of words, while freeTypeElements collects
 * FreeType's callbacks and then drops contours of a single point. Both label elements with the
 * same path codes and hold one point for a move or line, two for a quadratic and three for a cubic
 * curve. FreeTypeFace opens the font for FreeType's side and owns its handles.
 */
#pragma once
// FreeType as the oracle of glyph outlines: a face opened from a file or from bytes, and
// the path elements of an outline (ours in 16.16 from an `Outline` buffer, FreeType's
// from its decomposition), both in 26.6 for comparison.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

#include "text/layout/fonts/OutlineSink.h"

namespace coreplayer::fonttest {

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::string& path) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &face);
    }
    // FreeType reads from the caller's bytes without copying them, so the vector must outlive this
    // object.
    explicit FreeTypeFace(const std::vector<uint8_t>& bytes, FT_Long faceIndex = 0) {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), faceIndex, &face);
    }
    ~FreeTypeFace() {
        // The face belongs to the library and must go first; closing the library would free it
        // too.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // A copy would release the same two handles twice.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

struct Element {
    int type;
    std::vector<FT_Vector> points;
};

inline std::vector<Element> elementsOf(const Outline& outline) {
    std::vector<Element> elements;
    for (uint32_t at = 0; at < outline.wordCount;) {
        Element e{int(outline.buffer[at]), {}};
        // An element is its type word followed by x and y per point, so a line takes 3 words, a
        // quadratic 5 and a cubic 7.
        int count = e.type == kPathQuad ? 2 : e.type == kPathCubic ? 3 : 1;
        // Dividing by 1024 turns 16.16 into 26.6: 1.5 is 98304 in the buffer and becomes 96.
        for (int i = 0; i < count; ++i)
            e.points.push_back({FT_Pos(int32_t(outline.buffer[at + 1 + 2 * i]) / 1024.0 + 0),
                                FT_Pos(int32_t(outline.buffer[at + 2 + 2 * i]) / 1024.0)});
        at += 1 + 2 * count;
        elements.push_back(e);
    }
    return elements;
}

// A contour of one point is a move and a line back to it there; here it draws nothing.
inline std::vector<Element> freeTypeElements(const FT_Outline& outline) {
    std::vector<Element> elements;
    // Zeroed so that shift and delta leave FreeType's coordinates unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Element>*>(user)->push_back({kPathMove, {*to}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Element>*>(user)->push_back({kPathLine, {*to}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        static_cast<std::vector<Element>*>(user)->push_back({kPathQuad, {*control, *to}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<std::vector<Element>*>(user)->push_back({kPathCubic, {*c1, *c2, *to}});
        return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &elements);
    std::vector<Element> drawn;
    for (size_t i = 0; i < elements.size(); ++i) {
        bool lonePoint = elements[i].type == kPathMove && i + 1 < elements.size() &&
                         elements[i + 1].type == kPathLine &&
                         (i + 2 == elements.size() || elements[i + 2].type == kPathMove) &&
                         elements[i + 1].points[0].x == elements[i].points[0].x &&
                         elements[i + 1].points[0].y == elements[i].points[0].y;
        if (lonePoint) {
            // Skips the line as well as the move.
            ++i;
            continue;
        }
        drawn.push_back(elements[i]);
    }
    return drawn;
}

}  // namespace coreplayer::fonttest
