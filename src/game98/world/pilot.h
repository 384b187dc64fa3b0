// The rules of the pilot record: the tours' operation tables, a new and a
// revived pilot, the mission score of a flight and what a flight adds to
// the record. One module for every writer of those rules (the front end and
// the flight's update after a mission); it reads nothing but its arguments.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"

// One operation of a tour: its mission, the alternative mission (255 when
// the operation has one), and the tour film it leads to (255 none).
struct TourOperation {
  uint8_t first;
  uint8_t second;
  uint8_t film;
};
enum : int { PILOT_TOUR_COUNT = 8, PILOT_TOUR_MISSIONS = 25, PILOT_CATEGORIES = 24 };

extern const uint8_t g_tourOperationCounts[PILOT_TOUR_COUNT];        // 12, 12, 14, 20, 20, 0, 0, 0
extern const TourOperation* const g_tourOperationTables[PILOT_TOUR_COUNT];  // null for tours 6 to 8
extern const TourOperation g_tour1Operations[12];
extern const TourOperation g_tour2Operations[12];
extern const TourOperation g_tour3Operations[14];
extern const TourOperation g_tour4Operations[20];
extern const TourOperation g_tour5Operations[20];

extern const uint32_t g_pilotPromotionScoreThresholdByRank[6];
extern const uint16_t g_missionScoreMedalThresholds[6];

// Revive modes: 1 makes a new pilot; any other mode brings a killed or
// captured pilot back, and mode 0 also takes away points, rating and every
// rank above the first.
void pilot_Revive(KsPilotRecord* record, int mode);

// What a flight counted for one craft.
struct PilotTallies {
  uint16_t lasers_fired;
  uint16_t laser_hits;
  uint16_t laser_surface_hits;
  uint8_t warheads_fired;
  uint8_t warhead_hits;
  uint8_t warhead_surface_hits;
  uint8_t kills[PILOT_CATEGORIES];   // by statistics category
  uint8_t counts[PILOT_CATEGORIES];  // the mission's per-category counts of the pilot's side
  uint16_t static_destroyed;
  uint16_t surface_destroyed;
};

// The score of a flight from its tallies and the categories' weights:
// 50 per static object and per warhead hit beyond the warheads fired, 3 per
// laser hit, 20 per surface target, minus one per laser shot, 40 x weight
// per kill and 200 x weight per count; 5,000 off for a lost craft, 1,500 on
// for a completed mission (7,500 on a battle-station surface); never below 0.
int32_t pilot_MissionScore(const PilotTallies* tallies, const uint8_t weights[PILOT_CATEGORIES], int craft_lost,
                           int completed, int surface_mode);

enum PilotFlightKind : int32_t {
  PILOT_FLIGHT_OTHER = 0,
  PILOT_FLIGHT_COURSE,   // a training course
  PILOT_FLIGHT_COMBAT,   // historic combat: entry and mission from the record
  PILOT_FLIGHT_TOUR,     // a tour mission: tour and mission from the record
};

// One pilot's flight as the record takes it.
struct PilotFlight {
  int32_t kind;
  int32_t own;          // the player's own craft (tour progress and combat results)
  int32_t score;        // the mission score, at least 0
  uint8_t status;       // stored for tour flights: 0 alive or rescued, 1 captured, 2 killed
  uint8_t fate;         // 0 killed, 1 captured, 2 rescued, 3 returned
  uint8_t completed;    // the mission's outcome: 1 success
  uint8_t craft_lost;
  uint8_t cheats_used;  // no historic mission is announced after cheats
  uint8_t course;       // training course craft, from 1
  uint8_t course_level; // level reached, from 1
  uint32_t course_score;
  PilotTallies tallies;
};

// What the flight tells the debriefing. Only the fields a flight announces
// are written; the rest keep what the caller put there.
struct PilotNews {
  uint32_t mission_score;
  uint8_t historic_mission;  // 6 x entry + mission + 1 (0 for bonus missions)
  uint8_t rank;
  uint8_t medal;             // 1..6 mission-score medals, 7 + t for tour t
  uint8_t film;              // the finished operation's tour film
};

// Adds the flight to the record. 1 when done; 0 with the record and news
// untouched and a message when the record's own indexes (tour, tour
// mission, operation, historic entry and mission, course, rank) point
// outside the tables the update would use.
int pilot_ApplyFlight(KsPilotRecord* record, const PilotFlight* flight, PilotNews* news, char* message,
                      size_t capacity);
