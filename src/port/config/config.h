// The program's two config.yaml documents: the shipped defaults (RESOURCE)
// and the player's overrides (USER), merged into the settings record. Every
// change goes through KsConfig_UpdateUser, which raises the generation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/config/settings.h"

struct OstrelVfs;

int KsConfig_Load(OstrelVfs* vfs, char* message, size_t capacity);
// Rebuilds from the defaults plus the given user document (kept by the
// caller), saves it when asked, swaps it in and raises the generation. A save
// first merges the file as it is on disk now (edits the player made there
// since the load stay unless the new document changes the same value), and
// writes only when the result differs from the file, editing the changed
// lines in place.
int KsConfig_UpdateUser(const OstrelConfigFile* user, int save, char* message, size_t capacity);
// The same without saving, for values the program chooses for this run
// alone: each of `keys` that `user` sets to a text and the document in use
// does not set is left out of every later save while it keeps that value
// (a value the player sets in its place is saved as usual).
int KsConfig_UpdateUserForRun(const OstrelConfigFile* user, const char* const* keys, int count, char* message,
                              size_t capacity);
// The player took this run's values of `keys` as their own (the setup
// dialog's choice): from now on a save writes them like any other value.
void KsConfig_AdoptRunValues(const char* const* keys, int count);
// Both keep the old file as config.yaml.bak and write one holding version 1;
// the second keeps the game folders the old file named.
int KsConfig_Replace(char* message, size_t capacity);
int KsConfig_ReplaceKeepingFolders(char* message, size_t capacity);
int KsConfig_Save(char* message, size_t capacity);
int KsConfig_SetInstallations(const char* ks93, const char* ks94, const char* ks98, const char* arrangement,
                              const char* backend, const char* sc55_folder, const char* mt32_control,
                              const char* mt32_pcm, int save, char* message, size_t capacity);
int KsConfig_SetSkipIntro(int value, char* message, size_t capacity);
int KsConfig_SetKeyboard(const KsKeyboardMapping* mapping, char* message, size_t capacity);
int KsConfig_RestoreKeyboard(char* message, size_t capacity);
int KsConfig_Write(const ShellPreferences* preferences, char* message, size_t capacity);
int KsConfig_Apply(ShellPreferences* out, char* message, size_t capacity);
void KsConfig_Shutdown(void);

const OstrelConfigFile* KsConfig_UserDocument(void);
// The user document as the file held it at the last load or save (changes
// made without saving are not in it); null before a load.
const OstrelConfigFile* KsConfig_SavedDocument(void);
const OstrelConfigFile* KsConfig_ResolvedDocument(void);
const KsSettings* KsConfig_Settings(void);
const KsSettings* KsConfig_DefaultSettings(void);
uint32_t KsConfig_Generation(void);
int KsConfig_CanReplace(void);
