// How the binder sets a table. Every table goes in (and out) through
// INSTALL, which notes its setter: a table set twice in one pass means the
// second record silently replaced the first, entries and all; the pass
// counts those and logs each one.
//
// Most tables take one shape: built once, kept for the whole process (a
// setter may keep the pointer rather than a copy), set when binding and
// emptied when unbinding. BIND gives that shape from the table's builder:
//   BIND(foo_SetLinks, bind, [] { FooLinks l = {}; ...; return l; });
#pragma once

// A new pass (install or removal).
void KsLinkInstall_Begin(void);
// Notes a setter of the pass; a second note of one setter is logged and counted.
void KsLinkInstall_Note(const char* name, void (*setter)());
// The setters noted more than once in the last pass.
int KsLinkInstall_Twice(void);

template <typename Result, typename... Parameters, typename... Arguments>
void KsLinkInstall_Set(const char* name, Result (*set)(Parameters...), Arguments... arguments) {
  KsLinkInstall_Note(name, reinterpret_cast<void (*)()>(set));
  set(arguments...);
}

template <auto Set, typename Build>
void KsLinkInstall_Table(const char* name, bool bind, Build build) {
  static const auto table = build();
  KsLinkInstall_Set(name, Set, bind ? &table : nullptr);
}

#define INSTALL(set, ...) KsLinkInstall_Set(#set, set, __VA_ARGS__)
#define BIND(set, bind, ...) KsLinkInstall_Table<set>(#set, bind, __VA_ARGS__)
