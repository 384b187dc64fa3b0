/*
 * Applies the result of one flight to a pilot's record and reports what was won. pilot_ApplyFlight
 * checks the indexes, then passes training, tour and combat flights to helpers that change the
 * record and fill PilotNews. The operation tables turn a position in a tour into its one or two
 * missions and a film number, and the threshold tables decide promotions and medals.
 * pilot_MissionScore computes a score from tallies, and pilot_Revive resets a record's status.
 */
#include "game98/world/pilot.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint8_t kNone = 255;
constexpr TourOperation One(uint8_t mission, uint8_t film = kNone) { return {mission, kNone, film}; }
constexpr TourOperation Two(uint8_t first, uint8_t second, uint8_t film = kNone) { return {first, second, film}; }
}  // namespace

const TourOperation g_tour1Operations[12] = {One(0), One(1), One(2), One(3, 0), One(4),  One(5),
                                             One(6), One(7), One(8), One(9),    One(10), One(11, 1)};
const TourOperation g_tour2Operations[12] = {One(0), One(1), One(2), One(3),     One(4),  One(5, 2),
                                             One(6), One(7), One(8), One(9),     One(10, 3), One(11)};
const TourOperation g_tour3Operations[14] = {One(0), One(1), One(2),     One(3),  One(4),  One(5),  One(6),
                                             One(7, 4), One(8), One(9), One(10, 5), One(11), One(12), One(13, 6)};
// Positions and mission numbers drift apart after a pair: position 5 holds missions 5 and 6, so
// position 6 is mission 7. Twenty operations cover 24 missions.
const TourOperation g_tour4Operations[20] = {One(0),      One(1),  One(2),     One(3),  One(4),
                                             Two(5, 6, 7), One(7), Two(8, 9),  One(10), One(11),
                                             One(12),     Two(13, 14), One(15), One(16, 8), One(17),
                                             Two(18, 19), One(20, 9), One(21), One(22), One(23, 10)};
const TourOperation g_tour5Operations[20] = {One(0),      One(1),  One(2),     One(3),      One(4, 11),
                                             One(5),      One(6),  One(7),     One(8),      One(9, 12),
                                             Two(10, 11), One(12), One(13),    Two(14, 15), One(16),
                                             One(17),     Two(18, 19), One(20), One(21),    Two(22, 23, 13)};
// Each count must match the length of its table, because the range check in pilot_ApplyFlight
// relies on it.
const uint8_t g_tourOperationCounts[PILOT_TOUR_COUNT] = {12, 12, 14, 20, 20, 0, 0, 0};
const TourOperation* const g_tourOperationTables[PILOT_TOUR_COUNT] = {
    g_tour1Operations, g_tour2Operations, g_tour3Operations, g_tour4Operations, g_tour5Operations,
    nullptr,           nullptr,           nullptr};

// Indexed by the rank held, and the points must exceed the entry: 20000 leave rank 0 alone, 20001
// raise it. No 32-bit total exceeds the last entry, so promotion by points ends at rank 5.
const uint32_t g_pilotPromotionScoreThresholdByRank[6] = {20000, 50000, 100000, 250000, 500000, 0xFFFFFFFFu};
const uint16_t g_missionScoreMedalThresholds[6] = {10000, 12000, 14000, 16000, 18000, 20000};

// Mode 1 starts the record afresh, mode 0 takes rank above 1, points and rating away, and other
// modes keep them. Turning tour status 2 into 1 undoes what ApplyTourProgress does after a fate of
// 0 or 1.
void pilot_Revive(KsPilotRecord* record, int mode) {
  if (!record) return;
  if (mode == 1) {
    KsPilotRecord_New(record);
    return;
  }
  record->status = 0;
  for (uint8_t& status : record->tour_status)
    if (status == 2) status = 1;
  if (mode == 0) {
    if (record->rank > 1) record->rank = 1;
    record->points = 0;
    record->rating = 0;
  }
}

// The clamp comes last, so penalties and bonuses offset each other first. Two kills at weight 10
// give 800 and completion adds 1500, 2300 in all; with the craft lost that becomes -2700 and is
// returned as 0.
int32_t pilot_MissionScore(const PilotTallies* t, const uint8_t weights[PILOT_CATEGORIES], int craft_lost,
                           int completed, int surface_mode) {
  if (!t) return 0;
  int64_t score = 50 * ((int64_t)t->static_destroyed + 2 * t->warhead_hits + 2 * t->warhead_surface_hits -
                        t->warheads_fired) +
                  3 * ((int64_t)t->laser_hits + t->laser_surface_hits) + 20 * (int64_t)t->surface_destroyed -
                  t->lasers_fired;
  for (int i = 0; i < PILOT_CATEGORIES; ++i) {
    int64_t weight = weights ? weights[i] : 0;
    score += 40 * weight * t->kills[i] + 200 * weight * t->counts[i];
  }
  if (craft_lost) score -= 5000;
  if (completed) score += surface_mode ? 7500 : 1500;
  return score < 0 ? 0 : (int32_t)score;
}

namespace {

int Refuse(char* message, size_t capacity, const char* what, int value) {
  if (message && capacity) std::snprintf(message, capacity, "Pilot record not updated: %s %d is out of range", what, value);
  return 0;
}

int AllSixDone(const KsPilotRecord* r, int entry) {
  for (int m = 0; m < 6; ++m)
    if (!(r->combat_completed[entry][m] & 1)) return 0;
  return 1;
}

void ApplyCourse(KsPilotRecord* r, const PilotFlight* f, PilotNews* news) {
  int k = f->course;  // the record's course index is the course craft number
  if (r->course_best[k] < f->course_score) r->course_best[k] = f->course_score;
  // A course_level of 0 gives -1, below any stored level, so nothing is raised. Rank 0 is promoted
  // when the stored level passes from 4 or less to 5 or more, which takes a course_level of at
  // least 6.
  int level = (int)f->course_level - 1;
  if ((int)r->course_level[k] < level) {
    if (r->course_level[k] <= 4 && level > 4 && r->rank == 0) {
      r->rank = 1;
      news->rank = 1;
    }
    r->course_level[k] = (uint8_t)level;
  }
}

// Every slot of a tour flight: status, tallies, points and rating, and on a
// completed mission the promotion and the mission-score medal.
void ApplyTourTallies(KsPilotRecord* r, const PilotFlight* f, PilotNews* news) {
  const PilotTallies& t = f->tallies;
  r->status = f->status;
  r->lasers_fired += t.lasers_fired;
  r->laser_hits += t.laser_hits;
  r->laser_surface_hits += t.laser_surface_hits;
  r->warheads_fired = (uint16_t)(r->warheads_fired + t.warheads_fired);
  r->warhead_hits = (uint16_t)(r->warhead_hits + t.warhead_hits);
  r->warhead_surface_hits = (uint16_t)(r->warhead_surface_hits + t.warhead_surface_hits);
  r->surface_victories = (uint16_t)(r->surface_victories + t.surface_destroyed);
  uint16_t victories = (uint16_t)(r->victories + t.static_destroyed);
  for (int i = 0; i < PILOT_CATEGORIES; ++i) {
    victories = (uint16_t)(victories + t.kills[i]);
    r->victories_by_type[i] = (uint16_t)(r->victories_by_type[i] + t.kills[i]);
    r->captures_by_type[i] = (uint16_t)(r->captures_by_type[i] + t.counts[i]);
    r->captures = (uint16_t)(r->captures + t.counts[i]);
  }
  r->victories = victories;
  if (f->craft_lost) r->craft_lost = (uint16_t)(r->craft_lost + 1);
  r->points += (uint32_t)f->score;
  // The rating follows a quarter of the points, 40000 giving 10000, capped before it is narrowed
  // to 16 bits. It is only raised here, so rating gained in combat missions is kept.
  uint32_t quarter = r->points / 4;
  if (quarter > 65535) quarter = 65535;
  if (r->rating < quarter) r->rating = (uint16_t)quarter;
  if (f->completed) {
    // Tested once per flight: a rank 0 pilot with 60000 points gets rank 1 now and rank 2 after
    // another completed flight.
    if (g_pilotPromotionScoreThresholdByRank[r->rank] < r->points) news->rank = ++r->rank;
    // The medals already held pick the threshold, so a first score of 19000 wins one medal, not
    // five.
    if (r->score_medals <= 5 && (int32_t)g_missionScoreMedalThresholds[r->score_medals] < f->score)
      news->medal = ++r->score_medals;
  }
}

void ApplyTourProgress(KsPilotRecord* r, const PilotFlight* f, PilotNews* news) {
  int tour = r->current_tour, mission = r->tour_mission;
  news->mission_score = (uint32_t)f->score;
  if (r->tour_best[tour][mission] < (uint32_t)f->score) r->tour_best[tour][mission] = (uint32_t)f->score;
  ++r->tour_flights;
  // These fates end the update even for a completed mission, so the tour does not advance.
  if (f->fate == 0 || f->fate == 1) {
    for (uint8_t& status : r->tour_status)
      if (status == 1) status = 2;
    return;
  }
  if (!f->completed) return;
  int position = r->tour_operation;
  const TourOperation& e = g_tourOperationTables[tour][position];
  news->film = e.film;
  // Either mission of a pair completes the operation, and the second is recorded as the last in
  // both cases. The other mission's best score is cleared: completing 6 of the pair 5 and 6 sets
  // the score of 5 to 0.
  r->tour_last_mission[tour] = e.second != kNone ? e.second : e.first;
  if (mission == e.first && e.second != kNone)
    r->tour_best[tour][e.second] = 0;
  else if (mission == e.second && e.first != kNone)
    r->tour_best[tour][e.first] = 0;
  ++position;
  r->tour_operation = (uint8_t)position;
  r->tour_operations_done[tour] = (uint8_t)position;
  if (position < g_tourOperationCounts[tour]) {
    r->operation_first = g_tourOperationTables[tour][position].first;
    r->operation_second = g_tourOperationTables[tour][position].second;
  } else {
    // Tour 0 reports medal 7, following score medals 1 to 6. It replaces a score medal reported by
    // the same flight, though score_medals keeps the increase.
    r->tour_status[tour] = 3;
    r->tour_completed[tour] = 1;
    news->medal = (uint8_t)(tour + 7);
  }
}

void ApplyCombat(KsPilotRecord* r, const PilotFlight* f, PilotNews* news) {
  news->mission_score = (uint32_t)f->score;
  int entry = r->combat_entry, mission = r->combat_mission;
  if (entry > 4) return;  // an entry of the tours: the record keeps no result for it
  if (r->combat_best[entry][mission] < (uint32_t)f->score) r->combat_best[entry][mission] = (uint32_t)f->score;
  if (r->combat_completed[entry][mission] != 0) return;
  // Stored before the rank tests, because AllSixDone has to see this mission's mark.
  r->combat_completed[entry][mission] = f->completed;
  if (!f->completed) return;
  // Entry 2, mission 3 gives 3 + 12 + 1 = 16, while entry 4 reports 0.
  if (!f->cheats_used) news->historic_mission = entry == 4 ? 0 : (uint8_t)(mission + 6 * entry + 1);
  if (r->rating <= 35999) r->rating = (uint16_t)(r->rating + 2000);
  if (AllSixDone(r, 0) && AllSixDone(r, 1) && AllSixDone(r, 2)) {
    if (r->rank <= 1) news->rank = r->rank = 2;
  } else if (AllSixDone(r, entry) && r->rank == 0) {
    news->rank = r->rank = 1;
  }
}

}  // namespace

// Returns 1 when the flight is accepted, 0 when it is refused or a needed pointer is null. Only
// the news fields the flight touches are written; the others keep the caller's values.
int pilot_ApplyFlight(KsPilotRecord* r, const PilotFlight* flight, PilotNews* news, char* message, size_t capacity) {
  if (!r || !flight || !news) return 0;
  PilotFlight clamped = *flight;
  // A negative score would become a huge number in the unsigned casts below.
  if (clamped.score < 0) clamped.score = 0;
  const PilotFlight* f = &clamped;
  // Every index the update takes from the record or the flight is checked
  // before anything changes: a damaged or foreign pilot file is refused
  // whole instead of writing past the record's tables.
  switch (f->kind) {
    case PILOT_FLIGHT_COURSE:
      if (f->course < 1 || f->course > 23) return Refuse(message, capacity, "training course", f->course);
      ApplyCourse(r, f, news);
      return 1;
    case PILOT_FLIGHT_TOUR: {
      if (f->completed && r->rank > 5) return Refuse(message, capacity, "rank", r->rank);
      if (f->own) {
        if (r->current_tour >= PILOT_TOUR_COUNT) return Refuse(message, capacity, "tour", r->current_tour);
        if (r->tour_mission >= PILOT_TOUR_MISSIONS) return Refuse(message, capacity, "tour mission", r->tour_mission);
        // Same condition under which ApplyTourProgress reads the operation table. A finished tour
        // stands at its count, 12 for tour 0, so a further completed flight is refused before any
        // tally changes.
        if (f->fate >= 2 && f->completed) {
          int tour = r->current_tour;
          if (!g_tourOperationTables[tour] || r->tour_operation >= g_tourOperationCounts[tour])
            return Refuse(message, capacity, "tour operation", r->tour_operation);
        }
      }
      ApplyTourTallies(r, f, news);
      if (f->own) ApplyTourProgress(r, f, news);
      return 1;
    }
    case PILOT_FLIGHT_COMBAT:
      if (!f->own) return 1;
      // Entries above 4 pass, because ApplyCombat returns before using the mission index.
      if (r->combat_entry <= 4 && r->combat_mission >= 16)
        return Refuse(message, capacity, "historic mission", r->combat_mission);
      ApplyCombat(r, f, news);
      return 1;
    default:
      if (f->own) news->mission_score = (uint32_t)f->score;
      return 1;
  }
}
