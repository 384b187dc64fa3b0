// The two flight engines' tables for a test that asks about object types
// without the program's engines: every entry filled, each answering as a type
// that has nothing (no definition, category 0, no score weight, no flags, no
// components, no mission craft, the DOS slots empty) and every engine step
// doing nothing. The tables live in static arrays that each call refills. A
// test replaces the entries it follows.
#pragma once
#include "port/edition/flight_types.h"

namespace vantis_test {

KsFlightTypesSim QuietFlightTypesSim();
KsFlightTypesDos QuietFlightTypesDos();

// Binds a test's 1998 tables (the real ones, or its own) with the quiet DOS
// engine, for a test that never flies a DOS flight; the caller keeps *sim
// alive while bound and unbinds with KsFlightTypes_Bind(nullptr, nullptr).
void BindFlightTypesWithoutDos(const KsFlightTypesSim* sim);

// Binds the quiet tables of both engines for its lifetime (unbinding at the
// end unless a test bound others meanwhile).
class QuietFlightTypesBound {
 public:
  QuietFlightTypesBound();
  ~QuietFlightTypesBound();
  QuietFlightTypesBound(const QuietFlightTypesBound&) = delete;
  QuietFlightTypesBound& operator=(const QuietFlightTypesBound&) = delete;

 private:
  KsFlightTypesSim sim_;
  KsFlightTypesDos dos_;
};

}  // namespace vantis_test
