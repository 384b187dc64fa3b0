/*
 * Turns a mission's plain fields into the bytes of its file, and builds a player group and a ready
 * battle from the same structs. Bytes writes the header, then every group, then every object,
 * keeping no state between calls. Target groups are named by their position in the groups vector,
 * so the order in which groups are pushed gives those numbers their meaning.
 */
#include "support/mission_file.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> MissionFile::Bytes() const {
  ByteBuilder b;
  b.U16(0).U16(time_limit).U16(flags).U16(0).U16(surface);
  // Five words, three texts and the two counts below make 10 + 192 + 4 = 206 bytes. Longer texts
  // are cut so that the later fields keep their places.
  for (const std::string& line : text) b.Text(line.substr(0, 64), 64);
  // A count of 0 or more is written as given, while all the records still follow.
  b.U16((uint16_t)(group_count >= 0 ? group_count : (int32_t)groups.size()));
  b.U16((uint16_t)(object_count >= 0 ? object_count : (int32_t)objects.size()));
  for (const MissionGroup& g : groups) {
    b.Text(g.name.substr(0, 16), 16).Text(g.craft_text.substr(0, 16), 16).Text(g.special_text.substr(0, 16), 16);
    b.I16(g.special_craft).U16(g.craft_type).U16(g.side_override).U16(g.status).U16(g.craft_count).U16(g.waves);
    b.U16(g.event).U16(g.delay).I16(g.event_group).I16(g.mothership_group).U16(g.hyperspace).U16(g.departure);
    for (int16_t v : g.x) b.I16(v);
    for (int16_t v : g.y) b.I16(v);
    for (int16_t v : g.z) b.I16(v);
    for (uint16_t v : g.enabled) b.U16(v);
    b.U16(g.formation).U16(g.player).U16(g.ai_skill).U16(g.order).U16(g.order_parameter).U16(g.markings);
    b.U16(g.ai_word).U16(g.goal).I16(g.target_group_1).I16(g.target_group_2);
  }
  for (const MissionObjectRecord& o : objects) {
    b.Zeros(50).U16(o.type).U16(0).U16(o.flags).U16(o.count).I16(o.x).I16(o.y).I16(o.z);
    for (uint16_t v : o.orient) b.U16(v);
  }
  return b.Take();
}

MissionGroup PlayerGroup(uint16_t craft_type) {
  MissionGroup g;
  g.name = "Leader";
  g.craft_type = craft_type;
  g.player = 1;
  return g;
}

MissionFile BattleMission() {
  MissionFile m;
  MissionGroup player = PlayerGroup(1);
  player.x[0] = -200;  // far behind, out of the fight
  m.groups.push_back(player);
  MissionGroup blue;
  blue.name = "Blue";
  blue.craft_type = 1;  // fighters of the player's side
  blue.craft_count = 4;
  blue.order = 9;  // patrol for enemies
  blue.ai_skill = 3;
  blue.y[0] = -60;
  blue.y[1] = 60, blue.enabled[1] = 1;
  // Position 2 is red, pushed third; red in turn names 1, this group.
  blue.target_group_1 = 2;
  m.groups.push_back(blue);
  MissionGroup red;
  red.name = "Red";
  red.craft_type = 4;  // fighters of the other side
  red.craft_count = 4;
  red.order = 9;
  red.ai_skill = 3;
  red.y[0] = 60;
  red.y[1] = -60, red.enabled[1] = 1;
  red.target_group_1 = 1;
  m.groups.push_back(red);
  return m;
}

}  // namespace vantis_test
