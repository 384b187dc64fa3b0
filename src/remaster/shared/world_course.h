// The proving-ground course: the gates (mission objects of genus 14) that
// the pilot flies through, as both flight scenes read them. Every
// special-world preparation starts with them, surface mode or not: the 1998
// scene shows each gate as scene mesh instances of its OPT model
// (world98/world_meshes), the DOS scene as DOS draw items in the order the
// DOS engine's gate ordering gives for the view (dos/dos_world).
#pragma once
#include <cstdint>

struct KsRenderObject;
struct KsRenderSnapshot;

// Whether the frame shows the course at all (not in the jump's phases that
// hide the mission's objects).
bool KsWorld_CourseShown(const KsRenderSnapshot* snapshot);
// Whether a captured object is a course gate.
bool KsWorld_IsGate(const KsRenderObject* object);
// The gate's distance along the camera's forward row.
float KsWorld_GateDepth(const KsRenderSnapshot* snapshot, const KsRenderObject& object);
// Whether the gate lies within the reach of the flight's detail preset.
bool KsWorld_GateInReach(const KsRenderSnapshot* snapshot, const KsRenderObject* object);
// The gate's mission word: its component mask (the course bits) in the low
// byte, its lamp colours (two bits per lamp component 1-3) above.
uint8_t KsWorld_CourseBits(const KsRenderObject* object);
uint8_t KsWorld_GateColours(const KsRenderObject* object);
uint32_t KsWorld_GateColour(const KsRenderObject* object, uint32_t component);
