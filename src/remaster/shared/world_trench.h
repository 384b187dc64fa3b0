// The battle station's trench: a channel along the y axis, 6,144 units wide
// (x from -3,072 to +3,072) and 6,144 deep, in sections of 65,536 along y.
// For the current camera it records the trench geometry (1998: the textured
// trench tile; DOS: coloured wall and floor rectangles, one long section and
// finer ones ahead) and the objects on its walls and floor of the sections
// nearest the camera into the special world's build record.
#pragma once

struct KsWorldBuild;

// False on inconsistent data or exhausted capacity.
bool KsWorld_Trench(KsWorldBuild* build);
