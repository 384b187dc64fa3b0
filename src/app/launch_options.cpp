/*
 * Turns the argument vector into a KsLaunchOptions record in two steps. KsLaunchOptions_Parse
 * tries each argument against a table of flags, then against a table of options that take a value,
 * and stops at the first error. KsLaunchOptions_ResolveFolders then joins relative game folders to
 * the working directory. The parsed strings point into argv and the joined ones into static
 * buffers, so argv must outlive the record and a second resolve overwrites the first.
 */
#include "app/launch_options.h"

#include <cstring>

// Every description starts in one column, and -h is named beside --help.
static const char kUsage[] =
    "Vantis\n"
    "Usage: Vantis [options]\n"
    "  --ks93-data <path>          Extracted Kestra 1993 Dorvan installation folder\n"
    "  --ks94-data <path>          Kestra Vellum CD-ROM (1994) folder or image\n"
    "  --ks98-data <path>          Kestra 1998 installation folder\n"
    "  --setup                     Choose and save your game folders\n"
    "  --skip-intro                Skip the startup sequence\n"
    "  --save-config               Save the supplied game folders\n"
    "  --reset-config              Explicitly replace config.yaml with defaults\n"
    "  --check-installation        Validate the game folders and exit without a window\n"
    "  --resource-root <directory> Override packaged resources\n"
    "  --help, -h                  Show this help\n";

const char* KsLaunchOptions_Usage(void) { return kUsage; }

namespace {

// Pairs a spelling with the member it sets, so a new flag needs a row and no code. Two spellings
// may share a member, as --help and -h do.
struct FlagOption {
  const char* name;
  int KsLaunchOptions::*field;
};

const FlagOption kFlags[] = {
    {"--help", &KsLaunchOptions::help},
    {"-h", &KsLaunchOptions::help},
    {"--setup", &KsLaunchOptions::setup},
    {"--skip-intro", &KsLaunchOptions::skip_intro},
    {"--save-config", &KsLaunchOptions::save_config},
    {"--reset-config", &KsLaunchOptions::reset_config},
    {"--check-installation", &KsLaunchOptions::check_installation},
};

struct ValueOption {
  const char* name;
  const char* KsLaunchOptions::*field;
};

const ValueOption kValues[] = {
    {"--ks93-data", &KsLaunchOptions::ks93_data},
    {"--ks94-data", &KsLaunchOptions::ks94_data},
    {"--ks98-data", &KsLaunchOptions::ks98_data},
    {"--resource-root", &KsLaunchOptions::resource_root},
};

}  // namespace

int KsLaunchOptions_Parse(int argc, char** argv, KsLaunchOptions* out, FILE* err) {
  *out = KsLaunchOptions{};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* equals = std::strchr(arg, '=');
    size_t name_length = equals ? (size_t)(equals - arg) : std::strlen(arg);

    bool matched = false;
    for (const FlagOption& flag : kFlags) {
      // The whole argument is compared, so "--setup=1" is no flag and ends as an unknown argument.
      if (std::strcmp(arg, flag.name) == 0) {
        out->*flag.field = 1;
        matched = true;
        break;
      }
    }
    if (matched) continue;

    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : kValues) {
      // Without the length test a shortened name such as "--ks9" would match the first row that
      // begins with it.
      if (std::strlen(candidate.name) == name_length && std::strncmp(arg, candidate.name, name_length) == 0) {
        option = &candidate;
        break;
      }
    }
    if (!option) {
      std::fprintf(err, "Vantis: unknown argument: %s\n", arg);
      return 0;
    }
    const char* value = nullptr;
    // A member that is already set means the option came before; the repeat is refused and does
    // not replace the first value.
    bool ok = out->*option->field == nullptr;
    if (ok) {
      if (equals) {
        value = equals + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        ok = false;
      }
    }
    // A leading dash is taken for the next option, so "--ks93-data --setup" fails here and does
    // not swallow the flag.
    if (!ok || !value || !value[0] || value[0] == '-') {
      std::fprintf(err, "Vantis: %.*s requires one nonempty argument\n", (int)name_length, arg);
      return 0;
    }
    out->*option->field = value;
  }
  if (out->setup && out->check_installation) {
    std::fprintf(err, "Vantis: --setup cannot be combined with --check-installation.\n");
    return 0;
  }
  return 1;
}

// The resolved folders live here for the rest of the run.
static char s_resolvedFolders[3][1024];

static int IsAbsoluteFolder(const char* path) {
  if (path[0] == '/' || path[0] == '\\') return 1;
  char drive = path[0];
  return ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) && path[1] == ':';
}

int KsLaunchOptions_ResolveFolders(KsLaunchOptions* options, const char* working_directory, FILE* err) {
  const char* KsLaunchOptions::*const fields[3] = {&KsLaunchOptions::ks93_data, &KsLaunchOptions::ks94_data,
                                                   &KsLaunchOptions::ks98_data};
  static const char* const kNames[3] = {"--ks93-data", "--ks94-data", "--ks98-data"};
  for (int i = 0; i < 3; ++i) {
    const char* value = options->*fields[i];
    // The order matters: the null and empty tests come before IsAbsoluteFolder reads the first
    // characters, and an empty working directory is ruled out before its last character is read
    // below.
    if (!value || !value[0] || IsAbsoluteFolder(value) || !working_directory || !working_directory[0]) continue;
    size_t base = std::strlen(working_directory);
    const char* separator = working_directory[base - 1] == '/' || working_directory[base - 1] == '\\' ? "" : "/";
    int written = std::snprintf(s_resolvedFolders[i], sizeof s_resolvedFolders[i], "%s%s%s", working_directory,
                                separator, value);
    // snprintf returns the length it needed, so 1,024 or more means the path was cut; 1,023
    // characters is the longest that fits.
    if (written < 0 || (size_t)written >= sizeof s_resolvedFolders[i]) {
      std::fprintf(err, "Vantis: %s: the folder's path is too long\n", kNames[i]);
      return 0;
    }
    options->*fields[i] = s_resolvedFolders[i];
  }
  return 1;
}
