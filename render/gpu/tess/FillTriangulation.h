#pragma once
// The triangulation of one fill path: every x-monotone chain of trapezoids becomes a
// monotone polygon whose lower boundary runs along the chain's lower edges and whose
// upper boundary runs along its upper edges, through the edges' flattened vertices
// between the chain's two end corners, and that polygon is cut into triangles. Where a
// chain ends inside an edge (at a crossing), the sliver between the edge's last
// flattened segment and the end corner is filled with one more triangle.
//
// The indices refer to the owner mesh's vertex array, so the path must be triangulated
// after every vertex build.

namespace render {

struct FillPath;

// Fills the path's triangles from its trapezoids and its owner's vertices. True at once
// when the path has no trapezoids; false when an allocation fails (the path is then left
// without triangles).
bool triangulate(FillPath& path);

}  // namespace render
