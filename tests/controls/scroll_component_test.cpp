// The knob/scroller: property rules, track geometry, pointer to value,
// dragging, the auto-repeat of the number display, and its drawing.
#include "control_test_support.h"
#include "controls/scroll_component.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// These are distinct colours for the thumb picture, the control's colour and the three palette
// roles, so a grabbed picture can be read pixel by pixel. Aqua is the number display's segment
// colour.
const QColor ThumbColour(250, 120, 0);
const QColor Fill(172, 172, 172);
const QColor Face(90, 90, 90);
const QColor Shadow(60, 60, 160);
const QColor Highlight(230, 230, 40);
const QColor Aqua(0, 255, 255);

// Every test builds widgets, so SetUp makes the application object first.
class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    // Distinct system colours, so that pictures can be read as text.
    static void UseTestPalette(QWidget& widget)
    {
        QPalette pal = widget.palette();
        // Button gives the face used with SetBtnColor, Dark the shadow edges ('s' in the pictures
        // below) and Light the highlight edges ('h').
        pal.setColor(QPalette::Button, Face);
        pal.setColor(QPalette::Dark, Shadow);
        pal.setColor(QPalette::Light, Highlight);
        widget.setPalette(pal);
    }

    static std::unique_ptr<TScrollComponent> TempoSlider()
    {
        // As the main window builds it: slider kind, 101 x 34, 34-pixel
        // round thumb, MaxValue applied before MinValue.
        auto slider = std::make_unique<TScrollComponent>();
        slider->SetScrollKind(gkHorizontalRound);
        slider->SetColor(Fill);
        slider->resize(101, 34);
        // A 34-pixel thumb on a 101-pixel control leaves a track of 101 - 34 = 67.
        slider->SetBitmap(SolidPicture(34, 34, ThumbColour));
        // SetMinValue also moves the value to the new minimum, so the slider starts at 20.
        slider->SetMaxValue(240);
        slider->SetMinValue(20);
        return slider;
    }

    // Sends a timer event with the control's own timer id at once, so each repeat step happens
    // without waiting for the interval. A failed assertion here ends only this helper, not the
    // test.
    static void Tick(TScrollComponent& control)
    {
        ASSERT_TRUE(control.RepeatTimerActive());
        QTimerEvent tick(control.RepeatTimerId());
        QCoreApplication::sendEvent(&control, &tick);
    }

    // Leftmost column of a colour in one row, -1 if none.
    static int LeftmostOf(const QImage& image, int row, const QColor& colour)
    {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, row) == colour)
                return x;
        return -1;
    }
    static int TopmostOf(const QImage& image, int column, const QColor& colour)
    {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(column, y) == colour)
                return y;
        return -1;
    }

    // Each ParentMessage is kept with its three arguments, in the order the messages came.
    static void Record(TScrollComponent& control, std::vector<std::tuple<int, int, int>>& messages)
    {
        QObject::connect(&control, &TScrollComponent::ParentMessage,
                         [&messages](int m, int w, int l) { messages.emplace_back(m, w, l); });
    }
};

} // namespace

TEST_F(ScrollTest, Defaults)
{
    TScrollComponent control;
    EXPECT_EQ(control.size(), QSize(40, 40));
    EXPECT_EQ(control.ScrollKind(), gkHorizontalBar);
    EXPECT_EQ(control.MinValue(), 0);
    EXPECT_EQ(control.MaxValue(), 127);
    EXPECT_EQ(control.NilValue(), 255);
    EXPECT_EQ(control.GetValue(), 0);
    EXPECT_TRUE(control.LEDVisible());
    EXPECT_EQ(control.NumBase(), nb_zero);
    EXPECT_EQ(control.DigitCount(), 3);
    EXPECT_FALSE(control.Stepping());
}

TEST_F(ScrollTest, TempoSliderGeometry)
{
    auto slider = TempoSlider();
    EXPECT_EQ(slider->size(), QSize(101, 34));
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(slider->TrackLength(), 67);
    EXPECT_FALSE(slider->LEDVisible());

    struct Case {
        int x;
        int value;
    };
    // A press at x counts from x - 17, half the thumb. x = 50 gives 20 + trunc(33 x 220 / 67) = 20
    // + 108 = 128, and x = 18 gives 20 + trunc(220 / 67) = 23. Offsets below 0 or past 67 stop at
    // the limits.
    for (const Case c : {Case{17, 20}, Case{0, 20}, Case{-30, 20}, Case{84, 240}, Case{150, 240},
                         Case{50, 128}, Case{18, 23}}) {
        // The value is reset before each press, so each result comes from the press itself.
        slider->SetValue(100);
        Press(slider.get(), {c.x, 17});
        Release(slider.get(), {c.x, 17});
        EXPECT_EQ(slider->GetValue(), c.value) << "press at x = " << c.x;
    }

    slider->SetValue(130);
    // For 130 the thumb starts at trunc((130 - 20) x 67 / 220) = trunc(33.5) = 33, both in the
    // composed picture and on screen.
    EXPECT_EQ(LeftmostOf(slider->ComposePicture(130), 17, ThumbColour), 33);
    EXPECT_EQ(LeftmostOf(slider->grab().toImage(), 17, ThumbColour), 33);
    EXPECT_EQ(LeftmostOf(slider->ComposePicture(20), 17, ThumbColour), 0);
    EXPECT_EQ(LeftmostOf(slider->ComposePicture(240), 17, ThumbColour), 67);

    // SetValue does not clamp.
    slider->SetValue(300);
    EXPECT_EQ(slider->GetValue(), 300);
}

// A thumb drawn at twice the resolution (device pixel ratio 2) counts in
// layout pixels.
TEST_F(ScrollTest, SharpThumbForDenseScreensSizesInLayoutPixels)
{
    TScrollComponent slider;
    slider.SetScrollKind(gkHorizontalRound);
    slider.resize(101, 34);
    // 68 device pixels at ratio 2 are 34 layout pixels, so the size and track come out as with the
    // plain 34-pixel thumb of TempoSlider.
    QPixmap knob = SolidPicture(68, 68, Qt::red);
    knob.setDevicePixelRatio(2.0);
    slider.SetBitmap(knob);
    EXPECT_EQ(slider.size(), QSize(101, 34));
    EXPECT_EQ(slider.TrackLength(), 67);
}

TEST_F(ScrollTest, DragFollowsOnlyAPlainSingleButton)
{
    auto slider = TempoSlider();
    std::vector<std::tuple<TShiftState, int, int>> moves;
    slider->OnMouseMove = [&](QObject* sender, TShiftState shift, int x, int y) {
        EXPECT_EQ(sender, slider.get());
        // The value has already followed the pointer.
        EXPECT_EQ(slider->GetValue(), slider->ValueAtOffset(x, y));
        moves.emplace_back(shift, x, y);
    };
    Press(slider.get(), {50, 17});
    ASSERT_EQ(slider->GetValue(), 128);

    // A modifier key, two buttons at once or no button leave the value alone and send no
    // OnMouseMove.
    Move(slider.get(), {84, 17}, Qt::LeftButton, Qt::ShiftModifier);
    Move(slider.get(), {84, 17}, Qt::LeftButton, Qt::ControlModifier);
    Move(slider.get(), {84, 17}, Qt::LeftButton | Qt::RightButton);
    Move(slider.get(), {84, 17}, Qt::NoButton);
    EXPECT_EQ(slider->GetValue(), 128);
    EXPECT_TRUE(moves.empty());

    Move(slider.get(), {84, 17}, Qt::LeftButton);
    EXPECT_EQ(slider->GetValue(), 240);
    Move(slider.get(), {84, 20}, Qt::LeftButton); // same value: still reported
    // The right button alone also drags the slider, and OnMouseMove reports it as ssRight.
    Move(slider.get(), {17, 5}, Qt::RightButton);
    EXPECT_EQ(slider->GetValue(), 20);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0], std::make_tuple(TShiftState(ssLeft), 84, 17));
    EXPECT_EQ(moves[1], std::make_tuple(TShiftState(ssLeft), 84, 20));
    EXPECT_EQ(moves[2], std::make_tuple(TShiftState(ssRight), 17, 5));
}

// The bar kind follows the pointer as the slider does but never calls OnMouseMove.
TEST_F(ScrollTest, BarsMoveWithoutFiringOnMouseMove)
{
    TScrollComponent bar;
    bar.resize(100, 19);
    int moves = 0;
    bar.OnMouseMove = [&](QObject*, TShiftState, int, int) { ++moves; };
    Press(&bar, {28, 5});
    EXPECT_EQ(bar.GetValue(), 0);
    Move(&bar, {90, 5}, Qt::LeftButton);
    EXPECT_EQ(bar.GetValue(), 127);
    EXPECT_EQ(moves, 0);
}

TEST_F(ScrollTest, AutoRepeatGrowsUntilTheLimit)
{
    TScrollComponent bar;
    std::vector<std::tuple<int, int, int>> messages;
    Record(bar, messages);

    // A right-button press steps up by one at once and starts the repeat timer at 260 ms. The
    // ticks after it run at 60 ms.
    Press(&bar, {5, 5}, Qt::RightButton);
    EXPECT_TRUE(bar.Stepping());
    EXPECT_EQ(bar.GetValue(), 1);
    EXPECT_EQ(bar.RepeatTimerInterval(), 260);

    // While stepping, the pointer does not move the value.
    Move(&bar, {35, 5}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 1);

    std::vector<int> seen;
    for (int i = 0; i < 13; ++i) {
        Tick(bar);
        seen.push_back(bar.GetValue());
        EXPECT_EQ(bar.RepeatTimerInterval(), 60);
    }
    // Each tick adds the current step and then grows it by two, so the steps are 1, 3, 5, 7 and so
    // on. After n ticks the value is 1 + n x n, for example 101 after ten. The twelfth tick would
    // give 122 + 23 = 145 and stops at 127.
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 10, 17, 26, 37, 50, 65, 82, 101, 122, 127, 127}));

    Release(&bar, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(bar.Stepping());
    EXPECT_FALSE(bar.RepeatTimerActive());
    ASSERT_EQ(messages.size(), 1u);
    // Only the release sends ParentMessage, once, with 2000, 0 and the final value.
    EXPECT_EQ(messages[0], std::make_tuple(2000, 0, 127));
}

TEST_F(ScrollTest, AutoRepeatRunsOnTheControlsOwnTimer)
{
    // The same sequence, this time from the timer the press starts and each
    // tick restarts, delivered by the event loop.
    TScrollComponent bar;
    Press(&bar, {5, 5}, Qt::RightButton);
    std::vector<int> seen = {bar.GetValue()};
    std::vector<int> intervals = {bar.RepeatTimerInterval()};
    QElapsedTimer deadline;
    deadline.start();
    // The 20-second deadline ends the wait if the value never reaches the limit.
    while (seen.back() != 127 && deadline.elapsed() < 20000) {
        // WaitForMoreEvents sleeps until the next event, but for at most 50 ms. A value is
        // recorded only when it changes, so seen holds each distinct value once.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (bar.GetValue() != seen.back()) {
            seen.push_back(bar.GetValue());
            intervals.push_back(bar.RepeatTimerInterval());
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 5, 10, 17, 26, 37, 50, 65, 82, 101, 122, 127}));
    EXPECT_EQ(intervals, (std::vector<int>{260, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60}));
    // At the limit the timer goes on ticking without moving the value.
    const int step = bar.RepeatStep();
    while (bar.RepeatStep() == step && deadline.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(bar.GetValue(), 127);

    Release(&bar, {5, 5}, Qt::RightButton);
    const int after = bar.RepeatStep();
    QElapsedTimer quiet;
    quiet.start();
    // 200 ms is more than three 60 ms intervals, which is time enough for a leftover tick to
    // arrive.
    while (quiet.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(bar.RepeatStep(), after); // no tick after the release
}

TEST_F(ScrollTest, LeftButtonStepsDownAndStopsAtTheMinimum)
{
    TScrollComponent bar;
    bar.SetValue(12);
    // (19, 5) lies on the number display, where the left button steps down by one.
    Press(&bar, {19, 5});
    EXPECT_EQ(bar.GetValue(), 11);
    EXPECT_EQ(bar.RepeatStep(), -1);
    Tick(bar); // 10
    Tick(bar); // 7
    Tick(bar); // 2
    Tick(bar); // 0, not -5
    EXPECT_EQ(bar.GetValue(), 0);
    // The step keeps growing by two in size after the value reaches the minimum: -1, -3, -5, -7,
    // then -9 for a next tick.
    EXPECT_EQ(bar.RepeatStep(), -9);
    Release(&bar, {19, 5});
    EXPECT_FALSE(bar.RepeatTimerActive());
}

TEST_F(ScrollTest, StepRefusedAtALimit)
{
    TScrollComponent bar;
    std::vector<std::tuple<int, int, int>> messages;
    Record(bar, messages);
    // At the minimum the left-button step is refused. The control counts as stepping, but no timer
    // starts.
    Press(&bar, {5, 5});
    EXPECT_EQ(bar.GetValue(), 0);
    EXPECT_TRUE(bar.Stepping());
    EXPECT_FALSE(bar.RepeatTimerActive());
    Release(&bar, {5, 5});
    ASSERT_EQ(messages.size(), 1u);
    // The release still reports, with the unchanged value 0.
    EXPECT_EQ(messages[0], std::make_tuple(2000, 0, 0));

    // From 126 a step up reaches exactly the maximum, which is allowed.
    bar.SetValue(126);
    Press(&bar, {5, 5}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 127);
    Release(&bar, {5, 5}, Qt::RightButton);
}

TEST_F(ScrollTest, ReleaseFiresOnMouseUpFirst)
{
    TScrollComponent bar;
    std::vector<std::tuple<int, int, int>> messages;
    Record(bar, messages);
    std::vector<TMouseButton> ups;
    // OnMouseUp runs before the release reports, so the control is still stepping and no message
    // has been sent yet.
    bar.OnMouseUp = [&](QObject*, TMouseButton button, TShiftState, int x, int y) {
        ups.push_back(button);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 6);
        if (button == mbRight) {
            EXPECT_TRUE(bar.Stepping());
            EXPECT_TRUE(messages.empty());
        }
    };
    Press(&bar, {7, 6}, Qt::RightButton);
    Release(&bar, {7, 6}, Qt::RightButton);
    EXPECT_EQ(messages.size(), 1u);

    // The middle button changes nothing and notifies nobody but OnMouseUp.
    bar.SetValue(50);
    Press(&bar, {7, 6}, Qt::MiddleButton);
    Move(&bar, {30, 6}, Qt::MiddleButton);
    Release(&bar, {7, 6}, Qt::MiddleButton);
    EXPECT_EQ(bar.GetValue(), 50);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(ups, (std::vector<TMouseButton>{mbRight, mbMiddle}));
}

TEST_F(ScrollTest, PropertyRules)
{
    TScrollComponent control;
    // SetMinValue always moves the value to the new minimum.
    control.SetValue(50);
    control.SetMinValue(10);
    EXPECT_EQ(control.GetValue(), 10); // even though 50 lay inside the new range

    control.SetValue(100);
    // Lowering the maximum pulls the value down to it, so 100 becomes 60.
    control.SetMaxValue(60);
    EXPECT_EQ(control.GetValue(), 60);
    // A maximum below the minimum is raised to the minimum. A minimum above the maximum is lowered
    // to it, as 500 becomes 100 below, and the value follows to 100.
    control.SetMaxValue(5);
    EXPECT_EQ(control.MaxValue(), 10);
    control.SetMaxValue(100);
    control.SetMinValue(500);
    EXPECT_EQ(control.MinValue(), 100);
    EXPECT_EQ(control.GetValue(), 100);

    // The display has five digits once the maximum reaches 1000, and three below that.
    control.SetMaxValue(1000);
    EXPECT_EQ(control.DigitCount(), 5);
    control.SetMaxValue(999);
    EXPECT_EQ(control.DigitCount(), 3);

    // The slider kind switches the display off for good.
    control.SetScrollKind(gkHorizontalRound);
    EXPECT_FALSE(control.LEDVisible());
    control.SetLEDVisible(true);
    EXPECT_FALSE(control.LEDVisible());
    // Leaving the slider kind keeps the display off until it is switched on again.
    control.SetScrollKind(gkVerticalBar);
    EXPECT_FALSE(control.LEDVisible());
    control.SetLEDVisible(true);
    EXPECT_TRUE(control.LEDVisible());

    // A picture widens the control to twice its width and gives it its height.
    TScrollComponent narrow;
    // The default 40 x 40 control becomes 2 x 34 = 68 wide and 30 high.
    narrow.SetBitmap(SolidPicture(34, 30, ThumbColour));
    EXPECT_EQ(narrow.size(), QSize(68, 30));
    narrow.resize(120, 50);
    // At 120 wide the control is already wider than 68 and keeps its width, so only the height
    // changes.
    narrow.SetBitmap(SolidPicture(34, 30, ThumbColour));
    EXPECT_EQ(narrow.size(), QSize(120, 30));
    // An empty picture changes nothing.
    narrow.SetBitmap(QPixmap());
    EXPECT_EQ(narrow.size(), QSize(120, 30));
    // A picture taken as stored keeps the size.
    narrow.LoadBitmap(SolidPicture(80, 80, ThumbColour));
    EXPECT_EQ(narrow.size(), QSize(120, 30));
}

// Without the display the horizontal track is 100 - 11 = 89 and the vertical one 80 - 19 = 61. The
// display costs a horizontal bar 27 pixels with three digits and 41 with five, the difference of
// 14 being two more cells of 7. A vertical bar loses 11 whatever the digit count.
TEST_F(ScrollTest, TrackLengthByKindAndDisplay)
{
    TScrollComponent control;
    control.resize(100, 80);
    struct Case {
        TScrollKind kind;
        bool led;
        std::int32_t max;
        int track;
    };
    const Case cases[] = {
        {gkHorizontalBar, false, 127, 89}, {gkHorizontalBar, true, 127, 62},
        {gkHorizontalBar, true, 1000, 48}, {gkVerticalBar, false, 127, 61},
        {gkVerticalBar, true, 127, 50},    {gkVerticalBar, true, 1000, 50},
    };
    for (const Case& c : cases) {
        control.SetScrollKind(c.kind);
        control.SetLEDVisible(c.led);
        control.SetMaxValue(c.max);
        EXPECT_EQ(control.TrackLength(), c.track) << int(c.kind) << " " << c.led << " " << c.max;
        // TickCount is checked after a picture has been composed. It is one tick for each full 8
        // pixels of track, for example 89 / 8 = 11.
        control.ComposePicture(control.GetValue());
        EXPECT_EQ(control.TickCount(), c.track / 8);
    }
    // The slider without a picture.
    control.SetScrollKind(gkHorizontalRound);
    // Without a picture the slider's track is as long as the bare horizontal bar's.
    EXPECT_EQ(control.TrackLength(), 89);
}

TEST_F(ScrollTest, FiveDigitDisplayMovesThumbAndHitArea)
{
    TTestPictures pictures;
    TScrollComponent bar;
    bar.resize(100, 19);
    // With the three-digit display the thumb of value 0 starts at 25. Five digits move it 14
    // further, to 39, and bring the wider frame picture. Without the display it starts at 2.
    EXPECT_EQ(LeftmostOf(bar.ComposePicture(0), 5, TTestPictures::KnopfH), 25);
    bar.SetMaxValue(1000);
    bar.SetValue(0);
    const QImage picture = bar.ComposePicture(0);
    EXPECT_EQ(LeftmostOf(picture, 5, TTestPictures::KnopfH), 39);
    EXPECT_EQ(picture.pixelColor(0, 5), TTestPictures::H5LED);

    // Column 33 still belongs to the five-digit display, so a right press there steps. Column 34
    // is the track's start, and a press there jumps to 0 even with the right button.
    Press(&bar, {33, 10}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 1);
    Release(&bar, {33, 10}, Qt::RightButton);
    bar.SetValue(500);
    Press(&bar, {34, 10}, Qt::RightButton);
    Release(&bar, {34, 10}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 0); // a press on the track at its start

    bar.SetLEDVisible(false);
    EXPECT_EQ(LeftmostOf(bar.ComposePicture(0), 5, TTestPictures::KnopfH), 2);
}

TEST_F(ScrollTest, VerticalBarHasItsMaximumAtTheTop)
{
    TTestPictures pictures;
    TScrollComponent bar;
    bar.SetScrollKind(gkVerticalBar);
    bar.resize(23, 100);
    // With the display: track 70 from a base of 17.
    EXPECT_EQ(TopmostOf(bar.ComposePicture(127), 5, TTestPictures::KnopfV), 17);
    // 127 puts the thumb at the base, 17, and 0 puts it at 17 + 70 = 87. Across the bar the thumb
    // starts at column 3.
    EXPECT_EQ(TopmostOf(bar.ComposePicture(0), 5, TTestPictures::KnopfV), 87);
    EXPECT_EQ(LeftmostOf(bar.ComposePicture(0), 90, TTestPictures::KnopfV), 3);

    // A right press at y = 17 steps up on the display. A left press at y = 22 on the track gives
    // 127, and dragging to y = 92 gives 0.
    Press(&bar, {10, 17}, Qt::RightButton); // on the display
    EXPECT_EQ(bar.GetValue(), 1);
    Release(&bar, {10, 17}, Qt::RightButton);
    Press(&bar, {10, 22});
    EXPECT_EQ(bar.GetValue(), 127);
    Move(&bar, {10, 92}, Qt::LeftButton);
    EXPECT_EQ(bar.GetValue(), 0);
    Release(&bar, {10, 92});

    // Only the product is truncated: 127 - trunc(1 x 127 / 81) = 126.
    bar.SetLEDVisible(false);
    // Without the display the track is 100 - 19 = 81.
    bar.SetValue(0);
    Press(&bar, {10, 5});
    EXPECT_EQ(bar.GetValue(), 126);
    Release(&bar, {10, 5});
}

TEST_F(ScrollTest, HorizontalValueTruncatesTheWholeSum)
{
    TScrollComponent bar;
    bar.SetLEDVisible(false);
    // 41 - 11 leaves 30 pixels of track, and a pointer at x counts from the offset x - 5.
    bar.resize(41, 19); // track 30
    bar.SetMinValue(-10);
    bar.SetMaxValue(10);
    EXPECT_EQ(bar.MinValue(), -10);
    // -10 + 1 x 20 / 30 = -9.33, truncated toward zero.
    EXPECT_EQ(bar.ValueAtOffset(6, 5), -9);
    // Offsets 0 and 30 give the two limits exactly.
    EXPECT_EQ(bar.ValueAtOffset(5, 5), -10);
    EXPECT_EQ(bar.ValueAtOffset(35, 5), 10);
}

TEST_F(ScrollTest, HorizontalBarBackground)
{
    // No test pictures are installed, so only the drawn frame, groove and ticks appear.
    TTestPictures nothing(false);
    TScrollComponent bar;
    UseTestPalette(bar);
    bar.SetColor(Fill);
    bar.SetLEDVisible(false);
    bar.resize(30, 40);
    const std::string expected = "ssssssssssssssssssssssssssssss\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s...ssssssssssssssssssssss...h\n"
                                 "s...######################...h\n"
                                 "s...hhhhhhhhhhhhhhhhhhhhhh...h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s............................h\n"
                                 "s......sh......sh......sh....h\n"
                                 "s......sh......sh......sh....h\n"
                                 "s.hhhhhhhhhhhhhhhhhhhhhhhhhhhh\n";
    const std::map<QRgb, char> legend = {
        {Fill.rgb(), '.'}, {Shadow.rgb(), 's'}, {Highlight.rgb(), 'h'}, {QColor(Qt::black).rgb(), '#'}};
    const QImage shown = bar.grab().toImage();
    // The composed part is 19 rows high whatever the control's height. It has a shadow edge on the
    // top and left and a highlight edge on the right and bottom. The groove lies in rows 8 to 10
    // from column 4 to 25, and the ticks in rows 16 and 17 at columns 7, 15 and 23.
    EXPECT_EQ(ImageArt(shown, QRect(0, 0, 30, 19), legend), expected);
    // Below the 19 rows the control shows its colour.
    std::string below;
    for (int i = 0; i < 21; ++i)
        below += std::string(30, '.') + '\n';
    EXPECT_EQ(ImageArt(shown, QRect(0, 19, 30, 21), legend), below);

    // With BtnColor the composed part is filled with the button face.
    bar.SetBtnColor(true);
    // SetBtnColor fills the composed rows with the Button colour, while the rows below keep the
    // control's colour.
    const QImage face = bar.grab().toImage();
    EXPECT_EQ(face.pixelColor(5, 5), Face);
    EXPECT_EQ(face.pixelColor(5, 30), Fill);
}

TEST_F(ScrollTest, VerticalBarBackground)
{
    TTestPictures nothing(false);
    TScrollComponent bar;
    UseTestPalette(bar);
    bar.SetColor(Fill);
    bar.SetScrollKind(gkVerticalBar);
    bar.SetLEDVisible(false);
    bar.resize(23, 30);
    const std::string expected = "ssssssssssssssssssssssh\n"
                                 "s.....................h\n"
                                 "s.....................h\n"
                                 "s.....................h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "sss.......s#h.........h\n"
                                 "shh.......s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "sss.......s#h.........h\n"
                                 "shh.......s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.........s#h.........h\n"
                                 "s.....................h\n"
                                 "s.....................h\n"
                                 "s.....................h\n"
                                 "s.hhhhhhhhhhhhhhhhhhhhh\n";
    const std::map<QRgb, char> legend = {
        {Fill.rgb(), '.'}, {Shadow.rgb(), 's'}, {Highlight.rgb(), 'h'}, {QColor(Qt::black).rgb(), '#'}};
    // The vertical picture is 23 columns wide. The groove lies in columns 10 to 12 from row 4 to
    // 25, and the ticks sit on the left edge in rows 7-8 and 15-16.
    EXPECT_EQ(ImageArt(bar.ComposePicture(0), QRect(0, 0, 23, 30), legend), expected);

    // A wider control shows its colour right of the 23 composed columns.
    bar.resize(40, 30);
    EXPECT_EQ(bar.grab().toImage().pixelColor(30, 10), Fill);
}

TEST_F(ScrollTest, SliderBackgroundIsABlackBar)
{
    TScrollComponent slider;
    slider.SetScrollKind(gkHorizontalRound);
    slider.SetColor(Fill);
    slider.resize(50, 21);
    const QImage picture = slider.ComposePicture(0);
    for (int y = 0; y < 21; ++y) {
        const bool bar = y >= 8 && y <= 11; // H div 2 - 2 to H div 2 + 1
        EXPECT_EQ(picture.pixelColor(0, y), bar ? QColor(Qt::black) : Fill) << y;
        EXPECT_EQ(picture.pixelColor(49, y), bar ? QColor(Qt::black) : Fill) << y;
    }
}

TEST_F(ScrollTest, NumberDisplayOverTheFrame)
{
    TTestPictures pictures;
    TScrollComponent bar;
    UseTestPalette(bar);
    bar.resize(60, 19);
    bar.SetValue(7);
    const QImage shown = bar.grab().toImage();
    // The frame picture HLED covers columns 0 to 22. The black number box is drawn over it at
    // columns 1 to 19 and rows 5 to 13.
    EXPECT_EQ(shown.pixelColor(0, 5), TTestPictures::HLED);
    EXPECT_EQ(shown.pixelColor(22, 5), TTestPictures::HLED);
    EXPECT_EQ(shown.pixelColor(23, 5), Shadow); // the groove's edge covers the frame's last column
    EXPECT_EQ(shown.pixelColor(1, 5), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(19, 13), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(20, 5), TTestPictures::HLED);
    EXPECT_EQ(shown.pixelColor(10, 5), Aqua); // top bar of the 7 in the cell at 9
    EXPECT_EQ(shown.pixelColor(13, 11), Aqua);
}

TEST_F(ScrollTest, NilValueShowsZero)
{
    const auto displayOf = [](TScrollComponent& bar) {
        // The display's 19 x 9 box at (1, 5) is cut out and compared with the number drawn alone.
        // The box covers the whole reference image, so none of that image is left unpainted.
        return bar.grab().toImage().copy(QRect(1, 5, 19, 9));
    };
    const auto reference = [](TNumberBase mode, std::int32_t number) {
        QImage image(19, 9, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawLEDNumber(painter, 0, 0, Aqua, Qt::black, 3, mode, number);
        return image;
    };
    TScrollComponent bar;
    bar.resize(60, 19);
    bar.SetMaxValue(300);
    bar.SetValue(255);
    // A value equal to NilValue, 255 here, is shown as 0, which nb_one shows as "1". The neighbour
    // 254 is shown as itself.
    EXPECT_EQ(displayOf(bar), reference(nb_zero, 0));
    bar.SetNumBase(nb_one);
    EXPECT_EQ(displayOf(bar), reference(nb_one, 0));
    bar.SetValue(254);
    EXPECT_EQ(displayOf(bar), reference(nb_one, 254));
    EXPECT_NE(displayOf(bar), reference(nb_one, 0));
}

TEST_F(ScrollTest, EqualLimitsNeverDivideByZero)
{
    TTestPictures pictures;
    TScrollComponent bar;
    bar.resize(80, 19);
    bar.SetLEDVisible(false);
    bar.SetMinValue(200); // lowered to MaxValue 127
    EXPECT_EQ(bar.MinValue(), 127);
    EXPECT_EQ(bar.MaxValue(), 127);
    EXPECT_EQ(bar.GetValue(), 127);
    // Every press, drag and release, inside or outside the control, keeps the value at 127.
    for (int x : {-5, 0, 40, 79, 200}) {
        Press(&bar, {x, 5});
        Move(&bar, {x + 3, 5}, Qt::LeftButton);
        Release(&bar, {x + 3, 5});
        EXPECT_EQ(bar.GetValue(), 127);
    }
    // The thumb stays at the start of the track, whatever the value.
    EXPECT_EQ(LeftmostOf(bar.ComposePicture(127), 5, TTestPictures::KnopfH), 2);
    // Even a value far above the maximum leaves the thumb at 2.
    EXPECT_EQ(LeftmostOf(bar.ComposePicture(5000), 5, TTestPictures::KnopfH), 2);
    EXPECT_FALSE(bar.grab().isNull());
}

TEST_F(ScrollTest, ControlTooSmallForItsKind)
{
    TTestPictures pictures;
    TScrollComponent bar;
    bar.SetScrollKind(gkVerticalBar);
    bar.resize(23, 20); // track 20 - 30 < 1
    EXPECT_LT(bar.TrackLength(), 1);
    bar.SetValue(40);
    // With no track, the press and drag leave the value at 40.
    Press(&bar, {10, 19});
    Move(&bar, {10, 60}, Qt::LeftButton);
    Release(&bar, {10, 60});
    EXPECT_EQ(bar.GetValue(), 40);
    // The display still steps.
    Press(&bar, {10, 2}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 41);
    Release(&bar, {10, 2}, Qt::RightButton);
    EXPECT_FALSE(bar.grab().isNull());

    // For each kind, sizes of zero and one pixel go through composing, a drag and drawing, and the
    // value ends no lower than the minimum.
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(5, 0)}) {
        for (TScrollKind kind : {gkHorizontalBar, gkVerticalBar, gkHorizontalRound}) {
            TScrollComponent tiny;
            tiny.SetScrollKind(kind);
            tiny.resize(size);
            tiny.ComposePicture(3);
            Press(&tiny, {0, 0});
            Move(&tiny, {3, 3}, Qt::LeftButton);
            Release(&tiny, {3, 3});
            tiny.grab();
            EXPECT_GE(tiny.GetValue(), tiny.MinValue());
        }
    }
}

TEST_F(ScrollTest, WholeIntegerRange)
{
    TScrollComponent slider;
    slider.SetScrollKind(gkHorizontalRound);
    slider.resize(111, 20); // no picture: track 100, offset x - 5
    slider.SetMaxValue(INT_MAX);
    slider.SetMinValue(INT_MIN);
    // The range spans 2^32 - 1 over a 100-pixel track. At offset 50 the exact sum is INT_MIN +
    // 2147483647.5 = -0.5, which truncates toward zero to 0.
    EXPECT_EQ(slider.ValueAtOffset(5, 0), INT_MIN);
    EXPECT_EQ(slider.ValueAtOffset(105, 0), INT_MAX);
    EXPECT_EQ(slider.ValueAtOffset(55, 0), 0);
    // An offset far below the track stops at INT_MIN.
    EXPECT_EQ(slider.ValueAtOffset(-1000000, 0), INT_MIN);

    // Stepping at the very ends does not overflow.
    TScrollComponent bar;
    bar.SetMaxValue(INT_MAX);
    bar.SetMinValue(INT_MIN);
    // A step down from INT_MIN is refused, and the value stays at INT_MIN.
    Press(&bar, {5, 5});
    EXPECT_EQ(bar.GetValue(), INT_MIN);
    Release(&bar, {5, 5});
    bar.SetValue(INT_MAX - 1);
    Press(&bar, {5, 5}, Qt::RightButton);
    // From INT_MAX - 1 the press steps to INT_MAX, and the tick's step would pass it. The value
    // stops at INT_MAX.
    Tick(bar);
    EXPECT_EQ(bar.GetValue(), INT_MAX);
    Release(&bar, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(bar.grab().isNull());
}

TEST_F(ScrollTest, DisabledControlIsDrawnTheSameWay)
{
    // The system palette gives disabled widgets other shadow colours; the
    // control keeps its look all the same.
    for (TScrollKind kind : {gkHorizontalBar, gkVerticalBar}) {
        TScrollComponent bar;
        bar.SetScrollKind(kind);
        bar.resize(90, 60);
        bar.SetBtnColor(true);
        bar.SetValue(40);
        // The enabled picture is taken first and then compared pixel for pixel with the disabled
        // one.
        const QImage enabled = bar.grab().toImage();
        bar.SetEnabled(false);
        EXPECT_EQ(bar.grab().toImage(), enabled) << int(kind);
    }
}

TEST_F(ScrollTest, DisablingWhileSteppingStopsTheRepeat)
{
    TScrollComponent bar;
    Press(&bar, {5, 5}, Qt::RightButton);
    EXPECT_TRUE(bar.RepeatTimerActive());
    // Disabling stops the timer and ends stepping at once, without any release.
    bar.SetEnabled(false);
    EXPECT_FALSE(bar.RepeatTimerActive());
    EXPECT_FALSE(bar.Stepping());
    // The disabled control takes no press, so the value stays at the 1 from the first press.
    Press(&bar, {5, 5}, Qt::RightButton);
    EXPECT_EQ(bar.GetValue(), 1);
}
