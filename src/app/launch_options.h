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

// The twelve-line usage text.
const char* KsLaunchOptions_Usage(void);
