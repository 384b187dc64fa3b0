// Large ships: objects larger than 2,800 units are hit-tested against the
// faces of their OPT model, mesh by mesh, so that a shot hits the component
// it really meets; the share of a hit a component absorbs before the rest
// reaches shields and hull; the explosions on a ship's components while it
// dies and when it blows up; and the ship's turret gunners.
//
// Meshes are numbered from 0 over the model's roots that are not textures;
// hit results and component damage take the 1-based number (mesh + 1).
// In a DOS flight each entry hands over to its DOS twin.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

struct OptModelHandle;
struct OptModelNode;

// The sweep of one test, in the ship's model space.
extern float g_collideSweepModelStart[3], g_collideSweepModelEnd[3];
extern float g_collideSweepWalkerStart[3], g_collideSweepWalkerEnd[3];
extern float g_collideSweepHitFraction;  // the best crossing so far; 2.0 none
extern int32_t g_collideSweepHitMeshOrdinal;  // 1-based mesh of the best hit, 0 none
extern int32_t g_collideSweepCurrentMeshOrdinal;
extern const OptModelNode* g_collideCurrentMeshVertsNode;
extern float g_collideCurrentMeshRotationAngle;  // radians; 0: the mesh does not rotate
extern int32_t g_collideSweepFaceGroupOrdinal;

extern const float g_collisionNoHitFraction;
extern const float g_collisionPlaneSnapNegativeLimit, g_collisionPlaneSnapPositiveLimit;
extern const float g_collisionHitFractionBackoff;
extern const float g_collisionRadiansPerAngleByte;
extern const float g_collisionQ15ToFloat;

// 1 when the segment meets the plane band (|distance| < 10 at an end counts
// as meeting there), with the crossing fraction from the start; 0 when both
// ends lie on one side.
int starship_IntersectSegmentWithFacePlane(const float normal[3], const float point[3], const float start[3],
                                           const float end[3], float* fraction);
// The face's corners are `indices` (four; -1 as the fourth: a triangle)
// into `vertices` (three floats each).
int starship_PointInFacePolygon(const float normal[3], const float* vertices, const int32_t indices[4],
                                const float point[3]);
// Walks one node of a mesh: 1 when the path misses the mesh's box and the
// rest of the mesh is skipped, else 0; hits go to the sweep globals.
int starship_TestSweepAgainstOptNode(OptModelHandle* model, const OptModelNode* node);
// The collision path (the pass's path globals) against the ship's meshes:
// the 1-based mesh hit, or 0; a hit sets the hit offset.
int16_t starship_checkstarshiphit(uint16_t mover, uint16_t ship);
// One mesh of a type, the segment given in model space.
int32_t starship_CheckSweptMeshCollision(uint16_t type, int32_t mesh, int32_t sx, int32_t sy, int32_t sz, int32_t ex,
                                         int32_t ey, int32_t ez);
// The share of `damage` mesh `mesh` (1-based; 0 none) absorbs: what is left.
uint16_t starship_damagecomponent(uint16_t ship, uint16_t mesh, uint16_t damage);
// An explosion on mesh `mesh` (0-based): its slot, or 0xFFFF.
uint16_t starship_makestarshipcompexplo(uint16_t ship, int32_t mesh, uint16_t size, uint16_t choice);
void starship_createstarshipexplo__partial(uint16_t ship);
void starship_createstarshipexplo(uint16_t ship);
// A turret's field of fire: the arc code's centre yaw and pitch in quarter
// turns (bits 0-1 and 4-5) and half-widths in eighths of a turn less one
// (bits 2-3 and 6-7); an angle at the half-width is inside.
int starship_withinarc(uint8_t arc, uint16_t yaw, uint16_t pitch);
// One gunner's turn: reload, field of fire, aim with lead, the shot.
void starship_firelasergunner(uint16_t ship, uint16_t gun, int16_t target);
