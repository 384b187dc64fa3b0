#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel_actor_fixture.h"

using vantis_test::DeltFromPicture;

namespace {

std::vector<uint8_t> Square(int size, char colour) {
  return DeltFromPicture(0, 0, std::vector<std::string>((size_t)size, std::string((size_t)size, colour)));
}

int g_updates;
void CountUpdate(VarnelActor*) { ++g_updates; }
int g_user_calls;
void CountUser(VarnelActor*, int32_t) { ++g_user_calls; }

}  // namespace

using ActorTest = VarnelActorTest;

TEST_F(ActorTest, ZPlanesDecideWhatLiesOnTop) {
  VarnelActor* back = Delt(Square(4, '1'), 0, 0, 10);
  VarnelActor* front = Delt(Square(4, '2'), 2, 0, -5);
  // Equal z-planes: the one added last goes in front in the list, so it is
  // drawn first and lies below.
  VarnelActor* first_equal = Delt(Square(2, '3'), 5, 2, 0);
  VarnelActor* second_equal = Delt(Square(2, '4'), 6, 2, 0);
  ASSERT_TRUE(back && front && first_equal && second_equal);
  Draw();
  EXPECT_EQ(Screen(0, 0, 8, 4), (std::vector<std::string>{"112222..", "112222..", "11222234", "11222234"}));
  // A z-plane change followed by the check re-sorts; equal planes keep their order.
  xactor_Set_Actor_ZPlane(back, -10);
  xactor_Check_Actor_ZPlanes();
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  Draw();
  EXPECT_EQ(Screen(0, 0, 8, 4), (std::vector<std::string>{"111122..", "111122..", "11112234", "11112234"}));
  std::vector<VarnelActor*> order;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) order.push_back(a);
  EXPECT_EQ(order, (std::vector<VarnelActor*>{second_equal, first_equal, front, back}));
}

TEST_F(ActorTest, ViewTimeStartsAndStopsAndFractionsMove) {
  VarnelActor* a = xactdelt_Alloc_Delta_Actor(Shared(Square(1, '7')), &screen_, 10, 20, 0);
  ASSERT_NE(a, nullptr);
  xactor_Set_Actor_Time(a, 2, 6);
  xactor_Set_Actor_Speed(a, 0, 1, 128, -64);
  std::vector<int> xs, visible;
  for (int t = 0; t < 8; ++t) {
    xactor_Update_Actors(t);
    xs.push_back(a->x);
    visible.push_back(xactor_Is_Actor_Visible(a) ? 1 : 0);
  }
  // Moves only while active and not on its start or stop frame: t = 3, 4, 5.
  EXPECT_EQ(visible, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(xs, (std::vector<int>{10, 10, 10, 10, 11, 11, 11, 11}));
  EXPECT_EQ(a->x_fraction, 128);
  EXPECT_EQ(a->y, 20 + 3 - 0);
  EXPECT_EQ(a->y_fraction, -192);
  EXPECT_EQ(a->prev_x, 11);
  // It is drawn where it stands while visible.
  xactor_Set_Actor_Time(a, 0, -1);
  xactor_Update_Actors(0);
  Draw();
  EXPECT_EQ(Screen(10, 23, 2, 1), (std::vector<std::string>{".7"}));

  // Start equal to stop: hidden, inactive, no update call on that frame.
  g_updates = 0;
  xactor_Set_Actor_Update_Function(a, CountUpdate);
  xactor_Set_Actor_Time(a, 9, 9);
  xactor_Update_Actors(9);
  EXPECT_EQ(a->flags & 3, 0);
  EXPECT_EQ(g_updates, 0);
  xactor_Activate_Actor(a);
  xactor_Update_Actors(10);
  EXPECT_EQ(g_updates, 1);

  // A state fraction summing to -300 lowers the state by one and keeps -44.
  a->state = 5;
  a->state_fraction = -200;
  xactor_Set_Actor_State_Speed(a, 0, -100);
  xactor_Move_Actor_State(a);
  EXPECT_EQ(a->state, 4);
  EXPECT_EQ(a->state_fraction, -44);
}

TEST_F(ActorTest, RefreshRulesAndUserFunctions) {
  VarnelActor* a = Delt(Square(1, '5'), 0, 0);
  ASSERT_NE(a, nullptr);
  xactor_Non_Refreshable_Actor(a);
  a->flags &= (uint16_t)~VARNEL_ACTOR_REFRESH;
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);
  xactor_Refresh_Actor(a);
  Draw();
  EXPECT_EQ(ChangedPixels(), 1);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);  // once per request
  xactor_Refresh_Actors();
  Draw();
  EXPECT_EQ(ChangedPixels(), 1);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);

  g_user_calls = 0;
  xactor_Hide_Actor(a);
  xactor_Set_Actor_User_Function(a, CountUser);
  xactor_User_Actors(3);
  EXPECT_EQ(g_user_calls, 1);
}

TEST_F(ActorTest, NamesArraysAndCopies) {
  VarnelActor* a = xactor_Alloc_Actor(0);
  ASSERT_NE(a, nullptr);
  xactor_Set_Actor_Name(a, VARNEL_ACTOR_DELT, "Abc");
  VarnelActor* b = xactor_Alloc_Actor(0);
  xactor_Set_Actor_Name(b, VARNEL_ACTOR_DELT, "abcd");
  xactor_Add_Actor_To_System(b);
  xactor_Add_Actor_To_System(a);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_DELT, "ABC"), a);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_DELT, "ABCD"), b);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_ANIM, "abc"), nullptr);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_DELT, "ab"), nullptr);
  xactor_Set_Actor_Name(a, VARNEL_ACTOR_DELT, "LONGNAME9");
  EXPECT_EQ(std::string(a->name, 8), "longname");
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_DELT, "LongName"), a);

  const VarnelHandle frames[2] = {Shared(Square(1, '1')), 0};
  VarnelHandle array = Shared(std::vector<uint8_t>((const uint8_t*)frames, (const uint8_t*)frames + sizeof frames));
  xactor_Set_Actor_Array(a, array);
  EXPECT_EQ(xactor_Get_Actor_Array_Data(a, 0), frames[0]);
  EXPECT_EQ(xactor_Get_Actor_Array_Data(a, 2), 0);
  EXPECT_EQ(xactor_Get_Actor_Array_Data(a, -1), 0);
  // A copy shares the data without owning it.
  b->flags |= VARNEL_ACTOR_DISCARD;
  b->data = 0;
  xactor_Copy_Actor_Data(b, a);
  EXPECT_EQ(b->array, array);
  EXPECT_EQ(xactor_Is_Discard_Actor_Data(b), 0);
  EXPECT_EQ(xactor_Free_Actor_From_System(b), nullptr);
  xactor_Free_Actor(b);  // must not free the shared array
  EXPECT_NE(xmemhdl_Lock_Handle(array), nullptr);
  a->array = 0;
}

TEST_F(ActorTest, CenterAndBaseRectMirrorInsideTheBounds) {
  VarnelActor* a = Delt(DeltFromPicture(2, 1, {"33", "33"}), 10, 10);
  ASSERT_NE(a, nullptr);
  a->bounds = VarnelRect{0, 0, 10, 10};  // top, left, bottom, right
  VarnelRect r;
  xactor_Get_Actor_Base_Rect(a, &r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 4);
  xactor_Set_Actor_Flip(a, 1, 1);
  EXPECT_EQ(xactor_Get_Actor_Flip(a), VARNEL_ACTOR_FLIP_H | VARNEL_ACTOR_FLIP_V);
  xactor_Get_Actor_Rect(a, &r);
  EXPECT_EQ(r.left, 10 + 6);
  EXPECT_EQ(r.right, 10 + 8);
  EXPECT_EQ(r.top, 10 + 7);
  int16_t cx, cy;
  xactor_Set_Actor_Size(a, 5, -3);
  xactor_Get_Actor_Center(a, &cx, &cy);
  EXPECT_EQ(cx, 12);
  EXPECT_EQ(cy, 9);
}

// An image lands where its actor stands, offset by the image's own origin,
// and only in the canvas it is drawn to: drawn into a pushed buffer canvas,
// it lands there at the same place and leaves the screen alone.
TEST_F(ActorTest, AnImageLandsAtItsPlaceInTheCanvasItIsDrawnTo) {
  VarnelActor* a = Delt(DeltFromPicture(1, 2, {"55", "55"}), 10, 20);
  ASSERT_NE(a, nullptr);
  Draw();
  EXPECT_EQ(Screen(10, 21, 4, 3), (std::vector<std::string>{"....", ".55.", ".55."}));
  EXPECT_EQ(ChangedPixels(), 4);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  ASSERT_EQ(xcanvas_Push_Buffer_Canvas(100, 100), 1);
  uint8_t* buffer = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(buffer, xcanvas_Get_Screen_Buffer());
  std::memset(buffer, kBackground, 100 * 100);
  xactor_Refresh_Actors();
  xactor_Draw_Actors(xactor_Ask_Actor_List(), 1);
  EXPECT_EQ(vantis_test::ReadPicture(buffer, 100, 10, 21, 4, 3, kBackground),
            (std::vector<std::string>{"....", ".55.", ".55."}));
  xcanvas_Pop_Buffer_Canvas();
  EXPECT_EQ(ChangedPixels(), 0);
}

// Creating the actor module again empties the registry: the image kinds must
// register again when their modules are created again, and a second create
// without one between must not add a second entry.
TEST_F(ActorTest, KindsRegisterAgainAfterTheActorModuleIsCreatedAgain) {
  xactor_Destroy_Actor_Module();
  xactor_Create_Actor_Module();
  for (uint32_t type : {VARNEL_ACTOR_ANIM, VARNEL_ACTOR_DELT, VARNEL_ACTOR_CUST})
    EXPECT_EQ(xactor_Find_Actor_Type(type), nullptr) << type;
  xactanim_Create_Anim_Actor_Module();
  xactdelt_Create_Delta_Actor_Module();
  xactcust_Create_Custom_Actor_Module();
  const VarnelActorType* anim = xactor_Find_Actor_Type(VARNEL_ACTOR_ANIM);
  const VarnelActorType* delt = xactor_Find_Actor_Type(VARNEL_ACTOR_DELT);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(delt, nullptr);
  EXPECT_EQ(anim->frame_function, &xactanim_Get_Anim_Actor_Frame);
  EXPECT_EQ(anim->state_function, &xactanim_Set_Anim_Actor_State);
  EXPECT_EQ(delt->frame_function, &xactdelt_Get_Delta_Actor_Frame);
  EXPECT_NE(xactor_Find_Actor_Type(VARNEL_ACTOR_CUST), nullptr);
  // The DELT actor's base rect comes from its image again.
  VarnelActor* a = Delt(DeltFromPicture(2, 1, {"33", "33"}), 10, 10);
  ASSERT_NE(a, nullptr);
  VarnelRect r;
  xactor_Get_Actor_Base_Rect(a, &r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 4);
  // One entry per kind: a second create, then one destroy, leaves none.
  xactanim_Create_Anim_Actor_Module();
  xactdelt_Create_Delta_Actor_Module();
  xactanim_Destroy_Anim_Actor_Module();
  xactdelt_Destroy_Delta_Actor_Module();
  EXPECT_EQ(xactor_Find_Actor_Type(VARNEL_ACTOR_ANIM), nullptr);
  EXPECT_EQ(xactor_Find_Actor_Type(VARNEL_ACTOR_DELT), nullptr);
}
