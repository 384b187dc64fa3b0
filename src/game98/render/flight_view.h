// The composite of a Direct3D flight picture: the 3D view is rendered
// straight into the back buffer, while the cockpit, the HUD and everything
// outside the viewport are drawn in software into the offscreen surface,
// which sits centred in the larger back buffer. The composite copies the
// software pixels over the back buffer everywhere the cockpit's view mask
// does not show the 3D view. Main thread only.
#pragma once
#include <cstdint>

// 0 on success, else the result of the failed lock or unlock. A failed lock
// cancels the capture's view; the outcome of a completed copy is reported
// to the capture.
int32_t FlightView_CompositeMaskedSoftwareSurface(void);
