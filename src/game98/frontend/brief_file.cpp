#include "game98/frontend/brief_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game98/frontend/shipext.h"
#include "ostrel/platform/log.h"
#include "port/flight/flight_mode.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/xfile.h"

const uint8_t g_briefingScriptOpcodeArgCounts[48] = {
    0, 0, 1, 0, 4, 0, 4, 4, 4, 4,  // 0..9
    0, 1, 1, 1, 1, 2, 2, 1, 1, 0,  // 10..19
    0, 0, 1, 1, 1, 1, 0, 3, 3, 3,  // 20..29
    3, 0, 3, 0, 0, 0, 0, 0, 0, 0,  // 30..39
    0, 0, 0, 0, 0, 0, 0, 0,        // 40..47
};
const uint8_t g_inflightMapCommandParameterCounts[42] = {
    0, 0, 1, 0, 4, 0, 4, 4, 4, 4, 0, 1, 1, 1, 1, 2, 2, 1, 1, 0, 0,
    0, 1, 1, 1, 1, 0, 3, 3, 3, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

// A cursor over the file's bytes that refuses to read past the end.
struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at;
  bool shortRead;

  bool Take(void* out, size_t n) {
    if (shortRead || n > size - at) {
      shortRead = true;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, bytes + at, n);
    at += n;
    return true;
  }
  int16_t Word() {
    uint8_t b[2];
    Take(b, 2);
    return (int16_t)(b[0] | b[1] << 8);
  }
  // A text field of `n` bytes into a slot of `capacity` (n <= capacity),
  // always terminated: a field that fills its slot loses its last byte.
  void Text(char* out, size_t n, size_t capacity) {
    std::memset(out, 0, capacity);
    Take(out, n);
    out[capacity - 1] = '\0';
  }
};

int Refuse(char* message, size_t capacity, const char* what, int value) {
  if (message && capacity) std::snprintf(message, capacity, "briefing file refused: %s (%d)", what, value);
  return 0;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

int16_t BriefFile_MissionCraftOfType(int16_t type) { return type == 25 ? 3 : (int16_t)(type - 1); }

int BriefFile_Decode(const uint8_t* bytes, size_t size, BriefRuntime* runtime, int* player_icon, char* message,
                     size_t capacity) {
  if (message && capacity) message[0] = '\0';
  if (!runtime || (!bytes && size)) return Refuse(message, capacity, "no data", 0);
  // Decoded into a copy so that a refused file leaves the record untouched.
  std::unique_ptr<BriefRuntime> copy(new BriefRuntime(*runtime));
  BriefRuntime& r = *copy;
  Reader in = {bytes, size, 0, false};
  // A count read past the end reads as 0: a file that ended early is refused
  // for that, not for the count it seems to give.
  auto refuse = [&](const char* what, int value) {
    return in.shortRead ? Refuse(message, capacity, "file ends early at byte", (int)size)
                        : Refuse(message, capacity, what, value);
  };

  in.Word();  // format word

  // Icons and their positions (nothing more when there are no icons).
  const int n = in.Word();
  const int sets = in.Word();
  if (!InRange(n, 0, BRIEF_MAX_ICONS)) return refuse("icon count", n);
  if (!InRange(sets, 1, BRIEF_MAX_POSITION_SETS)) return refuse("position sets", sets);
  r.iconCount = (int16_t)n;
  r.positionSetCount = (int16_t)sets;
  if (n > 0) {
    for (int s = 0; s < sets; ++s) {
      for (int i = 0; i < n; ++i) {
        r.iconX[s][i] = in.Word();
        r.iconY[s][i] = in.Word();
        r.iconZ[s][i] = in.Word();
      }
    }
    for (int i = 0; i < n; ++i) {
      r.iconType[i] = in.Word();
      r.iconColourGroup[i] = in.Word();
      r.iconWordA[i] = in.Word();
      r.iconWordB[i] = in.Word();
      in.Text(r.iconName[i], BRIEF_NAME_SIZE, BRIEF_NAME_SIZE);
      in.Text(r.iconSecondName[i], BRIEF_NAME_SIZE, BRIEF_NAME_SIZE);
      in.Text(r.iconThirdName[i], BRIEF_NAME_SIZE, BRIEF_NAME_SIZE);
      r.iconWordC[i] = in.Word();
      r.iconWordD[i] = in.Word();
      r.iconWordE[i] = in.Word();
      r.iconWordF[i] = in.Word();
    }
  }

  // Layouts: five areas of top, left, bottom, right and an enable word.
  const int layouts = in.Word();
  if (!InRange(layouts, 1, BRIEF_MAX_LAYOUTS)) return refuse("layout count", layouts);
  r.layoutCount = (int16_t)layouts;
  for (int l = 0; l < layouts; ++l) {
    for (int a = 0; a < BRIEF_AREAS; ++a) {
      VarnelRect& area = r.layoutArea[l][a];
      area.top = in.Word();
      area.left = in.Word();
      area.bottom = in.Word();
      area.right = in.Word();
      r.layoutEnable[l][a] = in.Word();
    }
  }

  // Pages.
  const int pages = in.Word();
  if (!InRange(pages, 1, BRIEF_MAX_PAGES)) return refuse("page count", pages);
  r.pageCount = (int16_t)pages;
  r.currentPage = 0;
  for (int p = 0; p < pages; ++p) {
    r.pageDuration[p] = in.Word();
    const int words = in.Word();
    if (!InRange(words, 0, BRIEF_MAX_PAGE_WORDS)) return refuse("page word count", words);
    r.pageWordCount[p] = (int16_t)words;
    r.pagePositionSet[p] = in.Word();
    r.pageLayout[p] = in.Word();
    if (!InRange(r.pagePositionSet[p], 0, sets - 1))
      return refuse("page position set", r.pagePositionSet[p]);
    if (!InRange(r.pageLayout[p], 0, layouts - 1)) return refuse("page layout", r.pageLayout[p]);
    for (int w = 0; w < words; ++w) r.pageWords[p][w] = in.Word();
    r.pageTick[p] = 0;
    r.pagePosition[p] = 0;
  }

  // The extended block.
  r.extendedWord1 = in.Word();
  r.extendedWord2 = in.Word();
  r.extendedWord3 = in.Word();
  r.mapStyle = in.Word();
  for (auto& text : r.missionTexts) in.Text(text, BRIEF_MISSION_TEXT_SIZE, BRIEF_MISSION_TEXT_SIZE);
  int flagged = -1;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) r.extendedIconWords[k][i] = in.Word();
    r.extendedIconWord5[i] = in.Word();
    for (int k = 0; k < 4; ++k) in.Text(r.extendedIconTexts[k][i], BRIEF_EXTENDED_TEXT_SIZE, BRIEF_EXTENDED_TEXT_SIZE);
    for (int k = 0; k < BRIEF_EXTENDED_FLAGS; ++k) r.extendedIconFlags[k][i] = in.Word();
    r.extendedIconLastWord[i] = in.Word();
    if (r.extendedIconFlags[BRIEF_PLAYER_FLAG_ROW][i] != 0) flagged = i;
  }

  // Strings: a length word and that many bytes, terminated in their slot.
  std::memset(r.strings, 0, sizeof r.strings);
  const int strings = in.Word();
  if (!InRange(strings, 0, BRIEF_MAX_STRINGS)) return refuse("string count", strings);
  for (int s = 0; s < strings; ++s) {
    const int length = in.Word();
    if (!InRange(length, 0, BRIEF_STRING_SIZE - 1)) return refuse("string length", length);
    in.Take(r.strings[s], (size_t)length);
  }

  // Texts: a length word, the characters, then one attribute per character.
  std::memset(r.texts, 0, sizeof r.texts);
  std::memset(r.attributes, 0, sizeof r.attributes);
  const int texts = in.Word();
  if (!InRange(texts, 0, BRIEF_MAX_TEXTS)) return refuse("text count", texts);
  for (int t = 0; t < texts; ++t) {
    const int length = in.Word();
    if (!InRange(length, 0, BRIEF_TEXT_SIZE - 1)) return refuse("text length", length);
    in.Take(r.texts[t], (size_t)length);
    in.Take(r.attributes[t], (size_t)length);
  }

  // A file that ends early is refused whole rather than half-read.
  if (in.shortRead) return Refuse(message, capacity, "file ends early at byte", (int)size);
  *runtime = r;
  if (player_icon) *player_icon = flagged;
  return 1;
}

namespace {

using OpenFn = int (*)(const char* path, uint8_t* bytes, size_t* size);

int ReadMission(const char* path, uint8_t* bytes, size_t* size) {
  OstrelVfsFile* file = KsStorage_OpenMission(path);
  if (!file) return 0;
  *size = KsFile_Read(bytes, 1, BRIEF_FILE_MAX_SIZE, file);
  KsFile_Close(file);
  return 1;
}

int ReadFramework(const char* path, uint8_t* bytes, size_t* size) {
  void* file = xfile_Open_File(0, path, "rb");
  if (!file) return 0;
  size_t got = 0;
  uint8_t byte = 0;
  while (got < BRIEF_FILE_MAX_SIZE && xfile_Read_Byte_From_File(file, &byte) == 1) bytes[got++] = byte;
  xfile_Close_File(file);
  *size = got;
  return 1;
}

// Opens the mission's briefing file under the data folder, then under the
// CD folder (`cd_prefix` followed by folder and name), and decodes it.
int Load(const char* mission_name, BriefRuntime* runtime, OpenFn open, const char* cd_prefix, int* player_icon) {
  if (!mission_name || !runtime) return 0;
  char stored[160];
  if (!shipext_Get_Mission_Path(stored, sizeof stored, mission_name, 0)) return 0;
  char path[200];
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[BRIEF_FILE_MAX_SIZE]);
  size_t size = 0;
  std::snprintf(path, sizeof path, "Kestra Data\\%s", stored + 1);
  if (!open(path, bytes.get(), &size)) {
    std::snprintf(path, sizeof path, "%s%s", cd_prefix, stored + 1);
    if (!open(path, bytes.get(), &size)) return 0;
  }
  char message[120];
  if (!BriefFile_Decode(bytes.get(), size, runtime, player_icon, message, sizeof message)) {
    // Both reads take the briefing from the mission's content: it is named
    // by its path in that edition's installation folder.
    char shown[1024];
    Ostrel_LogWarn("ks.files", "%s: %s", KsFlightMode_FilePath(path, shown, sizeof shown), message);
    return 0;
  }
  return 1;
}

}  // namespace

int BriefFile_LoadBriefingFile(const char* mission_name, BriefRuntime* runtime) {
  char cd[24];
  std::snprintf(cd, sizeof cd, "%c:\\KestraCD\\", g_installDriveLetter ? g_installDriveLetter : 'D');
  int player_icon = -1;
  if (!Load(mission_name, runtime, ReadMission, cd, &player_icon)) return 0;
  if (player_icon >= 0) shipext_Set_Mission_Ship(BriefFile_MissionCraftOfType(runtime->iconType[player_icon]));
  return 1;
}

int BriefFile_LoadDisplayMap(const char* mission_name, BriefRuntime* runtime) {
  return Load(mission_name, runtime, ReadFramework, "Kestra CD:", nullptr);
}
