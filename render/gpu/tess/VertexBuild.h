#pragma once
// The vertex build: the shared vertex (and normal) array of a shape mesh, rebuilt for
// every flattening tolerance the mesh is drawn with.
//
// First come the trapezoid corners: two vertices (lower, upper) at the left end of every
// chain and two at its right end; a chain's first trapezoid indexes its left pair and
// its last trapezoid its right pair (a single-trapezoid chain has all four in a row).
// Then every edge's flattened polyline in edge order, recorded in the edge as its first
// vertex and point count; a stroked edge is written twice, its points with the flattened
// normals and again with the normals negated, so the stroke is a strip between the two
// copies. The corner vertices of a mesh with line paths get zero normals.
//
// Indices are 16-bit: a build that would need more than `ShapeMesh::kMaxVertices`
// vertices fails and leaves both arrays empty.

#include <cstdint>

namespace render {

class ShapeMesh;

// Builds the mesh's vertices for the squared tolerance (twips²). False when more than
// `ShapeMesh::kMaxVertices` vertices would be needed or an allocation fails.
bool buildVertices(ShapeMesh& mesh, int32_t squaredTolerance);

}  // namespace render
