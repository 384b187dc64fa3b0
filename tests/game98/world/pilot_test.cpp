/*
 * Checks how a pilot record changes after a flight, byte by byte where a stray write would matter.
 * Each flight test builds a KsPilotRecord and a PilotFlight, passes both to pilot_ApplyFlight,
 * then reads the record and the PilotNews that the call fills for the player. The news starts as
 * kUntold, so a field still holding its starting value was not announced. The flight's kind
 * selects the rules: tour, training course or historic combat. The remaining tests cover a new
 * record, reviving a lost pilot and the score formula.
 */
#include "game98/world/pilot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the whole object representation, so a comparison covers every byte of the record,
// including fields that no test names.
std::vector<uint8_t> Bytes(const KsPilotRecord& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

// The record is left uninitialised on purpose: KsPilotRecord_New has to write every byte itself,
// or the comparison with an all-zero record would read leftover stack contents.
KsPilotRecord NewPilot() {
  KsPilotRecord r;
  KsPilotRecord_New(&r);
  return r;
}

// A pilot flying operation `position` of tour `tour` (0-based), mission `mission`.
KsPilotRecord OnTour(int tour, int position, int mission) {
  // The position is stored twice, as the current operation and as the tour's progress, and the two
  // must agree. The two operation fields are loaded from the table row for that position, so tour
  // and position must lie inside g_tourOperationTables; nothing here checks them. Status 1 marks
  // the tour as active.
  KsPilotRecord r = NewPilot();
  r.current_tour = (uint8_t)tour;
  r.tour_operation = (uint8_t)position;
  r.tour_operations_done[tour] = (uint8_t)position;
  r.tour_mission = (uint8_t)mission;
  r.operation_first = g_tourOperationTables[tour][position].first;
  r.operation_second = g_tourOperationTables[tour][position].second;
  r.tour_status[tour] = 1;
  return r;
}

// The defaults describe the player's own successful flight. Fate 3 lets the tour advance, as does
// 2, while 0 and 1 interrupt it. Everything not set here, such as tallies, cheats and the lost
// craft, stays zero.
PilotFlight Tour(int score, int completed = 1, int fate = 3) {
  PilotFlight f = {};
  f.kind = PILOT_FLIGHT_TOUR;
  f.own = 1;
  f.score = score;
  f.fate = (uint8_t)fate;
  f.completed = (uint8_t)completed;
  return f;
}

// Five different values in field order: mission score, historic mission, rank, medal, film.
// Because they differ, a test can tell an untouched field from one written with another field's
// value. An untouched film reads 203, whereas 255 is an answer the update wrote.
const PilotNews kUntold = {77, 200, 201, 202, 203};

}  // namespace

// Bytes 743 to 750 hold the last mission flown in each of the eight tours. They start at 255
// because 0 is a valid mission index and would read as the first mission already flown.
TEST(PilotRecord, ANewPilotIsZeroButTheLastMissionOfEveryTour) {
  KsPilotRecord r = NewPilot();
  std::vector<uint8_t> expected(KS_PILOT_RECORD_SIZE, 0);
  for (int t = 0; t < 8; ++t) expected[743 + t] = 255;
  EXPECT_EQ(Bytes(r), expected);
}

// The record starts as a lost pilot with two interrupted tours (status 2), so each mode shows what
// it keeps and what it resets.
TEST(PilotRecord, ReviveModes) {
  KsPilotRecord lost = NewPilot();
  lost.status = 2;
  lost.rank = 4;
  lost.points = 123456;
  lost.rating = 3000;
  const uint8_t statuses[8] = {0, 1, 2, 3, 2, 0, 0, 0};
  std::memcpy(lost.tour_status, statuses, 8);
  lost.victories = 9;

  // Mode 0 brings the pilot back at a price: rank 4 drops to 1, and points and rating go to 0.
  // Interrupted tours become active again, 2 to 1, while finished (3) and unstarted (0) tours stay
  // as they are.
  KsPilotRecord r = lost;
  pilot_Revive(&r, 0);
  EXPECT_EQ(+r.status, 0);
  EXPECT_EQ(+r.rank, 1);
  EXPECT_EQ(+r.points, 0u);
  EXPECT_EQ(+r.rating, 0);
  EXPECT_EQ(std::vector<uint8_t>(r.tour_status, r.tour_status + 8), (std::vector<uint8_t>{0, 1, 1, 3, 1, 0, 0, 0}));
  EXPECT_EQ(+r.victories, 9) << "the record keeps everything else";

  // Mode 2 reopens the interrupted tours too, but leaves rank, points and rating alone.
  r = lost;
  pilot_Revive(&r, 2);
  EXPECT_EQ(+r.status, 0);
  EXPECT_EQ(+r.rank, 4);
  EXPECT_EQ(+r.points, 123456u);
  EXPECT_EQ(+r.rating, 3000);
  EXPECT_EQ(+r.tour_status[2], 1);

  // Mode 1 wipes the record: the result must equal a new pilot in every byte, with the nine
  // victories gone as well.
  r = lost;
  pilot_Revive(&r, 1);
  EXPECT_EQ(Bytes(r), Bytes(NewPilot()));
}

// The weights array gives a value to categories 3 and 5 alone, so kills[9] proves that unweighted
// categories are ignored.
TEST(PilotRecord, MissionScore) {
  uint8_t weights[PILOT_CATEGORIES] = {};
  weights[3] = 2;
  weights[5] = 1;
  PilotTallies none = {};
  PilotTallies some = {};
  some.lasers_fired = 100;
  some.laser_hits = 20;
  some.laser_surface_hits = 5;
  some.warheads_fired = 4;
  some.warhead_hits = 3;
  some.warhead_surface_hits = 1;
  some.static_destroyed = 2;
  some.surface_destroyed = 7;
  some.kills[3] = 2;
  some.counts[5] = 1;
  some.kills[9] = 50;  // a category of weight 0 adds nothing
  // 50 x (2 + 6 + 2 - 4) + 3 x 25 + 20 x 7 - 100 + 40 x 2 x 2 + 200 x 1 x 1 = 300 + 75 + 140 - 100 + 160 + 200
  const struct {
    const PilotTallies* tallies;
    int lost, completed, surface;
    int32_t score;
  } cases[] = {{&none, 1, 0, 0, 0},          {&none, 1, 1, 0, 0},         {&none, 0, 1, 0, 1500},
               {&none, 0, 1, 1, 7500},       {&some, 0, 0, 0, 775},       {&some, 0, 1, 0, 2275},
               {&some, 1, 1, 1, 3275},       {&some, 1, 0, 0, 0}};
  // The expected scores fit 1500 for a completed mission, 7500 when the surface flag is set too,
  // 5000 off for a lost craft, and a floor of 0. With the 775 from the tallies, 775 + 7500 - 5000
  // gives 3275, while 775 - 5000 gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(pilot_MissionScore(c.tallies, weights, c.lost, c.completed, c.surface), c.score)
        << c.lost << c.completed << c.surface;
}

// Rank looks at the running total after the score is added; the medal looks at this flight's score
// against a threshold that rises with the medals already held. Both comparisons are strict, hence
// the rows exactly on a limit.
TEST(PilotRecord, TourFlightsPromoteAndAwardByScore) {
  const struct {
    uint8_t rank;
    uint32_t points;
    uint8_t medals;
    int score;
    int completed;
    uint8_t rank_after;
    uint8_t medals_after;
    uint8_t told_rank, told_medal;
  } cases[] = {
      {1, 49000, 0, 1500, 1, 2, 0, 2, 202},       // 50,500 passes 50,000
      {1, 49000, 0, 1000, 1, 1, 0, 201, 202},     // exactly 50,000 does not
      {5, 4000000, 0, 1500, 1, 5, 0, 201, 202},   // no rank above 5
      {0, 0, 0, 10000, 1, 0, 0, 201, 202},        // exactly the threshold: no medal
      {0, 0, 0, 10001, 1, 0, 1, 201, 1},
      {0, 0, 3, 16001, 1, 0, 4, 201, 4},
      {0, 0, 6, 90000, 1, 1, 6, 1, 202},          // every medal held; 90,000 points: one rank a flight
      {1, 49000, 0, 20000, 0, 1, 0, 201, 202},    // nothing for a failed mission
  };
  for (const auto& c : cases) {
    KsPilotRecord r = OnTour(0, 0, 0);
    r.rank = c.rank;
    r.points = c.points;
    r.score_medals = c.medals;
    // A failed row takes fate 2, not 0 or 1, so that it tests the missing completion and not an
    // interrupted tour.
    PilotFlight f = Tour(c.score, c.completed, c.completed ? 3 : 2);
    PilotNews news = kUntold;
    ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
    // Points are added even when the mission failed. In the last row 49,000 + 20,000 makes 69,000,
    // yet the rank stays 1 because promotion also needs a completed mission.
    EXPECT_EQ(+r.points, c.points + (uint32_t)c.score);
    EXPECT_EQ(+r.rank, c.rank_after) << c.points << " " << c.score;
    EXPECT_EQ(+r.score_medals, c.medals_after) << c.score;
    EXPECT_EQ(news.rank, c.told_rank) << c.score;
    EXPECT_EQ(news.medal, c.told_medal) << c.score;
  }
}

// Tallies, status, lost craft and rating are applied for any slot, whereas tour progress and the
// told score depend on the own flag.
TEST(PilotRecord, EverySlotOfATourFlightAddsItsTallies) {
  KsPilotRecord r = OnTour(1, 3, 3);
  // Set to the top of the 16-bit range to pin the overflow: one static target and four kills make
  // 65,540, which is stored as 4. The three surface targets go to their own counter and do not
  // enter this sum.
  r.victories = 65535;
  r.lasers_fired = 10;
  r.rating = 100;
  PilotFlight f = Tour(2000);
  f.own = 0;  // a wingman: no tour progress
  f.status = 1;
  f.craft_lost = 1;
  f.tallies.lasers_fired = 500;
  f.tallies.warheads_fired = 2;
  f.tallies.static_destroyed = 1;
  f.tallies.surface_destroyed = 3;
  // Kills and counts are both indexed by type but land in different tables: kills feed the
  // victories, counts feed the captures.
  f.tallies.kills[2] = 4;
  f.tallies.counts[7] = 2;
  PilotNews news = kUntold;
  KsPilotRecord before = r;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(+r.status, 1);
  EXPECT_EQ(+r.victories, 4) << "65,535 + 1 + 4 wraps";
  EXPECT_EQ(+r.victories_by_type[2], 4);
  EXPECT_EQ(+r.captures_by_type[7], 2);
  EXPECT_EQ(+r.captures, 2);
  EXPECT_EQ(+r.surface_victories, 3);
  EXPECT_EQ(+r.lasers_fired, 510u);
  EXPECT_EQ(+r.warheads_fired, 2);
  EXPECT_EQ(+r.craft_lost, 1);
  EXPECT_EQ(+r.rating, 500) << "a quarter of the points when that is more";
  EXPECT_EQ(+r.tour_flights, before.tour_flights);
  EXPECT_EQ(+r.tour_operation, before.tour_operation);
  EXPECT_EQ(news.mission_score, kUntold.mission_score) << "only the player's score is told";
}

// A success stores the mission flown, moves the position on by one and loads the next row's
// operations, where 255 means there is no second choice. When an operation offered two missions,
// flying one clears the best score of the other: flying 5 clears 6, and flying 6 clears 5. Passing
// the last position sets status 3, counts the completion and awards the tour medal.
TEST(PilotRecord, TheTourAdvancesThroughItsOperations) {
  const struct {
    const char* what;
    int tour, position, mission, fate, completed;
    int position_after, last_mission, first_after, second_after, status_after, film, medal;
    int cleared;  // the other alternative's best score cleared, or -1
  } cases[] = {
      {"one mission", 0, 2, 2, 3, 1, 3, 2, 3, 255, 1, 255, 202, -1},
      {"with a film", 0, 3, 3, 2, 1, 4, 3, 4, 255, 1, 0, 202, -1},
      {"first of two", 3, 5, 5, 3, 1, 6, 6, 7, 255, 1, 7, 202, 6},
      {"second of two", 3, 5, 6, 3, 1, 6, 6, 7, 255, 1, 7, 202, 5},
      {"to a choice", 3, 6, 7, 3, 1, 7, 7, 8, 9, 1, 255, 202, -1},
      {"the last", 2, 13, 13, 3, 1, 14, 13, 13, 255, 3, 6, 9, -1},
      {"failed", 0, 2, 2, 3, 0, 2, 255, 2, 255, 1, 203, 202, -1},
  };
  for (const auto& c : cases) {
    KsPilotRecord r = OnTour(c.tour, c.position, c.mission);
    // Filling all 25 missions with 1000 makes a score of 1500 a new best and makes any cleared
    // entry visible as 0.
    for (int m = 0; m < 25; ++m) r.tour_best[c.tour][m] = 1000;
    PilotFlight f = Tour(1500, c.completed, c.fate);
    PilotNews news = kUntold;
    ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1) << c.what;
    EXPECT_EQ(+r.tour_operation, c.position_after) << c.what;
    EXPECT_EQ(+r.tour_operations_done[c.tour], c.position_after) << c.what;
    EXPECT_EQ(+r.tour_last_mission[c.tour], c.last_mission) << c.what;
    EXPECT_EQ(+r.operation_first, c.first_after) << c.what;
    EXPECT_EQ(+r.operation_second, c.second_after) << c.what;
    EXPECT_EQ(+r.tour_status[c.tour], c.status_after) << c.what;
    EXPECT_EQ(+r.tour_completed[c.tour], c.status_after == 3 ? 1 : 0) << c.what;
    EXPECT_EQ(news.film, c.film) << c.what;
    EXPECT_EQ(news.medal, c.medal) << c.what;
    // The best score and the flight count are updated for the failed row as well; failure holds
    // back only the advance, the last mission, the film and the medal.
    EXPECT_EQ(+r.tour_best[c.tour][c.mission], 1500u) << c.what;
    EXPECT_EQ(+r.tour_flights, 1) << c.what;
    EXPECT_EQ(news.mission_score, 1500u) << c.what;
    for (int m = 0; m < 25; ++m) {
      if (m == c.mission) continue;
      EXPECT_EQ(+r.tour_best[c.tour][m], m == c.cleared ? 0u : 1000u) << c.what << " " << m;
    }
  }
}

// Fate outranks completion: the flight counts as completed, yet position 3 stays. Each active tour
// goes from 1 to 2, not just the one being flown, which is the state that pilot_Revive later turns
// back to 1.
TEST(PilotRecord, AKilledOrCapturedPilotInterruptsTheActiveTours) {
  for (int fate : {0, 1}) {
    KsPilotRecord r = OnTour(0, 3, 3);
    const uint8_t statuses[8] = {1, 3, 1, 0, 2, 1, 0, 0};
    std::memcpy(r.tour_status, statuses, 8);
    PilotFlight f = Tour(500, 1, fate);
    f.status = fate == 0 ? 2 : 1;
    PilotNews news = kUntold;
    ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(r.tour_status, r.tour_status + 8), (std::vector<uint8_t>{2, 3, 2, 0, 2, 2, 0, 0}));
    EXPECT_EQ(+r.tour_operation, 3) << "the tour does not advance";
    EXPECT_EQ(+r.status, f.status);
  }
}

// The level stored is one below the runtime level, and kept only if higher than the old one: 6
// stores 5, and 3 would store 2, so 6 remains. The promotion comes from crossing level 4 in this
// flight, with rank 0.
TEST(PilotRecord, TrainingCoursesKeepTheBestAndPromoteOnce) {
  const struct {
    uint8_t level_before, runtime_level, rank;
    uint32_t best_before, score;
    uint8_t level_after, rank_after, told_rank;
    uint32_t best_after;
  } cases[] = {
      {4, 6, 0, 100, 50, 5, 1, 1, 100},    // past level 4: the first promotion
      {4, 5, 0, 100, 200, 4, 0, 201, 200}, // reaching 4 promotes nothing
      {5, 7, 0, 0, 0, 6, 0, 201, 0},       // already past 4
      {2, 9, 3, 0, 0, 8, 3, 201, 0},       // only a rank-0 pilot
      {6, 3, 0, 0, 0, 6, 0, 201, 0},       // a lower level is not stored
  };
  for (const auto& c : cases) {
    KsPilotRecord r = NewPilot();
    r.course_level[2] = c.level_before;
    r.course_best[2] = c.best_before;
    r.rank = c.rank;
    // The own flag stays 0 here, and the course result is stored all the same.
    PilotFlight f = {};
    f.kind = PILOT_FLIGHT_COURSE;
    f.course = 2;
    f.course_level = c.runtime_level;
    f.course_score = c.score;
    PilotNews news = kUntold;
    ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
    EXPECT_EQ(+r.course_level[2], c.level_after);
    EXPECT_EQ(+r.course_best[2], c.best_after);
    EXPECT_EQ(+r.rank, c.rank_after);
    EXPECT_EQ(news.rank, c.told_rank);
    EXPECT_EQ(offsetof(KsPilotRecord, course_best) + 4 * 2, 42u) << "course 2 is the Palisk's at 42";
  }
}

// One flight is reused throughout, and its score stays at 2000 after the second step; the record
// is renewed where a part needs a clean start.
TEST(PilotRecord, HistoricCombatCountsTheFirstCompletion) {
  PilotFlight f = {};
  f.kind = PILOT_FLIGHT_COMBAT;
  f.own = 1;
  f.score = 3000;
  f.completed = 1;

  KsPilotRecord r = NewPilot();
  r.combat_entry = 1;
  r.combat_mission = 4;
  r.rating = 35999;
  PilotNews news = kUntold;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(+r.combat_best[1][4], 3000u);
  EXPECT_EQ(+r.combat_completed[1][4], 1);
  // A first completion adds 2000 to the rating: 35,999 becomes 37,999. The repeat below leaves it
  // there.
  EXPECT_EQ(+r.rating, 37999);
  // Missions are announced by a number counted from 1 across entries of six: entry 1, mission 4
  // gives 4 + 6 + 1 = 11.
  EXPECT_EQ(news.historic_mission, 4 + 6 + 1);
  EXPECT_EQ(news.mission_score, 3000u);
  // A second completion adds nothing but a better score.
  news = kUntold;
  f.score = 2000;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(+r.combat_best[1][4], 3000u);
  EXPECT_EQ(+r.rating, 37999);
  EXPECT_EQ(news.historic_mission, 200);

  // The sixth mission of an entry makes a cadet an officer; all six of
  // the first three entries make lieutenant.
  r = NewPilot();
  r.combat_entry = 2;
  r.combat_mission = 5;
  // Five missions are already done, so this flight supplies the sixth.
  for (int m = 0; m < 5; ++m) r.combat_completed[2][m] = 1;
  news = kUntold;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(+r.rank, 1);
  EXPECT_EQ(news.rank, 1);
  for (int e = 0; e < 2; ++e)
    for (int m = 0; m < 6; ++m) r.combat_completed[e][m] = 1;
  // The mark is cleared so that the flight is a first completion again, this time the last of
  // eighteen.
  r.combat_completed[2][5] = 0;
  news = kUntold;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(+r.rank, 2);
  EXPECT_EQ(news.rank, 2);

  // Bonus missions announce 0; cheats announce nothing; a failure stores 0.
  r = NewPilot();
  r.combat_entry = 4;
  r.combat_mission = 2;
  news = kUntold;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(news.historic_mission, 0);
  r = NewPilot();
  f.cheats_used = 1;
  news = kUntold;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(news.historic_mission, 200);
  // Cheats silence the announcement but not the result: the rating still rises from 0 to 2000.
  EXPECT_EQ(+r.rating, 2000);
  // An entry of the tours keeps no result.
  r = NewPilot();
  // This is accepted, not refused: the call returns 1 and leaves the record untouched, although
  // mission 40 would be out of range for an entry that keeps results.
  r.combat_entry = 7;
  r.combat_mission = 40;
  KsPilotRecord before = r;
  ASSERT_EQ(pilot_ApplyFlight(&r, &f, &news, nullptr, 0), 1);
  EXPECT_EQ(Bytes(r), Bytes(before));
}

// Indexes from a damaged or foreign file must not reach past the record's
// tables: the update is refused whole and says why.
TEST(PilotRecord, OutOfRangeIndexesRefuseTheUpdateWhole) {
  struct Case {
    const char* what;
    void (*damage)(KsPilotRecord*, PilotFlight*);
  };
  // Each row spoils one index of an otherwise valid flight. In the fourth, tour 6 is itself
  // allowed, but operation 11, left from the starting record, is past the end of that tour.
  const Case cases[] = {
      {"tour 8", [](KsPilotRecord* r, PilotFlight*) { r->current_tour = 8; }},
      {"tour mission 25", [](KsPilotRecord* r, PilotFlight*) { r->tour_mission = 25; }},
      {"tour operation 12", [](KsPilotRecord* r, PilotFlight*) { r->tour_operation = 12; }},
      {"tour operation", [](KsPilotRecord* r, PilotFlight*) { r->current_tour = 6; }},
      {"rank 6", [](KsPilotRecord* r, PilotFlight*) { r->rank = 6; }},
      {"historic mission 16",
       [](KsPilotRecord* r, PilotFlight* f) {
         f->kind = PILOT_FLIGHT_COMBAT;
         r->combat_entry = 3;
         r->combat_mission = 16;
       }},
      {"training course 0",
       [](KsPilotRecord*, PilotFlight* f) {
         // Course 0 is refused like 24, so courses are numbered from 1.
         f->kind = PILOT_FLIGHT_COURSE;
         f->course = 0;
       }},
      {"training course 24",
       [](KsPilotRecord*, PilotFlight* f) {
         f->kind = PILOT_FLIGHT_COURSE;
         f->course = 24;
       }},
  };
  for (const Case& c : cases) {
    // Operation 11 is the last valid position of tour 0, so the undamaged record passes and each
    // refusal comes from the row's own change.
    KsPilotRecord r = OnTour(0, 11, 11);
    PilotFlight f = Tour(1500);
    c.damage(&r, &f);
    KsPilotRecord before = r;
    PilotNews news = kUntold;
    char message[160] = "";
    EXPECT_EQ(pilot_ApplyFlight(&r, &f, &news, message, sizeof message), 0) << c.what;
    EXPECT_EQ(Bytes(r), Bytes(before)) << c.what;
    EXPECT_EQ(std::memcmp(&news, &kUntold, sizeof news), 0) << c.what;
    // The first eight characters of the row's name must occur in the message, enough to show which
    // index was refused without fixing the full wording.
    EXPECT_NE(std::string(message).find(std::string(c.what).substr(0, 8)), std::string::npos)
        << c.what << ": " << message;
  }
}
