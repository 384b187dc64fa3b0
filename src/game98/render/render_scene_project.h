// Between queuing a mesh and drawing its faces: the back-face cull that
// makes the mesh's visible faces, the Direct3D path's projection of the
// vertices those faces use (with each face's depth range, texture planes
// and minification estimate), and the lighting of a projected vertex from
// the object's directional light and its point lights. The software path
// projects with the rasteriser's own twin of the projection and lights with
// the same vertex lighting. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

// The camera in the model space of the mesh culled last: the eye of the
// specular terms.
extern float g_meshCullEyePosition[3];

// Appends the mesh's front-facing faces to the visible faces: their number.
// A face seen exactly edge-on is kept; a face whose indices leave the
// mesh's arrays is never visible. The caller has made sure the faces fit.
int32_t RenderScene_CullMeshFacesFromView(SceneMesh* mesh);
// Projects and lights the vertices of the mesh's visible faces, each once,
// giving a vertex the texture coordinates of the first face that uses it:
// the number projected.
int32_t RenderScene_ProjectMeshVertices(SceneMesh* mesh);
// The vertex's intensity from its model-space normal and position and the
// eye's model-space position.
void RenderScene_ComputeVertexLighting(const SceneMesh* mesh, ProjectedVertex* out, const float normal[3],
                                       const float position[3], const float eye[3]);
// The face's two texture axes rotated into eye space, into its first two
// planes.
void RenderScene_TransformFaceTextureGradients(VisibleFace* face, const float axes[6], const float rotation[9]);
// The camera-space planes of a face (its two texture coordinates over z and
// 1 / z at each screen pixel) from the camera-space position of a corner,
// its texture coordinates and the face's texture axes A and B in camera
// space; and the texture's minification estimate from the sum of the
// corners' inverse depths.
void RenderScene_ComputeFacePlanes(VisibleFace* face, const float corner[3], float t0, float t1, const float axisA[3],
                                   const float axisB[3], int32_t corners, float inverseDepthSum, int32_t textureWidth,
                                   int32_t textureHeight);
