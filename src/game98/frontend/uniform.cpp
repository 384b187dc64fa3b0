#include "game98/frontend/uniform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const UniformHotspot g_uniformHotspots[UNIFORM_HOTSPOT_COUNT] = {
    {346, 101}, {300, 130}, {274, 173}, {218, 200}, {278, 211}, {196, 223}, {258, 233}, {174, 247}, {236, 250},
    {148, 276}, {208, 293}, {126, 300}, {186, 322}, {102, 324}, {164, 348}, {72, 362},  {130, 386}, {44, 391},
    {106, 422}, {16, 422},  {76, 456},  {330, 276}, {390, 276}, {450, 276}, {510, 276}, {420, 384}, {356, 384},
    {492, 384}, {490, 125}, {36, 240},  {38, 180},  {74, 170},  {36, 125},  {98, 146},  {38, 156},  {6, 170}};
const UniformHotspot g_awardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT] = {
    {160, 130}, {230, 120}, {230, 200}, {305, 120}, {305, 200}, {374, 120}, {374, 200}, {270, 132},
    {330, 132}, {390, 132}, {450, 132}, {510, 132}, {416, 317}, {308, 317}, {524, 317}};

namespace {

const char* const kUniformNames[26] = {
    "Teslin Flight Badge", "Palisk Flight Badge",  "Kestra Flight Badge",    "Teslin Battle Patch",
    "Kestra Battle Patch", "Palisk Battle Patch",  "Rank of Flight Cadet",   "Rank of Flight Officer",
    "Rank of Lieutenant",  "Rank of Captain",      "Rank of Commander",      "Rank of General",
    "Tour ",               "Ribbon(s)",            "The Tessarine Cross",    "The Belvoran Medallion",
    "The Star of Caldris", "The Torvane Crescent", "Bronze Comet",           "Silver Claws",
    "Silver Sabre",        "Golden Feather",       "Diamond Star",           "One ",
    "Two ",                "Three "};
const char* const kAwardBoxNames[10] = {"Dorvan Flight Badge", "Dorvan Battle Patch", "Tour ",
                                        "Ribbon(s)",           "The Shield of Tolvan", "The Talons of Skarn",
                                        "The Unused Medal",    "Four ",                "Five ",
                                        "Six "};

// The medal case's patch actors read historic entries 2, 0 and 1.
const int kPatchEntries[3] = {2, 0, 1};

int Min(int a, int b) { return a < b ? a : b; }
bool Ribboned(int count) { return count >= 1 && count <= 254; }

int Count(UniformScreen screen) {
  return screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT;
}

}  // namespace

UniformDecoration Uniform_Decoration(UniformScreen screen, const KsPilotRecord* r, int code) {
  UniformDecoration d = {0, -1};
  if (screen == UNIFORM_MEDAL_CASE) {
    int medals = r->score_medals;
    if (code == 1) d.shown = medals >= 1;
    else if (code == 2) {
      d.shown = medals >= 2;
      if (d.shown) d.frame = (int16_t)(medals - 1);
    } else if (code >= 3 && code <= 5) d.shown = r->course_level[6 - code] >= 8;  // courses 3, 2, 1
    else if (code >= 6 && code <= 8) d.shown = 1;
    else if (code >= 9 && code <= 11) {
      int count = r->tour_operations_done[code - 9];
      d.shown = Ribboned(count);
      if (d.shown) d.frame = (int16_t)(Min(count, 12) + 12 * (code - 9) - 1);
    } else if (code >= 12 && code <= 14) d.shown = r->tour_completed[code - 12] != 0;
    else if (code == 15) {
      d.shown = 1;
      d.frame = (int16_t)(r->rank + 1 + (r->rank > 3 ? 1 : 0));
    }
  } else {
    if (code == 1) d.shown = r->course_level[4] >= 8;
    else if (code == 2) d.shown = 1;
    else if (code >= 3 && code <= 5) {
      int count = r->tour_operations_done[code];  // tours 4, 5, 6
      d.shown = Ribboned(count);
      if (d.shown) d.frame = (int16_t)(12 * code - 29 + (3 * Min(count, 19)) / 5);
    } else if (code >= 6 && code <= 8) d.shown = r->tour_completed[code - 3] != 0;
  }
  return d;
}

void Uniform_Availability(UniformScreen screen, const KsPilotRecord* r, uint8_t* a) {
  std::memset(a, 0, (size_t)Count(screen));
  if (screen == UNIFORM_MEDAL_CASE) {
    int medals = r->score_medals;
    a[29] = medals >= 1;
    a[30] = medals >= 2;
    a[31] = a[35] = medals >= 3;
    a[32] = medals >= 4;
    a[33] = medals >= 5;
    a[34] = medals >= 6;
    for (int i = 0; i < 3; ++i) a[i] = r->course_level[3 - i] >= 8;
    for (int p = 0; p < 3; ++p)
      for (int m = 0; m < 6; ++m) a[3 + 6 * p + m] = r->combat_completed[kPatchEntries[p]][m] != 0;
    for (int h = 21; h <= 24; ++h) a[h] = 1;
    for (int t = 0; t < 3; ++t) a[25 + t] = r->tour_completed[t] != 0;
    a[28] = 1;
  } else {
    a[0] = r->course_level[4] >= 8;
    for (int m = 0; m < 6; ++m) a[1 + m] = r->combat_completed[3][m] != 0;
    for (int h = 7; h <= 11; ++h) a[h] = 1;
    for (int t = 0; t < 3; ++t) a[12 + t] = r->tour_completed[3 + t] != 0;
  }
}

int Uniform_PatchFrames(UniformScreen screen, const KsPilotRecord* r, int code, int16_t frames[12]) {
  int n = 0;
  if (screen == UNIFORM_MEDAL_CASE) {
    if (code < 6 || code > 8) return 0;
    for (int j = 0; j < 6; ++j)
      if (r->combat_completed[kPatchEntries[code - 6]][j]) frames[n++] = (int16_t)(6 * code - 31 - j);
  } else if (code == 2) {
    for (int j = 0; j < 6; ++j)
      if (r->combat_completed[3][j]) frames[n++] = (int16_t)(j + 1);
  } else if (code >= 3 && code <= 5) {
    // The ribbon drawer: one frame per ribbon, none below two operations.
    int count = r->tour_operations_done[code];
    if (count < 2 || count > 254) return 0;
    int ribbons = Min((3 * count) / 5, 12);
    for (int i = 0; i < ribbons; ++i) frames[n++] = (int16_t)(12 * code - 29 + i);
  }
  return n;
}

int Uniform_NearestHotspot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y) {
  const UniformHotspot* spots = screen == UNIFORM_MEDAL_CASE ? g_uniformHotspots : g_awardBoxHotspots;
  int best = -1, best_distance = 0;
  for (int h = 0; h < Count(screen); ++h) {
    if (!available[h]) continue;
    int dx = std::abs(x - spots[h].x), dy = std::abs(y - spots[h].y);
    int distance = (dx > dy ? dx : dy) + (dx < dy ? dx : dy) / 2;
    if (best < 0 || distance < best_distance) {
      best = h;
      best_distance = distance;
    }
  }
  return best >= 0 && best_distance < 40 ? best : -1;
}

int Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* r, int h, char lines[UNIFORM_TOOLTIP_LINES][48]) {
  int n = 0;
  auto line = [&](const char* a, const char* b = "", const char* c = "", const char* d = "") {
    if (n < UNIFORM_TOOLTIP_LINES) std::snprintf(lines[n++], 48, "%s%s%s%s", a, b, c, d);
  };
  char number[16];
  if (screen == UNIFORM_MEDAL_CASE) {
    if (h >= 0 && h <= 2) line(kUniformNames[h]);
    else if (h >= 3 && h <= 20) {
      line(kUniformNames[3 + (h - 3) / 6]);
      std::snprintf(number, sizeof number, "Mission %d", (h - 3) % 6 + 1);
      line(number);
    } else if (h >= 21 && h <= 24) {
      for (int t = 0; t < 3; ++t) {
        int c = r->tour_operations_done[t];
        if (!Ribboned(c)) continue;
        std::snprintf(number, sizeof number, "%d ", Min(c, 12));
        line(number, kUniformNames[12], kUniformNames[23 + t], kUniformNames[13]);
      }
    } else if (h >= 25 && h <= 27) line(kUniformNames[14 + h - 25]);
    else if (h == 28) line(kUniformNames[6 + (r->rank <= 5 ? r->rank : 5)]);
    else if (h >= 29 && h <= 34) line(kUniformNames[17 + h - 29]);
    else if (h == 35) line("Silver Claws");
  } else {
    if (h == 0) line(kAwardBoxNames[0]);
    else if (h >= 1 && h <= 6) {
      line(kAwardBoxNames[1]);
      std::snprintf(number, sizeof number, "Mission %d", h);
      line(number);
    } else if (h >= 7 && h <= 11) {
      for (int t = 0; t < 3; ++t) {
        int c = r->tour_operations_done[3 + t];
        if (c < 2 || c > 254) continue;
        std::snprintf(number, sizeof number, "%d ", (3 * c) / 5);
        line(number, kAwardBoxNames[2], kAwardBoxNames[7 + t], kAwardBoxNames[3]);
      }
    } else if (h >= 12 && h <= 14) line(kAwardBoxNames[4 + h - 12]);
  }
  return n;
}

VarnelRect Uniform_TooltipBox(int16_t x, int16_t y, int16_t width, int count) {
  int left = x < 320 ? x + 48 : x - width - 32;
  int right = left + width;
  int top = y - 4 * count;
  int bottom = y + 8 - 4 * count;
  if (left < 4) {
    right += 4 - left;
    left = 4;
  }
  if (right > 632) {
    left -= right - 632;
    right = 632;
  }
  if (top < 4) {
    bottom += 4 - top;
    top = 4;
  }
  if (bottom > 460) {
    top -= bottom - 460;
    bottom = 460;
  }
  VarnelRect box;
  box.left = (int16_t)left;
  box.right = (int16_t)right;
  box.top = (int16_t)top;
  box.bottom = (int16_t)bottom;
  return box;
}

int Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction) {
  static const int kMedalSkips[] = {21, 23, 35};
  static const int kBoxSkips[] = {7, 8, 10, 11};
  const int* skips = screen == UNIFORM_MEDAL_CASE ? kMedalSkips : kBoxSkips;
  const int skip_count = screen == UNIFORM_MEDAL_CASE ? 3 : 4;
  const int count = Count(screen);
  if (focus < 0 || focus >= count) focus = 0;
  auto step = [&](int at) { return ((at + direction) % count + count) % count; };
  auto skipped = [&](int at) {
    for (int i = 0; i < skip_count; ++i)
      if (skips[i] == at) return true;
    return false;
  };
  int candidate = focus;
  for (int tries = 0; tries < 2 * count; ++tries) {
    candidate = step(candidate);
    if (candidate == focus) return focus;
    if (skipped(candidate)) {
      candidate = step(candidate);
      if (candidate == focus) return focus;
    }
    if (available[candidate]) return candidate;
  }
  return focus;
}

int16_t Uniform_ExitScene(int scene, int action) {
  static const int16_t kRows[6][3] = {{125, 111, 135}, {126, 112, 136}, {130, 28, 137},
                                      {135, 111, 125}, {136, 112, 126}, {137, 28, 130}};
  for (const auto& row : kRows)
    if (row[0] == scene) return action == 1 ? row[1] : action == 2 ? row[2] : -1;
  return -1;
}
