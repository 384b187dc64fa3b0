// Whether the 1998 edition's CD music may play this session: allowed at
// start-up when the installation has its soundtrack, and never while the
// music system plays another arrangement. A CD device that fails disables
// it for the rest of the session.
#pragma once

// Stores `allowed`, the check that says whether CD music is allowed (null:
// not allowed), which runs once, the first time anything asks; and points
// the emulated CD device at the 1998 installation's MUSIC folder. A device
// that cannot be configured disables CD music (with a warning when it was
// allowed).
void KsMusicPolicy_Init(int (*allowed)(void));
int KsMusicPolicy_UsesSonary(void);
// Allowed and the music system not in use.
int KsMusicPolicy_CdAvailable(void);
// Disables CD music for the session; logs `reason` when it was enabled.
void KsMusicPolicy_DisableCd(const char* reason);
