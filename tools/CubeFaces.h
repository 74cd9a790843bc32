#pragma once

// The faces of the demo's cube, as the mesh generator writes "Cube_d.mesh"
// and the raw-OpenGL yardstick draws the same cube: each face's outward
// normal and two axes in its plane with right x up = normal, so that the
// corners listed (-,-) (+,-) (+,+) (-,+) run counter-clockwise seen from
// outside. Plain numbers, for code with and without the engine.

namespace vantrel::cubefaces
{

struct Face
{
    float normal[3], right[3], up[3];
};

constexpr Face faces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // +x
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  // -x
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  // +y
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  // -y
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   // +z
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, // -z
};

// A face's corners along its right and up axes, in half sides; two
// triangles per face: corners 0, 1, 2 and 0, 2, 3.
constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
constexpr int triangleCorners[6] = {0, 1, 2, 0, 2, 3};

}
