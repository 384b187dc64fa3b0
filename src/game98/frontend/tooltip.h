// The darkening under the front end's tooltips and shadows.
#pragma once

// g_shadePalette from the screen palette: every colour 112/256 of the way
// to black. Returns 1.
int Tooltip_BuildScreenPaletteRemap(void);
