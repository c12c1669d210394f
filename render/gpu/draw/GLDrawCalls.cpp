// The drawing context's draw calls: the vertex layouts each feeds to the attribute
// locations, the per-location cache that keeps repeated layouts from reaching GL, the
// composite draws that set up a fill first, and the vertex buffers' names.

#include <algorithm>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLVertexBuffer.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

namespace {

constexpr GLuint kPositionLocation = 0;
constexpr GLuint kNormalLocation = 1;
constexpr GLuint kTextureLocation = 2;
constexpr GLuint kColorLocation = 3;
constexpr float kDrawCallsUnitSquare[8] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr uint32_t kDescriptionTranslucent = 1u << 2;
constexpr uint32_t kTexturedPolygonMaxPoints = 16;

}  // namespace

// Sends a layout to GL only when it differs from the one last sent for the location. For client
// arrays an equal pointer is enough even if the contents changed, because GL reads the memory at
// the draw call. The cache does not record which buffer was bound, so draws from buffers need
// `forgetVertexAttributes` afterwards.
void GLDrawContext::setVertexAttribute(uint32_t location, uint32_t size, GLenum type, bool normalized,
                                       uint32_t stride, const void* pointer) {
    VertexAttributeState& entry = vertexAttributes[location];
    if (entry.pointer != pointer || entry.size != size || entry.stride != stride || entry.type != type ||
        entry.normalized != uint8_t(normalized)) {
        gl().glVertexAttribPointer(location, GLint(size), type, normalized ? GL_TRUE : GL_FALSE,
                                   GLsizei(stride), pointer);
        entry.pointer = pointer;
        entry.size = size;
        entry.stride = stride;
        entry.type = type;
        entry.normalized = uint8_t(normalized);
    }
    if (!entry.enabled) {
        gl().glEnableVertexAttribArray(location);
        entry.enabled = 1;
    }
}

// Location 0 stays enabled because the draws here all feed it. The others are switched off so that
// the next draw does not read an array it did not supply, which may be shorter or already gone.
// Their cached layouts remain, so feeding the same layout again costs only the enable.
void GLDrawContext::finishDraw() {
    for (uint32_t location = 1; location < kVertexAttributeSlots; ++location) {
        if (!vertexAttributes[location].enabled) continue;
        gl().glDisableVertexAttribArray(location);
        vertexAttributes[location].enabled = 0;
    }
}

// Clears the cache without calling GL, so that the next draw sends its layouts anew.
void GLDrawContext::forgetVertexAttributes() {
    for (VertexAttributeState& entry : vertexAttributes) entry = VertexAttributeState{};
}

// When `beginDraw` declines, this and the other draws report true: nothing was drawn, but that
// does not count as a failure.
bool GLDrawContext::drawUnitQuad() {
    if (!beginDraw()) return true;
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, kDrawCallsUnitSquare);
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    finishDraw();
    return true;
}

// `count` is the number of indices, three to a triangle. Without normals their location stays
// disabled, as `finishDraw` left it.
bool GLDrawContext::drawIndexed(const float* positions, const float* normals, const uint16_t* indices,
                                uint32_t count) {
    if (!beginDraw()) return true;
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, positions);
    if (normals) setVertexAttribute(kNormalLocation, 2, GL_FLOAT, false, 0, normals);
    gl().glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    finishDraw();
    return true;
}

bool GLDrawContext::drawMesh(GLVertexBuffer* positions, GLVertexBuffer* indices) {
    if (!beginDraw()) return true;
    // An empty buffer (never filled, or refused by the driver) is not drawn from: its
    // indices would reach past the vertices GL holds.
    if (!positions || !indices || !positions->isValid() || !indices->isValid() ||
        positions->getElementCount() == 0 || indices->getElementCount() == 0)
        return false;
    positions->bind();
    // With a buffer bound, the null pointer is an offset of zero into it. GL records the bound
    // buffer with the attribute, so the buffer can be unbound before the draw.
    setVertexAttribute(kPositionLocation, positions->getComponentCount(), GL_FLOAT, false, 0, nullptr);
    positions->unbind();
    // Unlike the positions, the index buffer has to stay bound until the draw call, which takes
    // its null pointer as an offset into it.
    indices->bind();
    gl().glDrawElements(GL_TRIANGLES, GLsizei(indices->getElementCount()), GL_UNSIGNED_SHORT, nullptr);
    indices->unbind();
    finishDraw();
    // Another mesh would give the same null pointer and layout, so the cache would skip the call
    // and GL would go on reading this mesh's positions.
    forgetVertexAttributes();
    return true;
}

bool GLDrawContext::drawColoredGlyphs(const float* positions, const float* textureCoordinates,
                                      const uint8_t* colors, const uint16_t* indices, uint32_t count) {
    if (!beginDraw()) return true;
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, positions);
    setVertexAttribute(kTextureLocation, 2, GL_FLOAT, false, 0, textureCoordinates);
    // Normalized bytes reach the shader as 0 to 1, so 255 becomes 1 and 51 becomes 0.2.
    if (colors) setVertexAttribute(kColorLocation, 4, GL_UNSIGNED_BYTE, true, 0, colors);
    gl().glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    finishDraw();
    return true;
}

bool GLDrawContext::drawRect(float x0, float y0, float x1, float y1) {
    if (!beginDraw()) return true;
    // Strip order, not the order around the rectangle: the triangles are corners 0, 1, 2 and 1, 2,
    // 3. The array may live on the stack because GL reads client memory before the draw call
    // returns.
    const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, corners);
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    finishDraw();
    return true;
}

bool GLDrawContext::drawRectOutline(float x0, float y0, float x1, float y1, bool hairline) {
    if (!beginDraw()) return true;
    if (hairline) {
        // A line loop needs the corners in order around the rectangle; strip order would draw the
        // diagonals.
        const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, corners);
        gl().glDrawArrays(GL_LINE_LOOP, 0, 4);
        finishDraw();
        return true;
    }
    // Each edge, clockwise from the top left, as two pairs extruded to both sides of
    // it; the strip's turns fill the corners, and its last two vertices repeat the
    // first two to close the band.
    const float edges[4][6] = {
        {x0, y0, x1, y0, 0, -1}, {x1, y0, x1, y1, 1, 0}, {x1, y1, x0, y1, 0, 1}, {x0, y1, x0, y0, -1, 0}};
    // Four edges of four vertices and two closing ones make 18 vertices, two floats each.
    float positions[36];
    float normals[36];
    uint32_t vertex = 0;
    auto put = [&](float x, float y, float nx, float ny) {
        positions[vertex * 2] = x;
        positions[vertex * 2 + 1] = y;
        normals[vertex * 2] = nx;
        normals[vertex * 2 + 1] = ny;
        ++vertex;
    };
    for (const float* edge : edges) {
        // The outward vertex of each pair comes first. For a rectangle from (0, 0) to (10, 5), the
        // top edge puts (0, 0) with normals (0, -1) and (0, 1), then (10, 0) with the same two;
        // the right edge starts again at (10, 0) with (1, 0) and (-1, 0).
        put(edge[0], edge[1], edge[4], edge[5]);
        put(edge[0], edge[1], -edge[4], -edge[5]);
        put(edge[2], edge[3], edge[4], edge[5]);
        put(edge[2], edge[3], -edge[4], -edge[5]);
    }
    put(edges[0][0], edges[0][1], edges[0][4], edges[0][5]);
    put(edges[0][0], edges[0][1], -edges[0][4], -edges[0][5]);
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, positions);
    setVertexAttribute(kNormalLocation, 2, GL_FLOAT, false, 0, normals);
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertex));
    finishDraw();
    return true;
}

bool GLDrawContext::drawLine(const float p0[2], const float p1[2], bool hairline) {
    if (!beginDraw()) return true;
    if (hairline) {
        const float ends[4] = {p0[0], p0[1], p1[0], p1[1]};
        setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, ends);
        gl().glDrawArrays(GL_LINES, 0, 2);
        finishDraw();
        return true;
    }
    // Both ends are doubled, with opposite normals at right angles to the line and as long as the
    // line itself. From (0, 0) to (3, 4) they are (4, -3) and (-4, 3), of length 5. A line of no
    // length has zero normals and so covers no area.
    const float dx = p1[0] - p0[0];
    const float dy = p1[1] - p0[1];
    const float positions[8] = {p0[0], p0[1], p0[0], p0[1], p1[0], p1[1], p1[0], p1[1]};
    const float normals[8] = {dy, -dx, -dy, dx, dy, -dx, -dy, dx};
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, positions);
    setVertexAttribute(kNormalLocation, 2, GL_FLOAT, false, 0, normals);
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    finishDraw();
    return true;
}

// Each two indices make a separate segment, so `count` is twice the number of segments.
bool GLDrawContext::drawLineIndices(const float* positions, const uint16_t* indices, uint32_t count) {
    if (!beginDraw()) return true;
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, positions);
    gl().glDrawElements(GL_LINES, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    finishDraw();
    return true;
}

bool GLDrawContext::drawUVTriangles(const float* vertices, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount, int32_t culling) {
    if (!beginDraw()) return true;
    // A vertex is two position floats followed by three texture floats, 20 bytes in all, which is
    // why the texture pointer starts two floats in.
    constexpr uint32_t kStride = 5 * sizeof(float);
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, kStride, vertices);
    setVertexAttribute(kTextureLocation, 3, GL_FLOAT, false, kStride, vertices + 2);
    // Negative culls front faces, positive culls back faces and zero shows both. Culling is
    // switched off again after the draw because the other draws here do not set it.
    if (culling != 0) {
        gl().glEnable(GL_CULL_FACE);
        gl().glCullFace(culling < 0 ? GL_FRONT : GL_BACK);
    }
    // With indices `vertexCount` is not used; without them the vertices are taken in threes and
    // `indexCount` is not used.
    if (indices)
        gl().glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    else
        gl().glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    if (culling != 0) gl().glDisable(GL_CULL_FACE);
    finishDraw();
    return true;
}

bool GLDrawContext::drawTriangles4(const float* vertices, uint32_t vertexCount) {
    if (!beginDraw()) return true;
    setVertexAttribute(kPositionLocation, 4, GL_FLOAT, false, 0, vertices);
    gl().glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    finishDraw();
    return true;
}

bool GLDrawContext::fillRect(const Zunder::SRECT& rect, uint32_t argb) {
    if (!beginDraw()) return true;
    SolidFillStyle fill;
    fill.setColor(argb);
    // Set after the colour, so it holds whatever `setColor` made of the alpha.
    fill.translucent = 0;
    DrawState state;
    if (!setupFill(&state, nullptr, 0, &fill, nullptr, 0, nullptr)) return false;
    // The rectangle is given in unscaled units; at a scale of 20, an edge at 10 is passed on as
    // 200.
    const float scale = float(coordinateScale);
    return drawRect(float(rect.xmin) * scale, float(rect.ymin) * scale, float(rect.xmax) * scale,
                    float(rect.ymax) * scale);
}

bool GLDrawContext::drawTexturedPolygon(TextureSource* texture, const DrawState* state, uint32_t count,
                                        const float* points, const float textureMatrix[16]) {
    // Checked before `beginDraw`, so a polygon of the wrong size or without a texture is reported
    // as false even when nothing would be drawn.
    if (count < 3 || count > kTexturedPolygonMaxPoints || !texture) return false;
    if (!beginDraw()) return true;
    BitmapFillStyle fill;
    fill.bitmap = texture;
    fill.smoothing = 1;
    fill.setMatrix4x4(textureMatrix);
    fill.perspective = 1;
    fill.translucent = (texture->descriptionFlags(this) & kDescriptionTranslucent) != 0;
    // Only the colour transform and the blend stack are taken from the caller's state; the rest
    // keeps its defaults.
    DrawState polygonState;
    if (state) {
        polygonState.colorTransform = state->colorTransform;
        polygonState.blendStack = state->blendStack;
    }
    if (!setupFill(&polygonState, nullptr, 0, &fill, nullptr, 0, nullptr)) return false;
    setVertexAttribute(kPositionLocation, 2, GL_FLOAT, false, 0, points);
    // The fan shares the first point, so four points give triangles 0, 1, 2 and 0, 2, 3. This
    // fills a convex polygon exactly.
    gl().glDrawArrays(GL_TRIANGLE_FAN, 0, GLsizei(count));
    finishDraw();
    return true;
}

// Names given back by earlier buffers are used before new ones are generated. The caller owns the
// buffer; the context keeps a plain pointer, which has to be removed through `recycleVertexBuffer`
// before the buffer is gone.
std::unique_ptr<GLVertexBuffer> GLDrawContext::createVertexBuffer() {
    GLuint name = 0;
    if (!freeBufferNames.empty()) {
        name = freeBufferNames.back();
        freeBufferNames.pop_back();
    } else {
        gl().glGenBuffers(1, &name);
    }
    auto buffer = std::make_unique<GLVertexBuffer>(this, name);
    vertexBuffers.push_back(buffer.get());
    return buffer;
}

void GLDrawContext::recycleVertexBuffer(GLVertexBuffer* buffer) {
    vertexBuffers.erase(std::remove(vertexBuffers.begin(), vertexBuffers.end(), buffer), vertexBuffers.end());
    // The name is kept for reuse rather than deleted, and `releaseGLResources` deletes those still
    // waiting. Zero means the buffer holds no name to give back.
    if (buffer->name != 0) freeBufferNames.push_back(buffer->name);
}

}  // namespace render
