// The briefing file (".brf" beside every mission file) and the record it is
// read into. The file is a plain front-to-back run of little-endian words and
// fixed text fields: icons and their positions, screen layouts, pages of
// timed command words, the extended icon records, the map strings and the
// paragraph texts. The briefing room and the in-flight map each read it into
// their own BriefRuntime; the briefing player (brief_player.h) plays it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "varnel/xrect.h"

enum : int {
  BRIEF_MAX_ICONS = 40,
  BRIEF_MAX_POSITION_SETS = 4,
  BRIEF_MAX_LAYOUTS = 4,
  BRIEF_AREAS = 5,  // text areas 0..3, then the map area
  BRIEF_MAP_AREA = 4,
  BRIEF_TEXT_AREAS = 4,
  BRIEF_MAX_PAGES = 8,
  BRIEF_MAX_PAGE_WORDS = 400,
  BRIEF_MAX_STRINGS = 32,
  BRIEF_STRING_SIZE = 64,
  BRIEF_MAX_TEXTS = 32,
  BRIEF_TEXT_SIZE = 512,
  BRIEF_SLOTS = 4,  // highlight and label slots
  BRIEF_ICON_RECORD_SIZE = 64,
  BRIEF_LAYOUT_RECORD_SIZE = 50,
  BRIEF_EXTENDED_RECORD_SIZE = 90,
  BRIEF_MISSION_TEXT_SIZE = 64,
  BRIEF_NAME_SIZE = 16,
  BRIEF_EXTENDED_TEXT_SIZE = 14,
  BRIEF_EXTENDED_FLAGS = 11,
  BRIEF_PLAYER_FLAG_ROW = 1,
  // The tick of the default page's closing command.
  BRIEF_END_TICK = 9999,
};

// Command codes of the page scripts.
enum : int16_t {
  BRIEF_CMD_SECTION_MARK = 1,
  BRIEF_CMD_CLEAR_TEXT = 10,
  BRIEF_CMD_SHOW_TEXT = 11,  // 11..14: text areas 0..3
  BRIEF_CMD_MOVE_MAP = 15,
  BRIEF_CMD_ZOOM_MAP = 16,
  BRIEF_CMD_CLEAR_HIGHLIGHTS = 21,
  BRIEF_CMD_HIGHLIGHT_ICON = 22,  // 22..25: slots 0..3
  BRIEF_CMD_CLEAR_LABELS = 26,
  BRIEF_CMD_SHOW_LABEL = 27,  // 27..30: slots 0..3
  BRIEF_CMD_CLEAR_MARKER = 31,
  BRIEF_CMD_SET_MARKER = 32,
  BRIEF_CMD_END_OF_PAGE = 41,
};

// Argument words per command code (the briefing room's 48 codes; the
// in-flight map's 42 are the same for codes 0..41).
extern const uint8_t g_briefingScriptOpcodeArgCounts[48];
extern const uint8_t g_inflightMapCommandParameterCounts[42];

// The whole state of one briefing: what the file holds and what the player
// makes of it. The file's strings, texts and attribute runs live in the
// record itself (fixed slots of the sizes the file allows).
struct BriefRuntime {
  int16_t playing;
  char strings[BRIEF_MAX_STRINGS][BRIEF_STRING_SIZE];
  char texts[BRIEF_MAX_TEXTS][BRIEF_TEXT_SIZE];
  uint8_t attributes[BRIEF_MAX_TEXTS][BRIEF_TEXT_SIZE];

  int16_t iconCount;
  int16_t positionSetCount;
  int16_t extendedWord1, extendedWord2;
  int16_t mapStyle;  // non-zero: a planet-surface map
  int16_t extendedWord3;
  char missionTexts[3][BRIEF_MISSION_TEXT_SIZE];
  int16_t iconType[BRIEF_MAX_ICONS], iconColourGroup[BRIEF_MAX_ICONS];
  int16_t iconWordA[BRIEF_MAX_ICONS], iconWordB[BRIEF_MAX_ICONS];
  char iconName[BRIEF_MAX_ICONS][BRIEF_NAME_SIZE];
  char iconSecondName[BRIEF_MAX_ICONS][BRIEF_NAME_SIZE];
  char iconThirdName[BRIEF_MAX_ICONS][BRIEF_NAME_SIZE];
  int16_t iconWordC[BRIEF_MAX_ICONS];
  int16_t iconX[BRIEF_MAX_POSITION_SETS][BRIEF_MAX_ICONS];
  int16_t iconY[BRIEF_MAX_POSITION_SETS][BRIEF_MAX_ICONS];
  int16_t iconZ[BRIEF_MAX_POSITION_SETS][BRIEF_MAX_ICONS];
  int16_t iconWordD[BRIEF_MAX_ICONS], iconWordE[BRIEF_MAX_ICONS], iconWordF[BRIEF_MAX_ICONS];
  int16_t extendedIconWords[4][BRIEF_MAX_ICONS];
  int16_t extendedIconWord5[BRIEF_MAX_ICONS];
  char extendedIconTexts[4][BRIEF_MAX_ICONS][BRIEF_EXTENDED_TEXT_SIZE];
  int16_t extendedIconFlags[BRIEF_EXTENDED_FLAGS][BRIEF_MAX_ICONS];
  int16_t extendedIconLastWord[BRIEF_MAX_ICONS];

  int16_t layoutCount;
  VarnelRect layoutArea[BRIEF_MAX_LAYOUTS][BRIEF_AREAS];  // half-resolution file coordinates
  int16_t layoutEnable[BRIEF_MAX_LAYOUTS][BRIEF_AREAS];

  int16_t currentPage;
  int16_t pageCount;
  int16_t pageDuration[BRIEF_MAX_PAGES], pageTick[BRIEF_MAX_PAGES], pagePosition[BRIEF_MAX_PAGES];
  int16_t pageWordCount[BRIEF_MAX_PAGES], pagePositionSet[BRIEF_MAX_PAGES], pageLayout[BRIEF_MAX_PAGES];
  int16_t pageWords[BRIEF_MAX_PAGES][BRIEF_MAX_PAGE_WORDS];

  int16_t centreX, centreY, targetCentreX, targetCentreY;
  int16_t mapMoved;
  int16_t zoomX, zoomY, targetZoomX, targetZoomY;
  int16_t mapZoomed;
  int16_t mapAreaShown;
  VarnelRect mapArea;
  int16_t textAreaShown[BRIEF_TEXT_AREAS];
  VarnelRect textArea[BRIEF_TEXT_AREAS];
  int16_t markerActive, markerX, markerY, markerW, markerCounter;
  int16_t markerCleared;
  int16_t textSlotShown[BRIEF_TEXT_AREAS], textSlotText[BRIEF_TEXT_AREAS];
  int16_t textCleared;
  int16_t highlightActive[BRIEF_SLOTS], highlightIcon[BRIEF_SLOTS], highlightCounter[BRIEF_SLOTS];
  int16_t highlightsCleared;
  int16_t labelActive[BRIEF_SLOTS], labelString[BRIEF_SLOTS], labelX[BRIEF_SLOTS], labelY[BRIEF_SLOTS],
      labelCounter[BRIEF_SLOTS];
  int16_t labelsCleared;
  int16_t sectionMark;
};

// Which reader a decode serves: the briefing room's sets the mission craft
// from the flagged icon, the in-flight map's leaves it alone.
enum BriefFileReader { BRIEF_READER_ROOM = 0, BRIEF_READER_INFLIGHT = 1 };

// Decodes a whole briefing file from memory into `runtime`. Every block is
// read in file order; the current page becomes 0 (the player applies the
// layout). A count beyond the record's limits, a page naming a position set
// or layout the file does not have, or a file that ends early is refused:
// 0 with a message, and the runtime keeps what it held. On success
// `player_icon` (when given) receives the last icon whose player flag is
// set, or -1.
int BriefFile_Decode(const uint8_t* bytes, size_t size, BriefRuntime* runtime, int* player_icon, char* message,
                     size_t capacity);

// The mission craft an icon type stands for when its icon carries the
// player flag: type 25 is craft 3, any other type t craft t-1.
int16_t BriefFile_MissionCraftOfType(int16_t type);

// The briefing room's reader: the mission's ".brf" from the pinned mission
// installation (then the CD folder). 1 when read; 0 when it could not be
// opened or was refused, with the runtime unchanged. Sets the mission craft
// from the player's icon.
int BriefFile_LoadBriefingFile(const char* mission_name, BriefRuntime* runtime);
// The in-flight map's reader: the same file through the framework's files
// (then the CD folder); the mission craft is left alone.
int BriefFile_LoadDisplayMap(const char* mission_name, BriefRuntime* runtime);

// The largest briefing file the record can hold (a longer file has bytes
// after its texts, which nothing reads).
enum : size_t { BRIEF_FILE_MAX_SIZE = 65536 };
