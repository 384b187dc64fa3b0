#include "dos94/frontend/dos94_brieffile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game98/frontend/shipext.h"
#include "ostrel/platform/log.h"
#include "port/flight/flight_mode.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

namespace {

enum : int {
  kPositionBytes = 6,  // x, y, z
  kPageHeadWords = 4,  // length, command words, position set, layout
  kExtendedHeadBytes = 8 + 3 * BRIEF_MISSION_TEXT_SIZE,
};

// Copies the file through, taking or passing over runs of bytes; a run
// that reaches past the end marks the file short.
struct Walk {
  const uint8_t* bytes;
  size_t size;
  size_t at;
  bool short_read;
  std::vector<uint8_t>* out;

  bool Has(size_t n) {
    if (short_read || n > size - at) short_read = true;
    return !short_read;
  }
  void Copy(size_t n) {
    if (!Has(n)) return;
    out->insert(out->end(), bytes + at, bytes + at + n);
    at += n;
  }
  void Skip(size_t n) {
    if (Has(n)) at += n;
  }
  int Word() {
    if (!Has(2)) return 0;
    const int value = (int16_t)(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return value;
  }
  void Put(int value) {
    out->push_back((uint8_t)(value & 0xFF));
    out->push_back((uint8_t)((value >> 8) & 0xFF));
  }
  void Zeros(size_t n) { out->insert(out->end(), n, 0); }
  // `count` records of `record` bytes of which the first `keep` are kept.
  void Records(int count, int keep, size_t record) {
    for (int i = 0; i < count; ++i) i < keep ? Copy(record) : Skip(record);
  }
};

int Clamp(int value, int high) { return value < 0 ? 0 : value > high ? high : value; }

// A text field: its length word and bytes (and as many attribute bytes for
// a text), cut to what the slot holds with its terminator.
void LengthRuns(Walk* w, int limit, int runs) {
  const int length = w->Word();
  const int kept = Clamp(length, limit);
  w->Put(kept);
  for (int run = 0; run < runs; ++run) {
    w->Copy((size_t)kept);
    w->Skip((size_t)(length > kept ? length - kept : 0));
  }
}

void TextBlock(Walk* w, int capacity, int limit, int runs) {
  const int count = w->Word();
  const int kept = Clamp(count, capacity);
  w->Put(kept);
  for (int i = 0; i < count && !w->short_read; ++i) {
    if (i < kept) {
      LengthRuns(w, limit, runs);
      continue;
    }
    const int length = w->Word();  // a surplus entry is passed over whole
    w->Skip((size_t)(length > 0 ? length : 0) * (size_t)runs);
  }
}

}  // namespace

int Dos94BriefFile_Clamp(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out) {
  if (!out || (!bytes && size)) return 0;
  out->clear();
  Walk w = {bytes, size, 0, false, out};
  w.Copy(2);  // the header word

  // Icons: each position set holds a position per icon, then a record per
  // icon; the surplus of both is passed over.
  const int icons = w.Word(), sets = w.Word();
  const int kept_icons = Clamp(icons, BRIEF_MAX_ICONS);
  const int kept_sets = sets < 1 ? 1 : sets > BRIEF_MAX_POSITION_SETS ? BRIEF_MAX_POSITION_SETS : sets;
  w.Put(kept_icons);
  w.Put(kept_sets);
  if (icons > 0) {
    for (int s = 0; s < (sets > kept_sets ? sets : kept_sets); ++s) {
      if (s >= sets) {
        w.Zeros((size_t)kept_icons * kPositionBytes);  // a set the file lacks lies at the origin
      } else if (s < kept_sets) {
        w.Records(icons, kept_icons, kPositionBytes);
      } else {
        w.Skip((size_t)icons * kPositionBytes);
      }
    }
    w.Records(icons, kept_icons, BRIEF_ICON_RECORD_SIZE);
  }

  // Layouts; a file without any gets one with nothing shown.
  const int layouts = w.Word();
  const int kept_layouts = layouts < 1 ? 1 : layouts > BRIEF_MAX_LAYOUTS ? BRIEF_MAX_LAYOUTS : layouts;
  w.Put(kept_layouts);
  if (layouts < 1) w.Zeros(BRIEF_LAYOUT_RECORD_SIZE);
  w.Records(layouts, kept_layouts, BRIEF_LAYOUT_RECORD_SIZE);

  // Pages: command words past 400 are passed over, and a position set or
  // layout the file does not have reads as the first.
  const int pages = w.Word();
  const int kept_pages = pages < 1 ? 1 : pages > BRIEF_MAX_PAGES ? BRIEF_MAX_PAGES : pages;
  w.Put(kept_pages);
  if (pages < 1) {
    for (int word : {200, 2, 0, 0, (int)BRIEF_END_TICK, (int)BRIEF_CMD_END_OF_PAGE}) w.Put(word);
  }
  for (int p = 0; p < pages && !w.short_read; ++p) {
    const int length = w.Word(), words = w.Word(), set = w.Word(), layout = w.Word();
    const int kept_words = Clamp(words, BRIEF_MAX_PAGE_WORDS);
    const size_t surplus = (size_t)(words - kept_words > 0 ? words - kept_words : 0) * 2;
    if (p >= kept_pages) {
      w.Skip((size_t)kept_words * 2 + surplus);
      continue;
    }
    w.Put(length);
    w.Put(kept_words);
    w.Put(set >= 0 && set < kept_sets ? set : 0);
    w.Put(layout >= 0 && layout < kept_layouts ? layout : 0);
    w.Copy((size_t)kept_words * 2);
    w.Skip(surplus);
  }

  // The extended block: its head, then a record per icon.
  w.Copy(kExtendedHeadBytes);
  if (icons > 0) w.Records(icons, kept_icons, BRIEF_EXTENDED_RECORD_SIZE);

  TextBlock(&w, BRIEF_MAX_STRINGS, BRIEF_STRING_SIZE - 1, 1);
  TextBlock(&w, BRIEF_MAX_TEXTS, BRIEF_TEXT_SIZE - 1, 2);
  return w.short_read ? 0 : 1;
}

int Dos94BriefFile_Decode(const uint8_t* bytes, size_t size, BriefRuntime* runtime, int* player_icon, char* message,
                          size_t capacity) {
  std::vector<uint8_t> clamped;
  if (!Dos94BriefFile_Clamp(bytes, size, &clamped)) {
    if (message && capacity) std::snprintf(message, capacity, "briefing file ends early (%zu bytes)", size);
    return 0;
  }
  return BriefFile_Decode(clamped.data(), clamped.size(), runtime, player_icon, message, capacity);
}

int Dos94BriefFile_Candidate(const char* stored, int n, char drive, char* out, size_t capacity) {
  if (!stored || !out || !capacity) return 0;
  out[0] = '\0';
  const char mark = stored[0];
  int written = -1;
  if (mark != '+' && mark != ';') {
    if (n == 0) written = std::snprintf(out, capacity, "%s", stored);
  } else if (n == 0) {
    written = std::snprintf(out, capacity, "Kestra Data\\%s", stored + 1);
  } else if (n == 1) {
    written = mark == ';' ? std::snprintf(out, capacity, "%c:\\KestraCD\\%s", drive ? drive : 'D', stored + 1)
                          : std::snprintf(out, capacity, "%s", stored + 1);
  }
  if (written < 0 || (size_t)written >= capacity) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int Dos94BriefFile_Load(const char* mission_name, BriefRuntime* runtime) {
  if (!mission_name || !runtime) return 0;
  char stored[160];
  if (!shipext_Get_Mission_Path(stored, sizeof stored, mission_name, 0)) return 0;
  char path[200];
  OstrelVfsFile* file = nullptr;
  for (int n = 0; !file && Dos94BriefFile_Candidate(stored, n, g_installDriveLetter, path, sizeof path); ++n)
    file = KsStorage_OpenMission(path);
  if (!file) return 0;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[BRIEF_FILE_MAX_SIZE]);
  const size_t size = KsFile_Read(bytes.get(), 1, BRIEF_FILE_MAX_SIZE, file);
  KsFile_Close(file);
  char message[120];
  int player_icon = -1;
  if (!Dos94BriefFile_Decode(bytes.get(), size, runtime, &player_icon, message, sizeof message)) {
    char shown[1024];
    Ostrel_LogWarn("ks.files", "%s: %s", KsFlightMode_FilePath(path, shown, sizeof shown), message);
    return 0;
  }
  if (player_icon >= 0) shipext_Set_Mission_Ship(BriefFile_MissionCraftOfType(runtime->iconType[player_icon]));
  return 1;
}
