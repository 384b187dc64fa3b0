// The DOS briefing room's reader of the mission's briefing file (".brf").
// The file is the one the 1998 room reads (game98/frontend/brief_file.h);
// the DOS room takes more of it: a count beyond what the record holds is cut
// to the record's size and the surplus passed over, a page naming a
// position set or layout the file does not have uses the first, so that
// only a file that ends early is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game98/frontend/brief_file.h"

// Rewrites a briefing file into one the record holds whole: at most 40
// icons, 4 position sets, 4 layouts, 8 pages of 400 command words, 32
// strings of 63 bytes and 32 texts of 511; negative counts read as none; at
// least one position set, layout and page (the default page, 200 frames
// that end at 9999). 1 with `out` filled, or 0 when the file ends early.
int Dos94BriefFile_Clamp(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out);

// Decodes a briefing file into `runtime` (clamped as above). 1 when read;
// 0 with a message when the file ends early, the runtime then unchanged.
// `player_icon` (may be null) receives the icon marked as the player's, or
// -1.
int Dos94BriefFile_Decode(const uint8_t* bytes, size_t size, BriefRuntime* runtime, int* player_icon, char* message,
                          size_t capacity);

// Where the room looks for a stored mission path ("+name" or ";name", or
// any other path as it is): candidate `n` (0, 1) into `out`; 0 when there
// is no such candidate. "+" and ";" paths are tried under "Kestra Data\"
// first; then a ";" path on the install drive's "KestraCD" folder and a
// "+" path as its bare name.
int Dos94BriefFile_Candidate(const char* stored, int n, char drive, char* out, size_t capacity);

// Loads the named mission's briefing into `runtime` through the mission
// storage; the mission craft follows the player's icon. 1 when read; 0 when
// no candidate opens or the file ends early (the runtime then unchanged).
int Dos94BriefFile_Load(const char* mission_name, BriefRuntime* runtime);
