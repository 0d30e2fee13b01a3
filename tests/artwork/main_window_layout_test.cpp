// The main window's layout against the picture table: every picture a row
// names exists at the size the row gives it, every row lies in the window,
// the beat lamps follow their constants, and every label has light ground
// under it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "resources/main_window_layout.h"
#include "resources/tikarem_pictures.h"

namespace {

namespace ML = MainWindowLayout;
namespace TP = TikaremPictures;

struct TArea {
    int Left, Top, Width, Height;

    bool Contains(const TArea& a) const
    {
        return a.Left >= Left && a.Top >= Top && a.Left + a.Width <= Left + Width &&
               a.Top + a.Height <= Top + Height;
    }
};

TArea AreaOf(const ML::TComponent& c) { return {c.Left, c.Top, c.Width, c.Height}; }

std::string KindName(ML::TKind kind)
{
    switch (kind) {
    case ML::TKind::Picture:
        return "picture";
    case ML::TKind::Button:
        return "button";
    case ML::TKind::Label:
        return "label";
    case ML::TKind::Knob:
        return "knob";
    case ML::TKind::Lamp:
        return "lamp";
    }
    return "?";
}

TEST(MainWindowLayout, EveryPictureExistsAtTheSizeOfItsRow)
{
    for (const ML::TComponent& c : ML::Components) {
        SCOPED_TRACE(std::string(c.Id) + " (" + KindName(c.Kind) + ")");
        const bool needsPicture =
            c.Kind == ML::TKind::Picture || c.Kind == ML::TKind::Button || c.Kind == ML::TKind::Knob;
        if (!needsPicture) {
            EXPECT_EQ(c.Picture, nullptr);
            continue;
        }
        ASSERT_NE(c.Picture, nullptr);
        const TP::TPictureInfo* info = TP::FindPicture(c.Picture);
        ASSERT_NE(info, nullptr) << c.Picture;
        switch (c.Kind) {
        case ML::TKind::Picture:
            if (std::string_view(c.Id) == "Image1") {
                // The background fills the whole client area.
                EXPECT_EQ(info->Width(), ML::ClientWidth);
                EXPECT_EQ(info->Height(), ML::ClientHeight);
            }
            EXPECT_EQ(info->Frames, 1);
            EXPECT_EQ(info->FrameWidth, c.Width);
            EXPECT_EQ(info->FrameHeight, c.Height);
            break;
        case ML::TKind::Button:
            // A picture button takes half its strip's width: normal and held down.
            EXPECT_EQ(info->Frames, 2);
            EXPECT_EQ(info->FrameWidth, c.Width);
            EXPECT_EQ(info->FrameHeight, c.Height);
            break;
        case ML::TKind::Knob:
            // The thumb is as high as the knob; a knob at least twice as wide
            // as its thumb keeps its size when the thumb is assigned.
            EXPECT_EQ(info->Frames, 1);
            EXPECT_EQ(info->FrameHeight, c.Height);
            EXPECT_GE(c.Width, 2 * info->FrameWidth);
            break;
        default:
            break;
        }
    }
}

TEST(MainWindowLayout, RowsLieInTheClientAreaUnderUniqueIds)
{
    const TArea client{0, 0, ML::ClientWidth, ML::ClientHeight};
    std::set<std::string> ids;
    for (const ML::TComponent& c : ML::Components) {
        SCOPED_TRACE(c.Id);
        EXPECT_TRUE(ids.insert(c.Id).second) << "id used twice";
        EXPECT_GT(c.Width, 0);
        EXPECT_GT(c.Height, 0);
        EXPECT_TRUE(client.Contains(AreaOf(c)));
    }
    EXPECT_EQ(ids.size(), ML::ComponentCount);
    EXPECT_EQ(&ML::At("Image1"), &ML::Components[0]) << "the background lies lowest";
    EXPECT_EQ(ML::Find("NoSuchComponent"), nullptr);
}

TEST(MainWindowLayout, LampsFollowTheLampConstants)
{
    std::vector<const ML::TComponent*> lamps;
    for (const ML::TComponent& c : ML::Components)
        if (c.Kind == ML::TKind::Lamp)
            lamps.push_back(&c);
    ASSERT_EQ(lamps.size(), static_cast<std::size_t>(ML::LampCount));
    for (int n = 1; n <= ML::LampCount; ++n) {
        const ML::TComponent& lamp = *lamps[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE(n);
        EXPECT_EQ(std::string(lamp.Id), "Shape" + std::to_string(n));
        EXPECT_EQ(lamp.Left, ML::LampLeftOf(n));
        EXPECT_EQ(lamp.Top, ML::LampTop);
        EXPECT_EQ(lamp.Width, ML::LampWidth);
        EXPECT_EQ(lamp.Height, ML::LampHeight);
        EXPECT_FALSE(lamp.Hidden);
    }
    // Neighbouring lamps do not touch.
    EXPECT_GT(ML::LampStep, ML::LampWidth);
}

// The window writes its labels in black: each one lies on the display glass,
// on a plate, on the tempo knob's module or on a frame picture.
TEST(MainWindowLayout, EveryLabelHasLightGroundUnderIt)
{
    const TP::TPictureInfo* module = TP::FindPicture(TP::FrameLoop);
    ASSERT_NE(module, nullptr);
    std::vector<TArea> grounds = {
        {ML::DisplayLeft, ML::DisplayTop, ML::DisplayWidth, ML::DisplayHeight},
        {ML::TempoModuleLeft, ML::TempoModuleTop, module->FrameWidth, module->FrameHeight},
    };
    for (const ML::TPlate& plate : ML::Plates)
        grounds.push_back({plate.Left, plate.Top, plate.Width, plate.Height});
    for (const char* frame : {"ImagePage", "ImageTonart", "ImageLoopScroller"})
        grounds.push_back(AreaOf(ML::At(frame)));

    for (const ML::TComponent& c : ML::Components) {
        if (c.Kind != ML::TKind::Label)
            continue;
        SCOPED_TRACE(c.Id);
        int under = 0;
        for (const TArea& ground : grounds)
            under += ground.Contains(AreaOf(c)) ? 1 : 0;
        EXPECT_GE(under, 1);
    }
    // A plate names the label written on it.
    for (const ML::TPlate& plate : ML::Plates) {
        SCOPED_TRACE(plate.Label);
        const ML::TComponent* label = ML::Find(plate.Label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Kind, ML::TKind::Label);
        EXPECT_TRUE((TArea{plate.Left, plate.Top, plate.Width, plate.Height}.Contains(AreaOf(*label))));
    }
}

// The tempo knob sits in its module as the loop knob sits in its frame.
TEST(MainWindowLayout, KnobsSitInTheirFaderModules)
{
    const ML::TComponent& loopFrame = ML::At("ImageLoopScroller");
    const ML::TComponent& loop = ML::At("LoopScroller");
    const ML::TComponent& tempo = ML::At("TempoScroller");
    EXPECT_EQ(loop.Left - loopFrame.Left, ML::FaderKnobLeft);
    EXPECT_EQ(loop.Top, loopFrame.Top);
    EXPECT_EQ(tempo.Left - ML::TempoModuleLeft, ML::FaderKnobLeft);
    EXPECT_EQ(tempo.Top, ML::TempoModuleTop);
    EXPECT_LE(ML::FaderKnobLeft + loop.Width, loopFrame.Width);
    EXPECT_EQ(loop.Height, loopFrame.Height);
}

} // namespace
