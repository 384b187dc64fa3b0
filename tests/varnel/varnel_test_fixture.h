// A framework with the recording host fake installed and every module back
// at its start-up state, for the framework's tests.
#pragma once
#include <gtest/gtest.h>

#include "support/varnel_host_fake.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfiledir.h"
#include "varnel/xfilm.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

// Derived fixtures call this SetUp first and this TearDown last, so their own modules live inside
// the hosted period.
class VarnelHosted : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends leftover tasks while the modules and host they may use are still there.
    varnel_task_clear_all();
    varnel_clear_host();
    xtimer_Reset_Module();
    xerror_Reset_Module();
    xpal_Reset_Retrace();
    xres_Destroy_Resource_Module();
    xres_SetResourcePath("", 1);
    xfiledir_Create_Directory_Module();
    xfilm_ResetSceneState();
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    xfade_Create_Fade_Module();
    xview_Create_View_Module();
    xpal_Create_Palette_Module();
  }
  void TearDown() override {
    varnel_task_clear_all();
    xres_Destroy_Resource_Module();
    xview_Destroy_View_Module();
    xpal_Destroy_Palette_Module();
    xfade_Destroy_Fade_Module();
    varnel_clear_host();
  }
  // The installed table's context points at this object, so TearDown has to clear the host before
  // the fixture is destroyed.
  vantis_test::VarnelHostFake host_;
};
