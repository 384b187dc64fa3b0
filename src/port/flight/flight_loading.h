// The flight-loading screen's state: a flight that loads shows a black
// screen until its resources are ready and one view of it has completed.
#pragma once

void KsFlightLoading_Begin(void);
void KsFlightLoading_End(void);
int KsFlightLoading_Active(void);
int KsFlightLoading_ResourcesReady(void);
void KsFlightLoading_SetResourcesReady(int ready);
void KsFlightLoading_ViewCompleted(void);
int KsFlightLoading_Waiting(void);
// While loading, hides the classic frame under one opaque black layer.
void KsFlightLoading_Submit(void);
