// The framework's modules for one front-end run, created and destroyed in a
// fixed order. The shell opens them when the front end starts and closes
// them when it ends.
#pragma once

// 1 when every module is up; 0 when the port's video cannot be opened (a fatal
// request "Cannot create Varnel video surfaces" is raised and the modules
// made so far are taken down again).
int asl_Open_ASL(void);
void asl_Close_ASL(void);
// The framework's system speed: 2, so every slow-machine path is off.
void asl_ConfigureSystemDefaults(void);

