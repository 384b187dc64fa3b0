// The tour desk (scene 70): the pilot picks a tour of duty to fly, or a
// tour film already earned to watch again. Arrow buttons step through the
// entries (the tours, then the films); the right side enters the tour (or
// plays the film), the left side returns to the concourse. Entering a tour
// writes the tour and its next operation into the pilot file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

enum : int { TOURDESK_MAX_REPLAYS = 16 };

extern KsPilotRecord g_tourDeskPilotRecord;
extern int16_t g_tourDeskTourCount;
extern int16_t g_tourDeskReplayCount;
extern uint8_t g_tourDeskReplayCutsceneIndices[TOURDESK_MAX_REPLAYS];
extern int16_t g_tourDeskSelection;
extern int16_t g_tourDeskFocusIndex;
extern VarnelHandle g_tourDeskText;
extern const uint16_t g_tourReplayScenes[16];

// Reads the current pilot's file into g_tourDeskPilotRecord: 1, or 0 when
// it cannot be read; the record is then a new pilot's, never a previous
// pilot's record that would be written under this pilot's name. Without a
// file the new pilot may be written; over a damaged file nothing is.
int tourdesk_LoadPilotRecord(void);
// The replay entries: for each installed tour, the films of its completed
// operations, in order.
void tourdesk_BuildReplayList(void);
// Whether an entry can be chosen: a replay entry, or an installed tour that
// is not complete.
int TourDesk_Selectable(int entry);
// The first selectable entry (tours first), 0 when there is none.
int16_t TourDesk_InitialSelection(void);
// Steps the selection (direction +1 or -1), wrapping and skipping entries
// that cannot be chosen.
void TourDesk_Step(int direction);
// Enters the selected tour into the record: tour, operation, its missions,
// the tour active. Returns the tour, or -1 when a replay is selected.
int tourdesk_CommitTourSelection(void);
// Writes the record (1,705 bytes) under the pilot's name and mirrors the
// tour into the shell's pilot entry: the tour, or -1 when it was not saved
// (the file as it was; see PilotFile_Save).
int tourdesk_WritePilotRecord(void);
// The scene a click on a side leads to (0 left, 1 right); the right side
// with a film selected also sets the film to return to the desk.
int16_t TourDesk_ClickScene(int side);
// The desk texts: the title field of the selection, and the paragraph of
// its description in the "tours" text.
void TourDesk_TitleText(char* out, size_t capacity);
int16_t TourDesk_TextParagraph(void);

// The "tours" text into g_tourDeskText (from the mission library when tour
// slot 3, 4 or 5 is installed, else from the shell's), the tour count and
// the first selection; returns the mission library it opened (the caller
// closes it), or null.
VarnelResFile* tourdesk_LoadTexts(ShellContext* shell);
// Leaves by a side (0 left, 1 right): sets the exit code to the side's
// scene; entering a tour commits it, writes the pilot file and starts the
// send-off speech (the scene waits for it). -1, and no exit, when nothing
// is selected there or the pilot file could not keep the tour.
int16_t TourDesk_Click(int side);
// The desk's music: "tourdesk" brought in over the concourse march (kept
// while it plays once), and let go again when the desk closes.
void tourdesk_OpenMusic(void);
void tourdesk_CloseMusic(void);
// The door effects 29 and 30 and the welcome and send-off speeches.
void tourdesk_LoadSounds(void);
// Starts the welcome speech unless it plays.
void tourdesk_PlayWelcome(void);
// Frees what the desk held (the "tours" text, its sounds' handles) and
// gives the keys and pointer back.
void tourdesk_ReleaseScene(void);

void tourdesk_TourDesk(ShellContext* shell);
void tourdesk_end_View(int32_t view_time);
