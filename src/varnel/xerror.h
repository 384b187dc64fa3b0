// Exit code, escape setting, error flag and assertions: how a screen ends,
// what Escape does, and how a framework failure reaches the host.
#pragma once
#include <cstdint>

// Returns the exit code to set for the key code (-1 keeps the screen running).
typedef int16_t (*VarnelEscapeFunction)(int16_t key);

// Error types of assertions (each has its own message).
enum : int16_t {
  VARNEL_ERR_NONE = 1,
  VARNEL_ERR_POINTER_MEMORY = 2,
  VARNEL_ERR_HANDLE_MEMORY = 3,
  VARNEL_ERR_FILE = 4,
  VARNEL_ERR_VRF = 5,
  VARNEL_ERR_RESOURCE = 6,
  VARNEL_ERR_OUT_OF_BOUNDS = 7,
  VARNEL_ERR_STRING = 8,
  VARNEL_ERR_POINTER = 9,
  VARNEL_ERR_HANDLE = 10,
  VARNEL_ERR_NOT_IN_LIST = 11,
  VARNEL_ERR_CREATE = 12,
  VARNEL_ERR_DESTROY = 13,
  VARNEL_ERR_MODULE = 14,
};

void xerror_Set_Varnel_Exit(int16_t code);
int16_t xerror_Get_Varnel_Exit(void);
void xerror_Clear_Varnel_Exit(void);
int16_t xerror_Is_Varnel_Exit(void);
// True while no exit is requested and no error is set.
int16_t xerror_Is_Varnel_Running(void);

void xerror_Set_Varnel_Escape_Function(VarnelEscapeFunction function);
VarnelEscapeFunction xerror_Get_Varnel_Escape_Function(VarnelEscapeFunction* out);
void xerror_Set_Varnel_Escape(int16_t value);
int16_t xerror_Get_Varnel_Escape(void);
void xerror_Clear_Varnel_Escape(void);
void xerror_Do_Varnel_Escape(int16_t key);

void xerror_Set_Varnel_Error(int16_t code);
int16_t xerror_Get_Varnel_Error(void);
int16_t xerror_Clear_Varnel_Error(void);
int16_t xerror_Is_Varnel_Error(void);

void xerror_Set_Assertion_Level(int16_t level);
int16_t xerror_Get_Assertion_Level(void);
void xerror_Assert_Error(const char* source, int16_t line, int16_t type, int16_t condition, int16_t level);
void xerror_Assert_Error_Message(const char* source, int16_t line, int16_t type, int16_t condition,
                                 const char* message, int16_t level);
void xerror_Display_Assert(const char* source, int16_t line, int16_t type, const char* message);
// The message logged for an error type.
const char* xerror_Type_Message(int16_t type);

// Back to the start-up state, including the first-failure mark (for tests and
// a host that starts the framework again).
void xerror_Reset_Module(void);
