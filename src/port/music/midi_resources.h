// Checks of the ROM files and folders the player names for the emulated
// synthesizers, for the back-end selection and the settings overlay. Each
// check answers 1 and empties the message on success (a null message or
// size 0 is fine), else 0 with a readable reason.
#pragma once
#include <cstddef>

// 1: the MT-32 choice is offered (its ROM checks tell whether it runs).
int KsMidiResources_Mt32Available(void);
// `path` is a complete MT-32 ROM of the kind asked for (control or PCM).
int KsMidiResources_Mt32RomValidate(const char* path, int is_control, char* message, size_t size);
// Both files are complete ROMs of their kinds and the synthesizer starts
// with them; the control file is checked first.
int KsMidiResources_Mt32PairValidate(const char* control_path, const char* pcm_path, char* message, size_t size);
// A supported SC-55 ROM set loads from `directory`.
int KsMidiResources_Sc55RomDirectoryValidate(const char* directory, char* message, size_t size);
// The folder part of `path` into `out` ("." without a separator; the root
// separator stays, as in "/" and "C:\"), or null for an empty path.
const char* KsMidiResources_ParentDirectory(const char* path, char* out, size_t size);
