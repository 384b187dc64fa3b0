/*
 * Remembers the setters noted since the pass began and compares their addresses, so a table set
 * again is found by a scan before its setter is appended; beginning a pass clears list and count.
 */
#include "app/links/link_install.h"

#include "ostrel/platform/log.h"

namespace {

struct InstallPass {
  void (*setters[160])();
  int count;
  int twice;
};
InstallPass s_pass;

}  // namespace

void KsLinkInstall_Begin(void) { s_pass = {}; }

void KsLinkInstall_Note(const char* name, void (*setter)()) {
  for (int i = 0; i < s_pass.count; ++i)
    if (s_pass.setters[i] == setter) {
      ++s_pass.twice;
      Ostrel_LogError("ks.links", "%s is set twice: its second table replaces the first", name);
    }
  if (s_pass.count < (int)(sizeof s_pass.setters / sizeof s_pass.setters[0])) s_pass.setters[s_pass.count++] = setter;
}

int KsLinkInstall_Twice(void) { return s_pass.twice; }
