// Every entry of the tables the application's binder fills, as the modules
// hold them now: which table, which entry, and whether it holds a function
// or a variable. The program's own binding can then be checked entry by
// entry, so that an empty entry (a step silently skipped) cannot go unseen.
#pragma once

struct KsLinkEntry {
  const char* table;  // the table's record, with the engine for the flight mode's two engines
  const char* field;
  int filled;         // 1 when the entry holds a function or a variable
  // 1 when the program's own modules fill the entry as they start (the
  // port, the music system) rather than the binder, whose removal then
  // leaves it alone.
  int program;
};

// Writes up to `capacity` entries in table order and returns how many
// there are in all.
int KsLinkTable_Entries(KsLinkEntry* out, int capacity);
