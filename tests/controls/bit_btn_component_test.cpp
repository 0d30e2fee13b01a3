// The base button: its state toggles on each release inside, and it tells
// its parent the state.
#include "control_test_support.h"
#include "controls/bit_btn_component.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

TEST(BitBtnComponent, TogglesOnEveryReleaseInsideAndSendsItsState)
{
    EnsureApplication();
    TBitBtnComponent base;
    std::vector<std::tuple<int, int, int>> messages;
    QObject::connect(&base, &TBitBtnComponent::ParentMessage, [&](int message, int wParam, int lParam) {
        messages.emplace_back(message, wParam, lParam);
    });
    EXPECT_FALSE(base.CheckedKind());
    Press(&base, {3, 3});
    Release(&base, {3, 3});
    EXPECT_EQ(base.State(), bkCheckedBtn);
    Press(&base, {3, 3}, Qt::RightButton);
    Release(&base, {3, 3}, Qt::RightButton);
    EXPECT_EQ(base.State(), bkUpBtn);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_tuple(2000, 0, static_cast<int>(bkCheckedBtn)));
    EXPECT_EQ(messages[1], std::make_tuple(2000, 0, static_cast<int>(bkUpBtn)));

    // BitBtnKind sets the base's state; states other than normal and
    // checked are left alone by a release.
    base.SetBitBtnKind(bkFlatBtn);
    EXPECT_EQ(base.State(), bkFlatBtn);
    EXPECT_EQ(base.ShownState(), bkFlatBtn);
    Press(&base, {3, 3});
    Release(&base, {3, 3});
    EXPECT_EQ(base.State(), bkFlatBtn);
    EXPECT_EQ(std::get<2>(messages.back()), static_cast<int>(bkFlatBtn));
}
