// The settings overlay's Game page: which edition runs the cutscenes and
// menus, the in-flight menus and the flight, the flight's update rate, the
// intro, scene and mission preferences and the gameplay rules, each row
// with a note when its change takes effect later than at once.
#pragma once
#include <cstdint>

struct OstrelUiContext;
struct OstrelInputSnapshot;

void KsGamePage_Draw(OstrelUiContext* ui, const OstrelInputSnapshot* snapshot);
