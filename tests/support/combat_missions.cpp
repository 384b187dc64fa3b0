/*
 * Builds a mission library in memory: a text resource for each craft and tour, then "comships",
 * which lists the craft, the tours and the names of those resources.
 */
#include "support/combat_missions.h"

#include <string>
#include <vector>

#include "support/text_resource.h"

namespace vantis_test {

VrfWriter CombatMissionLibrary(int tours, int missions_each) {
  VrfWriter vrf;
  std::vector<std::string> craft, tour_names, texts;
  for (int i = 0; i < 6; ++i) craft.push_back("Craft " + std::to_string(i));
  for (int t = 0; t < tours; ++t) tour_names.push_back("Tour " + std::to_string(t));
  // The six craft come first, so tour t is entry 6 + t.
  for (int i = 0; i < 6 + tours; ++i) {
    texts.push_back("entry" + std::to_string(i));
    // Lists 0 and 1 gather the missions' codes and titles; mission m's own text is list 2 + m.
    std::vector<std::vector<std::string>> paragraphs(2);
    for (int m = 0; m < missions_each; ++m) {
      paragraphs[0].push_back("E" + std::to_string(i) + "M" + std::to_string(m));
      paragraphs[1].push_back("Title " + std::to_string(m));
      paragraphs.push_back({m == 0 ? std::string("text") : "text " + std::to_string(m)});
    }
    vrf.Add("TEXT", "entry" + std::to_string(i), BuildTextResource(paragraphs));
  }
  vrf.Add("TEXT", "comships", BuildTextResource({craft, tour_names, texts}));
  return vrf;
}

}  // namespace vantis_test
