// Press, drag, release and toggle behaviour of the picture button, and the
// frames it draws.
#include "control_test_support.h"
#include "controls/bit_map_btn.h"

#include <QCoreApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Two clearly different frame colours, so that sampling a single pixel of the drawn button is
// enough to tell which frame of the strip it shows.
const QColor NormalColour(200, 30, 30);
const QColor DownColour(30, 30, 200);

// Each test gets a new 40 x 20 two-frame button. The fixture counts OnClick calls and records
// every ParentMessage as a (message, wParam, lParam) tuple, in the order they arrive.
class BitMapBtnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        button = std::make_unique<TBitMapBtn>();
        // A 40 x 20 button from a two-frame strip.
        button->SetBitmap(StripPicture(40, 20, {NormalColour, DownColour}));
        // This OnClick also checks that the button passes itself as sender. Tests that replace
        // OnClick lose that check but keep the click count.
        button->OnClick = [this](QObject* sender) {
            ++clicks;
            EXPECT_EQ(sender, button.get());
        };
        QObject::connect(
            button.get(), &TBitBtnComponent::ParentMessage,
            [this](int message, int wParam, int lParam) { messages.emplace_back(message, wParam, lParam); });
    }

    // The colour in the middle of the button as it draws itself now.
    QColor Look() const { return button->grab().toImage().pixelColor(20, 10); }

    std::unique_ptr<TBitMapBtn> button;
    int clicks = 0;
    std::vector<std::tuple<int, int, int>> messages;
};

} // namespace

// Defaults differ between the classes: the base is 22 x 20 and the picture button is 22 x 21. The
// fixture's button is 40 x 20 because SetBitmap in SetUp sized it to one frame of the 80 x 20
// strip.
TEST_F(BitMapBtnTest, SizesAtCreation)
{
    EXPECT_EQ(TBitBtnComponent().size(), QSize(22, 20));
    EXPECT_EQ(TBitMapBtn().size(), QSize(22, 21));
    EXPECT_EQ(button->size(), QSize(40, 20));
}

TEST_F(BitMapBtnTest, DragOutAndBackThenReleaseOutside)
{
    EXPECT_EQ(Look(), NormalColour);
    Press(button.get(), {5, 5});
    EXPECT_TRUE(button->Pressed());
    EXPECT_EQ(button->ShownState(), bkDownBtn);
    EXPECT_EQ(Look(), DownColour);

    // Pressing at (5,5) and then moving with the left button held. At (45,5) the pointer is past
    // the 40-pixel width, so the up frame shows. Back at (5,5) the down frame shows again. At
    // (5,25) the pointer is below the 20-pixel height, so the up frame shows.
    const std::vector<std::pair<QPoint, TBitBtnKind>> path = {
        {{45, 5}, bkUpBtn}, {{5, 5}, bkDownBtn}, {{5, 25}, bkUpBtn}};
    for (const auto& [pos, shown] : path) {
        Move(button.get(), pos, Qt::LeftButton);
        EXPECT_EQ(button->ShownState(), shown) << pos.x() << "," << pos.y();
    }
    EXPECT_EQ(Look(), NormalColour);

    Release(button.get(), {5, 25});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_FALSE(button->Pressed());
    // Every left or right release notifies the parent, inside or not.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_tuple(2010, 0, 0));
}

// This test replaces OnClick with one that looks at the button from inside the handler. The
// release at (6,6) is away from the press point but still inside, so it still counts as a click.
TEST_F(BitMapBtnTest, ClickFiresBeforeTheReleaseHandling)
{
    button->SetCheckedKind(true);
    button->OnClick = [this](QObject*) {
        ++clicks;
        // The held-down look is still shown and State not yet toggled.
        EXPECT_EQ(button->ShownState(), bkDownBtn);
        EXPECT_EQ(button->State(), bkUpBtn);
        EXPECT_TRUE(messages.empty());
    };
    Press(button.get(), {5, 5});
    Release(button.get(), {6, 6});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), bkCheckedBtn);
    EXPECT_EQ(messages.size(), 1u);
}

// On a toggle button, each inside release flips State between up and checked and fires OnClick
// once. After two clicks the button is back at the normal look.
TEST_F(BitMapBtnTest, ToggleButtonClickedTwice)
{
    button->SetCheckedKind(true);
    Press(button.get(), {5, 5});
    Release(button.get(), {5, 5});
    EXPECT_EQ(button->State(), bkCheckedBtn);
    EXPECT_EQ(button->ShownState(), bkCheckedBtn);
    // A two-frame strip shows its held-down frame for the checked state.
    EXPECT_EQ(Look(), DownColour);

    Press(button.get(), {5, 5});
    Release(button.get(), {5, 5});
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_EQ(Look(), NormalColour);
    EXPECT_EQ(clicks, 2);
}

// Without SetCheckedKind the button is a plain button. A full click fires OnClick but leaves State
// at up.
TEST_F(BitMapBtnTest, PlainButtonReturnsToNormalAfterRelease)
{
    Press(button.get(), {5, 5});
    Release(button.get(), {5, 5});
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_EQ(Look(), NormalColour);
    EXPECT_EQ(clicks, 1);
}

// A right press shows the down frame, and a right release inside toggles State and notifies the
// parent like a left one. OnClick is never called.
TEST_F(BitMapBtnTest, RightClickActsLikeLeftWithoutOnClick)
{
    button->SetCheckedKind(true);
    Press(button.get(), {5, 5}, Qt::RightButton);
    EXPECT_EQ(Look(), DownColour);
    Release(button.get(), {5, 5}, Qt::RightButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->State(), bkCheckedBtn);
    EXPECT_EQ(messages.size(), 1u);
}

// A middle press sets Pressed but does not show the down frame at once; the first move inside
// does. The release changes no state and sends neither a click nor a parent message.
TEST_F(BitMapBtnTest, MiddleButtonOnlyLetsTheFrameFollowThePointer)
{
    Press(button.get(), {5, 5}, Qt::MiddleButton);
    EXPECT_TRUE(button->Pressed());
    EXPECT_EQ(button->ShownState(), bkUpBtn);
    Move(button.get(), {6, 5}, Qt::MiddleButton);
    EXPECT_EQ(button->ShownState(), bkDownBtn);
    Move(button.get(), {60, 5}, Qt::MiddleButton);
    EXPECT_EQ(button->ShownState(), bkUpBtn);
    Move(button.get(), {7, 5}, Qt::MiddleButton);
    Release(button.get(), {7, 5}, Qt::MiddleButton);
    EXPECT_FALSE(button->Pressed());
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_EQ(button->ShownState(), bkUpBtn);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitMapBtnTest, EdgesOfTheButton)
{
    // Step 3 counts the column x = W as inside, the row y = H not; the click
    // excludes both.
    struct Case {
        QPoint release;
        bool toggles;
        bool clicks;
    };
    // Worked cases for the 40 x 20 button. (40,10) lies on column x = W, so it toggles but does
    // not click. (10,20) lies on row y = H, so it does neither. (39,19) and (0,0) are the last and
    // first inside pixels, so they do both. (-1,5) and (41,5) are outside.
    const Case cases[] = {
        {{39, 19}, true, true}, {{40, 10}, true, false}, {{10, 20}, false, false},
        {{0, 0}, true, true},   {{-1, 5}, false, false}, {{41, 5}, false, false},
    };
    for (const Case& c : cases) {
        // A new button for each case, so State and the click count cannot carry over from one case
        // to the next.
        TBitMapBtn toggle;
        toggle.SetBitmap(StripPicture(40, 20, {NormalColour, DownColour}));
        toggle.SetCheckedKind(true);
        int count = 0;
        toggle.OnClick = [&count](QObject*) { ++count; };
        Press(&toggle, {5, 5});
        // The move before the release shows whether the hit test at that point already treats it
        // as inside. The release at the same point then decides the toggle and the click.
        Move(&toggle, c.release, Qt::LeftButton);
        EXPECT_EQ(toggle.ShownState(), c.toggles ? bkDownBtn : bkUpBtn)
            << c.release.x() << "," << c.release.y();
        Release(&toggle, c.release);
        EXPECT_EQ(toggle.State(), c.toggles ? bkCheckedBtn : bkUpBtn)
            << c.release.x() << "," << c.release.y();
        EXPECT_EQ(count, c.clicks ? 1 : 0) << c.release.x() << "," << c.release.y();
    }
}

// The first press and release check the button and fire one click. The double-click event then
// acts as a press and shows the down frame. The following release toggles back to up and sends a
// second parent message, but does not fire OnClick again.
TEST_F(BitMapBtnTest, DoubleClickFiresOnClickOnceButTogglesTwice)
{
    button->SetCheckedKind(true);
    Press(button.get(), {5, 5});
    Release(button.get(), {5, 5});
    SendMouse(button.get(), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button->ShownState(), bkDownBtn);
    Release(button.get(), {5, 5});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_EQ(messages.size(), 2u);
}

// A disabled button does not take the press. The later release therefore sends no click and no
// parent message.
TEST_F(BitMapBtnTest, DisabledButtonIgnoresPresses)
{
    button->SetEnabled(false);
    Press(button.get(), {5, 5});
    EXPECT_FALSE(button->Pressed());
    EXPECT_EQ(Look(), NormalColour);
    Release(button.get(), {5, 5});
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitMapBtnTest, HiddenOrDisabledWhileHeldLetsGo)
{
    // Qt delivers no release to a button that is hidden or disabled while
    // held; when it comes back it must not keep the held-down look.
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> interruptions = {
        {[this] { button->hide(); }, [this] { button->show(); }},
        {[this] { button->SetEnabled(false); }, [this] { button->SetEnabled(true); }},
    };
    // The button is shown first so that the hide in the first pair really takes it from visible to
    // hidden.
    button->show();
    for (const auto& [away, back] : interruptions) {
        Press(button.get(), {5, 5});
        ASSERT_EQ(Look(), DownColour);
        away();
        back();
        EXPECT_FALSE(button->Pressed());
        EXPECT_EQ(button->ShownState(), bkUpBtn);
        EXPECT_EQ(Look(), NormalColour);
        // A release that turns up later belongs to no click of this button.
        Release(button.get(), {5, 5});
        EXPECT_EQ(clicks, 0);
    }
}

// The 158 x 34 strip has two frames, so the button becomes 79 x 34, and OnChange sees that new
// size. Assigning an empty picture and then loading a picture each fire OnChange again, yet
// neither changes the size.
TEST_F(BitMapBtnTest, AssigningABitmapResizesAndFiresOnChange)
{
    TBitMapBtn start;
    std::vector<QSize> changes;
    start.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &start);
        changes.push_back(start.size());
    };
    start.SetBitmap(StripPicture(79, 34, {NormalColour, DownColour}));
    EXPECT_EQ(start.size(), QSize(79, 34));
    ASSERT_EQ(changes.size(), 1u);

    // An empty picture leaves the size alone but is still a change.
    start.SetBitmap(QPixmap());
    EXPECT_EQ(start.size(), QSize(79, 34));
    EXPECT_EQ(changes.size(), 2u);

    // Once attached, a picture taken as stored is a change too.
    start.LoadBitmap(SolidPicture(10, 10, Qt::black));
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(start.size(), QSize(79, 34));
}

// A button with no picture assigned before LoadBitmap keeps its own 32 x 32 size and fires no
// OnChange. The 16-pixel frame is stretched to fill the button, so both opposite corners show the
// normal colour.
TEST_F(BitMapBtnTest, StoredPictureKeepsTheStoredSizeAndIsScaled)
{
    TBitMapBtn stored;
    int changes = 0;
    stored.OnChange = [&](QObject*) { ++changes; };
    stored.resize(32, 32);
    stored.LoadBitmap(StripPicture(16, 16, {NormalColour, DownColour}));
    EXPECT_EQ(stored.size(), QSize(32, 32));
    EXPECT_EQ(changes, 0);
    const QImage look = stored.grab().toImage();
    EXPECT_EQ(look.pixelColor(0, 0), NormalColour);
    EXPECT_EQ(look.pixelColor(31, 31), NormalColour);
}

// The strip is 160 x 40 device pixels. At ratio 2 each frame is 40 x 20 layout pixels, which gives
// the button's size. After DrawState(bkDownBtn), the pixel at (0,0) comes from the second frame.
TEST_F(BitMapBtnTest, SharpPictureForDenseScreensSizesInLayoutPixels)
{
    // A strip drawn at twice the resolution (device pixel ratio 2).
    QPixmap sharp = StripPicture(80, 40, {NormalColour, DownColour});
    sharp.setDevicePixelRatio(2.0);
    TBitMapBtn dense;
    dense.SetBitmap(sharp);
    EXPECT_EQ(dense.size(), QSize(40, 20));
    EXPECT_EQ(dense.grab().toImage().pixelColor(39, 19), NormalColour);
    dense.DrawState(bkDownBtn);
    EXPECT_EQ(dense.grab().toImage().pixelColor(0, 0), DownColour);
}

TEST_F(BitMapBtnTest, NamedPictureHasFourFrames)
{
    // The TTestPictures object installs the named-picture source for the rest of this test and
    // removes it when the test ends. Strip4 has four 10 x 10 frames: red, green, blue and yellow.
    TTestPictures pictures;
    TBitMapBtn named;
    named.resize(10, 10);
    named.SetBitName(QStringLiteral("Strip4"));
    EXPECT_EQ(named.FrameCount(), 4);
    const auto look = [&named] { return named.grab().toImage().pixelColor(5, 5); };
    EXPECT_EQ(look(), QColor(Qt::red));
    named.DrawState(bkDownBtn);
    EXPECT_EQ(look(), QColor(Qt::blue));
    named.DrawState(bkCheckedBtn);
    EXPECT_EQ(look(), QColor(Qt::yellow));
    named.DrawState(bkFlatBtn);
    EXPECT_EQ(look(), QColor(Qt::yellow));
    // Frame 1 is never drawn.
    named.DrawState(bkDesabledBtn);
    EXPECT_EQ(look(), QColor(Qt::red));
}

TEST_F(BitMapBtnTest, MissingNamedPictureFallsBackToTheBitmap)
{
    // When the name is not found, the button keeps the two-frame strip from SetBitmap. A button
    // that has no bitmap at all is filled with the colour set by SetColor.
    TTestPictures pictures;
    button->SetBitName(QStringLiteral("NoSuchPicture"));
    EXPECT_EQ(button->FrameCount(), 2);
    EXPECT_EQ(Look(), NormalColour);

    TBitMapBtn bare;
    bare.SetColor(QColor(1, 2, 3));
    bare.SetBitName(QStringLiteral("NoSuchPicture"));
    EXPECT_EQ(bare.grab().toImage().pixelColor(5, 5), QColor(1, 2, 3));
}

TEST_F(BitMapBtnTest, BitNameIsCutToThirtyCharacters)
{
    // A 40-character name is stored as its first 30 characters.
    button->SetBitName(QString(40, QLatin1Char('x')));
    EXPECT_EQ(button->BitName(), QString(30, QLatin1Char('x')));
}

// This is unlike the base button, where SetBitBtnKind sets State. Here only the kind is recorded,
// and both State and the drawn frame stay normal.
TEST_F(BitMapBtnTest, BitBtnKindDoesNotChangeThePictureButtonsState)
{
    button->SetBitBtnKind(bkCheckedBtn);
    EXPECT_EQ(button->BitBtnKind(), bkCheckedBtn);
    EXPECT_EQ(button->State(), bkUpBtn);
    EXPECT_EQ(Look(), NormalColour);
}

// FontColor starts at the leave colour. An enter event switches it to the enter colour, and a
// leave event switches it back.
TEST_F(BitMapBtnTest, FontColourFollowsThePointer)
{
    button->SetColorEnter(Qt::red);
    button->SetColorLeave(Qt::blue);
    EXPECT_EQ(button->FontColor(), QColor(Qt::blue));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(button.get(), &enter);
    EXPECT_EQ(button->FontColor(), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button.get(), &leave);
    EXPECT_EQ(button->FontColor(), QColor(Qt::blue));
}
