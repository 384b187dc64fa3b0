// The bindable flight commands: configuration names, display names,
// categories and the flight key codes they queue.
#pragma once
#include <cstdint>

enum : int {
  KS_INPUT_ACTION_COUNT = 83,  // 0 is "none"; 1 .. 82 are bindable
  KS_INPUT_ACTION_LAST = 82,
};

struct KsInputAction {
  const char* name;
  const char* display_name;
  int32_t category;
  uint16_t key;
};

// 0 for a null or unknown name (and for "none").
int KsInputActions_FromName(const char* name);
const char* KsInputActions_ToName(int index);
const char* KsInputActions_DisplayName(int index);
int KsInputActions_Category(int index);
const char* KsInputActions_CategoryName(int category);
uint16_t KsInputActions_Key(int index);
int KsInputActions_Visible(int index);
int KsInputActions_KeyboardBindable(int index);
uint16_t KsInputActions_ReleaseKey(int index);
