// Mission files (.KSI) for the flight's tests: a 206-byte header, 148-byte
// flight groups and 70-byte object records, little-endian, built from plain
// fields. Text fields are written as given and padded with zeros; a text
// as long as its field has no terminating zero.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct MissionGroup {
  std::string name, craft_text, special_text;
  int16_t special_craft = -1;
  uint16_t craft_type = 1;  // position in the mission type list
  uint16_t side_override = 0;
  uint16_t status = 0;
  uint16_t craft_count = 1;
  uint16_t waves = 0;
  uint16_t event = 0;
  uint16_t delay = 0;
  int16_t event_group = -1;
  int16_t mothership_group = -1;
  uint16_t hyperspace = 0;
  uint16_t departure = 0;
  // Points 0..6 in mission units; point 0 (the start) is enabled.
  int16_t x[7] = {}, y[7] = {}, z[7] = {};
  uint16_t enabled[7] = {1, 0, 0, 0, 0, 0, 0};
  uint16_t formation = 0;
  uint16_t player = 0;  // the player's ordinal + 1
  uint16_t ai_skill = 0;
  uint16_t order = 0;
  uint16_t order_parameter = 0;
  uint16_t markings = 0;
  uint16_t ai_word = 0;
  uint16_t goal = 0;
  int16_t target_group_1 = -1, target_group_2 = -1;
};

struct MissionObjectRecord {
  uint16_t type = 0;  // position in the mission type list
  uint16_t flags = 0;
  uint16_t count = 0;
  int16_t x = 0, y = 0, z = 0;
  uint16_t orient[3] = {};
};

struct MissionFile {
  uint16_t time_limit = 0;
  uint16_t flags = 0;
  uint16_t surface = 0;
  std::string text[3];
  std::vector<MissionGroup> groups;
  std::vector<MissionObjectRecord> objects;
  // The header's counts; -1 writes the number of records given.
  int32_t group_count = -1, object_count = -1;

  std::vector<uint8_t> Bytes() const;
};

// The player's group: one craft of the given craft type at the origin,
// created at the start.
MissionGroup PlayerGroup(uint16_t craft_type = 1);

// The player alone far off, and two groups of four fighters of opposite
// sides 30,000 units apart, each patrolling for the other (the battle of
// the craft AI's tests and benchmark).
MissionFile BattleMission();

}  // namespace vantis_test
