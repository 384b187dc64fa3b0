// The proving-ground course: the gates (mission objects of genus 14) that
// the pilot flies through. Every special-world preparation starts with it,
// surface mode or not. In the 1998 edition each gate becomes one scene mesh
// instance per shown component of its OPT model: the lamps show their
// checkpoint colour through the model's material variants, extra components
// appear according to the course bits, and lit lamps add point lights. In
// the DOS editions each gate becomes DOS draw items in the order the DOS
// engine's gate ordering gives for the view.
#pragma once
#include <cstdint>

struct OstrelScene;
struct KsCameraFrame;
struct KsRemasterMesh;
struct KsRenderObject;
struct KsRenderResourceSet;
struct KsRenderSnapshot;
struct KsSpecialWorldCounters;


bool KsWorld_Course(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                    const KsRenderResourceSet* set, int still, KsSpecialWorldCounters* counters);
// One 1998 gate (object index i of the snapshot) with its OPT mesh.
bool KsWorld_CourseGate(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                        uint32_t index, const KsRemasterMesh* mesh, int still, KsSpecialWorldCounters* counters);
bool KsWorld_DosCourse(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                       const KsCameraFrame* view);
