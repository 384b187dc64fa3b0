// The command line: one record of launch options and the usage text.
#pragma once
#include <cstdio>

struct KsLaunchOptions {
  const char* resource_root;
  const char* ks93_data;
  const char* ks94_data;
  const char* ks98_data;
  int help;
  int setup;
  int save_config;
  int reset_config;
  int check_installation;
  int skip_intro;
};

// 1 on success; 0 after an error line was written to `err`.
int KsLaunchOptions_Parse(int argc, char** argv, KsLaunchOptions* out, FILE* err);

// Makes the game-folder values given relative to the working directory
// absolute (storage takes only absolute installation paths, and the player
// means the folder where the command was typed). 1 on success; 0 after an
// error line was written to `err` when a joined path does not fit.
int KsLaunchOptions_ResolveFolders(KsLaunchOptions* options, const char* working_directory, FILE* err);

// The twelve-line usage text.
const char* KsLaunchOptions_Usage(void);
