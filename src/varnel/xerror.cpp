/*
 * Holds the exit code, the Escape setting and the error flag that together decide whether a screen
 * keeps running, and reports failed assertions. A failure is logged through the host and then sets
 * both the error flag and the exit code, so a loop that tests xerror_Is_Varnel_Running stops.
 * Escape goes through the screen's function or a fixed code and ends up in the same exit code.
 */
#include "varnel/xerror.h"

#include "varnel/host.h"

// -1 means no exit is requested, so 0 is a real exit code.
static int16_t varnel_exit_gbl = -1;
// 1 means no error; 0 counts as an error.
static int16_t varnel_err_gbl = 1;
static VarnelEscapeFunction varnel_escfunc_gbl;
static int16_t varnel_escape_gbl;
static int16_t assertion_level;

void xerror_Set_Varnel_Exit(int16_t code) { varnel_exit_gbl = code; }
int16_t xerror_Get_Varnel_Exit(void) { return varnel_exit_gbl; }
void xerror_Clear_Varnel_Exit(void) { varnel_exit_gbl = -1; }
int16_t xerror_Is_Varnel_Exit(void) { return varnel_exit_gbl != -1; }
int16_t xerror_Is_Varnel_Running(void) { return varnel_exit_gbl == -1 && varnel_err_gbl == 1; }

void xerror_Set_Varnel_Escape_Function(VarnelEscapeFunction function) { varnel_escfunc_gbl = function; }

VarnelEscapeFunction xerror_Get_Varnel_Escape_Function(VarnelEscapeFunction* out) {
  if (out) *out = varnel_escfunc_gbl;
  return varnel_escfunc_gbl;
}

void xerror_Set_Varnel_Escape(int16_t value) { varnel_escape_gbl = value; }
int16_t xerror_Get_Varnel_Escape(void) { return varnel_escape_gbl; }

// This leaves the escape code at 0, not -1, so Escape then ends the screen with exit code 0.
void xerror_Clear_Varnel_Escape(void) {
  varnel_escfunc_gbl = nullptr;
  varnel_escape_gbl = 0;
}

// The escape function belongs to the running screen (null between screens
// and in those that set none): without one the escape code stands.
void xerror_Do_Varnel_Escape(int16_t key) {
  // Overwrites an exit code already set: a result of -1 withdraws a pending exit.
  varnel_exit_gbl = varnel_escfunc_gbl ? varnel_escfunc_gbl(key) : varnel_escape_gbl;
}

void xerror_Set_Varnel_Error(int16_t code) { varnel_err_gbl = code; }
int16_t xerror_Get_Varnel_Error(void) { return varnel_err_gbl; }

int16_t xerror_Clear_Varnel_Error(void) {
  varnel_err_gbl = 1;
  return 1;
}

int16_t xerror_Is_Varnel_Error(void) { return varnel_err_gbl != 1; }

void xerror_Set_Assertion_Level(int16_t level) { assertion_level = level; }
int16_t xerror_Get_Assertion_Level(void) { return assertion_level; }

const char* xerror_Type_Message(int16_t type) {
  switch (type) {
    case 2: return "Out of pointer memory\n";
    case 3: return "Out of handle memory\n";
    case 4: return "File error\n";
    case 5: return "VRF error\n";
    case 6: return "Resource error\n";
    case 7: return "Value out of bounds\n";
    case 8: return "String invalid\n";
    case 9: return "Pointer invalid\n";
    case 10: return "Handle invalid\n";
    case 11: return "Item not in list\n";
    case 12: return "Unable to create\n";
    case 13: return "Unable to destroy\n";
    case 14: return "Module not created\n";
    default: return "Assertion failed\n";
  }
}

static void Fail(const char* source, int16_t line, int16_t type, const char* message,
                 bool with_message) {
  const char* name = source ? source : "";
  varnel_host_log(VARNEL_LOG_ERROR, "%s(%d): ", name, (int)line);
  varnel_host_log(VARNEL_LOG_ERROR, "%s", xerror_Type_Message(type));
  if (with_message && message && message[0]) varnel_host_log(VARNEL_LOG_ERROR, "%s(%d): %s\n", name, (int)line, message);
  // Type 1 would read as "no error", so types below 2 are stored as 0; type 5 stays 5.
  varnel_err_gbl = type < 2 ? 0 : type;
  varnel_exit_gbl = 0;
}

void xerror_Assert_Error(const char* source, int16_t line, int16_t type, int16_t condition, int16_t level) {
  // Reports when the condition is 0 and the level is not above the current one: at the start-up
  // level 0, an assertion of level 1 is skipped even if it fails.
  if (condition || level > assertion_level) return;
  Fail(source, line, type, nullptr, false);
}

void xerror_Assert_Error_Message(const char* source, int16_t line, int16_t type, int16_t condition,
                                 const char* message, int16_t level) {
  if (condition || level > assertion_level) return;
  Fail(source, line, type, message, true);
}

// Reports unconditionally, with no condition or level test.
void xerror_Display_Assert(const char* source, int16_t line, int16_t type, const char* message) {
  Fail(source, line, type, message, true);
}

void xerror_Reset_Module(void) {
  varnel_exit_gbl = -1;
  varnel_err_gbl = 1;
  varnel_escfunc_gbl = nullptr;
  varnel_escape_gbl = 0;
  assertion_level = 0;
}
