// The main window's construction and destruction, its components built from
// the layout table, dragging, the keyboard and the player's events.
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <map>
#include <set>

#include "MainForm.h"
#include "d_Help.h"
#include "ports/midi_input.h"
#include "practice_dialogs.h"
#include "qt/named_picture.h"
#include "qt/player_events.h"
#include "resources/main_window_layout.h"
#include "settings/Vop_Config.h"
#include "settings/config_text.h"
#include "util/Vop_tool.h"

namespace {

namespace Layout = MainWindowLayout;

// Labels: Arial (Liberation Sans here), 19 pixels, bold, in the window-text
// colour on a transparent background.
QFont LabelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    return font;
}

const QColor KnobBackground(172, 172, 172);

} // namespace

TPlayStation::TPlayStation(TPlayStationSetup setup, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), setup_(std::move(setup))
{
    setWindowTitle(QStringLiteral("Tikarem"));
    setFixedSize(Layout::ClientWidth, Layout::ClientHeight);
    setFocusPolicy(Qt::StrongFocus);
    ShowMessage = [this](const QString& caption, const QString& text) {
        // While the window closes, the box stands on its own.
        QMessageBox::critical(isVisible() ? this : nullptr, caption, text);
    };
    // getOpenFileName returns an empty string when the user cancels.
    AskSoundFontFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Choose a SoundFont"),
                                            QStringLiteral("/usr/share/sounds"),
                                            QStringLiteral("SoundFonts (*.sf2 *.sf3)"));
    };
    // The shared clock starts on the first call, so the first reading is 0 and later ones count
    // milliseconds from it; copies of this function share that one clock.
    NowMs = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
    AskTrainer = [this](TSpeedTrainer& trainer) { return EditSpeedTrainer(this, trainer); };
    AskMutedBars = [this](TMutedBars& mute) { return EditMutedBars(this, mute); };
    SetUpBounceDialogs();
    SetUpMidiDialogs();
    // BindHandlers and FormCreate use the widgets that BuildComponents creates, so these calls
    // must keep this order.
    BuildComponents();
    BindHandlers();
    FormCreate();
    ShowPracticeSigns();
}

TPlayStation::~TPlayStation()
{
    // The input's threads post to this window; so does the render's thread,
    // which also reads this window's flags.
    StopFootswitch();
    CancelBounce();
    JoinMidiThread();
    // An exception leaving a destructor would end the program, so it is caught here.
    try {
        FormDestroy();
    } catch (const std::exception& error) {
        // The window is going; all that is left is to say why the settings
        // were not kept.
        ShowMessage(QStringLiteral("Tikarem"), QString::fromUtf8(error.what()));
    }
}

// Creates one widget per row of the layout table and stores it through the pointer map of its
// kind, keyed by the row's Id. at throws std::out_of_range when a row's Id has no entry in that
// map. Lamps are not looked up by Id; they fill Shape in table order.
void TPlayStation::BuildComponents()
{
    const std::map<std::string_view, QLabel**> labels = {
        {"Image1", &Image1},
        {"ImagePage", &ImagePage},
        {"ImageLoopScroller", &ImageLoopScroller},
        {"ImageTonart", &ImageTonart},
        {"MarkerBlau", &MarkerBlau},
        {"MarkerRot", &MarkerRot},
        {"WorkType", &WorkType},
        {"LoadedFile", &LoadedFile},
        {"Label23", &Label23},
        {"Tempo", &Tempo},
        {"Label24", &Label24},
        {"Loop", &Loop},
        {"LabelTonartDisplay", &LabelTonartDisplay},
        {"TransposeValueLabel", &TransposeValueLabel},
        {"PracticeDisplay", &PracticeDisplay},
        {"Label5", &Label5},
        {"Label7", &Label7},
        {"Label13", &Label13},
        {"Label8", &Label8},
        {"LabelLoop", &LabelLoop},
        {"LabelTonart", &LabelTonart},
        {"LabelPage", &LabelPage},
        {"LabelClick", &LabelClick},
        {"LabelDrum", &LabelDrum},
        {"LabelSongs", &LabelSongs},
        {"T1", &T[0]},
        {"T2", &T[1]},
        {"T3", &T[2]},
        {"T4", &T[3]},
        {"T5", &T[4]},
        {"T6", &T[5]},
        {"T7", &T[6]},
        {"T8", &T[7]},
        {"T9", &T[8]},
        {"T10", &T[9]},
    };
    const std::map<std::string_view, TBitMapBtn**> buttons = {
        {"CloseBttn", &CloseBttn},
        {"InfoBttn", &InfoBttn},
        {"ClickBttn", &ClickBttn},
        {"DrumBttn", &DrumBttn},
        {"SongBttn", &SongBttn},
        {"LoadBttn1", &LoadBttn[0]},
        {"LoadBttn2", &LoadBttn[1]},
        {"LoadBttn3", &LoadBttn[2]},
        {"LoadBttn4", &LoadBttn[3]},
        {"LoadBttn5", &LoadBttn[4]},
        {"LoadBttn6", &LoadBttn[5]},
        {"LoadBttn7", &LoadBttn[6]},
        {"LoadBttn8", &LoadBttn[7]},
        {"LoadBttn9", &LoadBttn[8]},
        {"LoadBttn10", &LoadBttn[9]},
        {"LastBttn", &LastBttn},
        {"NextBttn", &NextBttn},
        {"StartBtn", &StartBtn},
        {"StopBtn", &StopBtn},
        {"TransposeMinusBttn", &TransposeMinusBttn},
        {"TransposePlusBttn", &TransposePlusBttn},
    };
    const std::map<std::string_view, TScrollComponent**> knobs = {
        {"TempoScroller", &TempoScroller},
        {"LoopScroller", &LoopScroller},
    };
    // These keep the default cursor; every other button shows the hand.
    const std::set<std::string_view> plainCursor = {"InfoBttn", "LastBttn", "NextBttn", "TransposeMinusBttn",
                                                    "TransposePlusBttn"};

    // The first lamp row becomes Shape[0], the next Shape[1], and so on.
    int lampIndex = 0;
    // The table lists the components lowest first, so creating them in its
    // order stacks them as it says.
    for (const Layout::TComponent& row : Layout::Components) {
        const QRect box(row.Left, row.Top, row.Width, row.Height);
        QWidget* widget = nullptr;
        switch (row.Kind) {
        case Layout::TKind::Picture: {
            auto* picture = new QLabel(this);
            picture->setPixmap(LoadNamedPicture(QString::fromLatin1(row.Picture)));
            picture->setGeometry(box);
            // Presses go to the window, which drags itself.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            *labels.at(row.Id) = picture;
            widget = picture;
            break;
        }
        case Layout::TKind::Label: {
            auto* label = new QLabel(QString::fromLatin1(row.Id), this);
            label->setFont(LabelFont());
            label->setAttribute(Qt::WA_TranslucentBackground);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Labels are placed by their left and top only; adjustSize fits the width and height
            // to the text, so the table's size is not used for them.
            label->move(row.Left, row.Top);
            label->adjustSize();
            *labels.at(row.Id) = label;
            widget = label;
            break;
        }
        case Layout::TKind::Button: {
            auto* button = new TBitMapBtn(this);
            const QPixmap strip = LoadNamedPicture(QString::fromLatin1(row.Picture));
            button->LoadBitmap(strip);
            // One frame of the strip, in layout pixels: a picture drawn for
            // a dense screen must not make the button twice as large.
            const QSize frame = PictureSize(strip);
            // The strip is divided in half, so a button is half the strip wide; with no picture it
            // keeps the table's box. For example, an 80x40 strip gives a 40x40 button.
            button->setGeometry(
                strip.isNull() ? box : QRect(box.topLeft(), QSize(frame.width() / 2, frame.height())));
            button->SetColorLeave(Qt::black);
            button->SetColorEnter(Qt::black);
            if (!plainCursor.count(row.Id))
                button->setCursor(Qt::PointingHandCursor);
            *buttons.at(row.Id) = button;
            widget = button;
            break;
        }
        case Layout::TKind::Knob: {
            auto* knob = new TScrollComponent(this);
            knob->SetScrollKind(gkHorizontalRound);
            knob->SetLEDVisible(false);
            knob->SetBtnColor(false);
            knob->SetColor(KnobBackground);
            knob->LoadBitmap(LoadNamedPicture(QString::fromLatin1(row.Picture)));
            knob->setGeometry(box);
            *knobs.at(row.Id) = knob;
            widget = knob;
            break;
        }
        case Layout::TKind::Lamp: {
            auto* lamp = new TLamp(this);
            lamp->setGeometry(box);
            Shape[static_cast<std::size_t>(lampIndex++)] = lamp;
            widget = lamp;
            break;
        }
        }
        // Hidden rows still get their widget, so later code can show them.
        widget->setObjectName(QString::fromLatin1(row.Id));
        widget->setVisible(!row.Hidden);
    }

    // Initial captions.
    const std::pair<QLabel*, const char*> captions[] = {
        {LabelPage, "Seite 1"},     {WorkType, "Click:"}, {LoadedFile, ""},
        {LabelClick, "Click"},      {LabelDrum, "Drum"},  {LabelSongs, "Songs"},
        {Label5, "Infos"},          {Label7, "Tempo"},    {Label13, "Play"},
        {Label8, "Stop"},           {Label23, "Tempo:"},  {Tempo, "100"},
        {Label24, "Loop:"},         {Loop, "off"},        {LabelTonartDisplay, "Tonart +/-:"},
        {TransposeValueLabel, "0"}, {LabelLoop, "Loop"},  {LabelTonart, "Tonart"},
        {PracticeDisplay, ""},
    };
    // SetLabel also resizes each label to its caption, since Label rows were first sized to their
    // Id text.
    for (const auto& [label, text] : captions)
        SetLabel(label, QString::fromUtf8(text));
    // The signs are small print beside the loop display: all three tools
    // with their values fit beside its text.
    QFont signs = LabelFont();
    signs.setPixelSize(15);
    PracticeDisplay->setFont(signs);

    // The tempo knob spans the same 20 to 240 range that TTapTempo clamps to; the loop knob runs
    // from 0 to 20.
    TempoScroller->SetMinValue(20);
    TempoScroller->SetMaxValue(240);
    TempoScroller->SetValue(20);
    LoopScroller->SetMinValue(0);
    LoopScroller->SetMaxValue(20);
    LoopScroller->SetValue(0);
}

void TPlayStation::BindHandlers()
{
    const std::pair<TBitMapBtn*, void (TPlayStation::*)()> clicks[] = {
        {CloseBttn, &TPlayStation::CloseBttnClick},
        {InfoBttn, &TPlayStation::InfoBttnClick},
        {ClickBttn, &TPlayStation::ClickBttnClick},
        {DrumBttn, &TPlayStation::DrumBttnClick},
        {SongBttn, &TPlayStation::SongBttnClick},
        {LastBttn, &TPlayStation::LastBttnClick},
        {NextBttn, &TPlayStation::NextBttnClick},
        {StartBtn, &TPlayStation::StartBtnClick},
        {StopBtn, &TPlayStation::StopBtnClick},
        {TransposeMinusBttn, &TPlayStation::TransposeMinusBttnClick},
        {TransposePlusBttn, &TPlayStation::TransposePlusBttnClick},
    };
    // Every click handler runs inside Guarded. The init-capture copies the member pointer into
    // each lambda, because the loop's binding goes away with the array.
    for (const auto& [button, handler] : clicks)
        button->OnClick = [this, handler = handler](QObject*) { Guarded([&] { (this->*handler)(); }); };
    // Slot n goes to LoadBttn[n-1]; LoadBttnClick takes the 1-based number, so the fourth button
    // passes 4.
    for (int n = 1; n <= SlotsPerPage; ++n)
        LoadBttn[static_cast<std::size_t>(n - 1)]->OnClick = [this, n](QObject*) {
            Guarded([&] { LoadBttnClick(n); });
        };
    // The knob callbacks drop the sender, button, shift state and coordinates; the handlers take
    // no arguments.
    TempoScroller->OnMouseMove = [this](QObject*, TShiftState, int, int) { TempoScrollerMouseMove(); };
    TempoScroller->OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) {
        TempoScrollerMouseUp();
    };
    LoopScroller->OnMouseMove = [this](QObject*, TShiftState, int, int) { LoopScrollerMouseMove(); };
    LoopScroller->OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) {
        LoopScrollerMouseUp();
    };
}

// Errors from loading the texts and from showing the first examples are collected in
// startupErrors_ instead of being shown, since the window is not on screen yet; showEvent shows
// them.
void TPlayStation::FormCreate()
{
    // Drops are taken by the import.
    setAcceptDrops(true);
    Player = std::make_unique<TVop_Player>(*setup_.Timers, setup_.Outputs);
    Player->SetClockOutputFactory(setup_.ClockOutputs);
    SetLabel(TransposeValueLabel, QStringLiteral("0"));
    SetLabel(LoadedFile, QStringLiteral("noFile"));
    WorkKind = TWorkKind::None;
    SelectedNo = 0;
    ExeDir = setup_.ExeDir;
    try {
        // LoadInterfaceTexts resets Texts to the defaults first; if it throws, the two labels keep
        // the German captions from BuildComponents.
        LoadInterfaceTexts(ExeDir, Texts);
        SetLabel(LabelTonart, Texts.KeyText);
        SetLabel(LabelTonartDisplay, Texts.KeyText + " +/- :");
    } catch (const std::exception& error) {
        // The window still opens, with the texts read so far.
        startupErrors_ << QString::fromUtf8(error.what());
    }
    Library.ScanExamples(ExeDir);
    PageNo = 1;
    PageOffset = 0;
    try {
        ShowKind(TWorkKind::Click);
    } catch (const std::exception& error) {
        // A damaged first example: the window opens all the same.
        startupErrors_ << QString::fromUtf8(error.what());
    }
    LampNo = 0;
    SongHasLoop = false;
    Playing = false;
    // notify_ owns the object; the player gets only a plain pointer to it.
    notify_ = std::make_unique<TQtPlayerNotify>(this);
    Player->SetNotifyWindow(notify_.get());
    KeepJackPort();
    ListenToFootswitch();
    WatchTransport();
}

// Stops the player before the JACK connections are remembered and the settings are saved. The
// delayed-save timer is stopped so it cannot fire after this final save.
void TPlayStation::FormDestroy()
{
    if (Player)
        Player->Stop();
    RememberJackConnections();
    settingsSave_.stop();
    SaveConfigFile(ConfigFile.get());
}

void TPlayStation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every showing, but the list is emptied on the first one, so later showings show
    // nothing.
    if (startupErrors_.isEmpty())
        return;
    // Once the window is on screen, so the message box has a parent to sit on.
    QTimer::singleShot(0, this, [this] {
        // The errors are taken out of the member first, so a message box's own event loop cannot
        // show the same errors again through another showEvent.
        const QStringList errors = std::exchange(startupErrors_, {});
        for (const QString& text : errors)
            ShowMessage(QStringLiteral("Tikarem"), text);
    });
}

// Any mouse button reaching here moves the window; the argument is not used.
void TPlayStation::Image1MouseDown(Qt::MouseButton)
{
    if (QWindow* handle = windowHandle())
        handle->startSystemMove();
}

void TPlayStation::CloseBttnClick() { close(); }

void TPlayStation::InfoBttnClick()
{
    // The help dialog is made on first use through MakeHelpDlg; with no factory set, the Info
    // button does nothing.
    if (!HelpDlg && MakeHelpDlg)
        HelpDlg = MakeHelpDlg();
    if (!HelpDlg)
        return;
    // These are set before every showing, because the dialog builds its paths from them at each
    // click; the button text is refreshed from the loaded texts.
    HelpDlg->ExeDir = ExeDir;
    HelpDlg->DocDir = setup_.DocDir;
    HelpDlg->HelpButton->setText(DisplayText(Texts.ManualText));
    // exec blocks in a modal loop until the dialog closes.
    HelpDlg->exec();
}

TBitMapBtn* TPlayStation::ButtonOfPlateAt(const QPoint& point) const
{
    // Each entry pairs a label, whose plate PlateUnder finds in the layout table, with the button
    // that plate stands for.
    const std::pair<const char*, TBitMapBtn*> plates[] = {
        {"Label5", InfoBttn},      {"Label13", StartBtn},   {"Label8", StopBtn},
        {"LabelClick", ClickBttn}, {"LabelDrum", DrumBttn}, {"LabelSongs", SongBttn},
    };
    for (const auto& [label, button] : plates) {
        const Layout::TPlate& plate = Layout::PlateUnder(label);
        // The first plate containing the point wins. A hidden or disabled button makes the press
        // count as no plate, so the press drags the window instead.
        if (QRect(plate.Left, plate.Top, plate.Width, plate.Height).contains(point))
            return button->isVisible() && button->isEnabled() ? button : nullptr;
    }
    return nullptr;
}

void TPlayStation::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the context menu instead.
    if (event->button() == Qt::RightButton)
        return;
    // A plate is pressed as its button is: it acts when the button comes up
    // over it again.
    pressedPlate_ =
        event->button() == Qt::LeftButton ? ButtonOfPlateAt(event->position().toPoint()) : nullptr;
    // A press that is not on a usable plate starts a system move of the window.
    if (!pressedPlate_)
        Image1MouseDown(event->button());
}

void TPlayStation::mouseReleaseEvent(QMouseEvent* event)
{
    TBitMapBtn* pressed = std::exchange(pressedPlate_, nullptr);
    // Acts only when a left press and a left release fall on the same plate, like a normal button
    // click; releasing elsewhere cancels it.
    if (event->button() == Qt::LeftButton && pressed &&
        ButtonOfPlateAt(event->position().toPoint()) == pressed && pressed->OnClick)
        pressed->OnClick(pressed);
}

void TPlayStation::contextMenuEvent(QContextMenuEvent* event)
{
    // Not deleted on close: a menu closes before its action's handler runs,
    // and freeing it then would pull it out from under that handler. The
    // previous one goes once the event loop is back at this level.
    if (contextMenu_)
        contextMenu_->deleteLater();
    // The new menu stays in contextMenu_ until the next right click replaces it.
    contextMenu_ = BuildContextMenu();
    contextMenu_->popup(event->globalPos());
}

void TPlayStation::keyPressEvent(QKeyEvent* event)
{
    // Window keys (Escape, Ctrl+Q, F1) are handled first; any other key goes to FormKeyDown.
    Guarded([&] {
        if (!WindowKey(event->key(), event->modifiers()))
            FormKeyDown(event->key());
    });
}

bool TPlayStation::WindowKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Q counts only with Control alone: Ctrl+Shift+Q falls through to FormKeyDown.
    if (key == Qt::Key_Escape || (key == Qt::Key_Q && modifiers == Qt::ControlModifier)) {
        CloseBttnClick();
        return true;
    }
    if (key == Qt::Key_F1) {
        // After this key's handling: the help window runs a loop of its own.
        QTimer::singleShot(0, this, [this] { Guarded([this] { InfoBttnClick(); }); });
        return true;
    }
    return false;
}

void TPlayStation::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat sends release and press pairs while a key is held; ignoring those releases keeps
    // FormKeyUp to the real release.
    if (event->isAutoRepeat())
        return;
    Guarded([&] { FormKeyUp(event->key()); });
}

bool TPlayStation::event(QEvent* event)
{
    // Player events are accepted whatever their message; only PM_PLAYER is acted on, and the
    // others are dropped rather than passed to QWidget.
    if (event->type() == TPlayerEvent::EventType()) {
        const auto* posted = static_cast<TPlayerEvent*>(event);
        if (posted->Message == PM_PLAYER)
            Guarded([&] { PMPlayer(posted->Code, posted->Value); });
        return true;
    }
    return QWidget::event(event);
}

void TPlayStation::timerEvent(QTimerEvent* event)
{
    // Timer and settingsSave_ both deliver here and are told apart by their ids; any other timer
    // goes to QWidget.
    if (event->timerId() == Timer.timerId())
        TimerTimer();
    else if (event->timerId() == settingsSave_.timerId())
        SaveSettingsNow();
    else
        QWidget::timerEvent(event);
}

// Resizes the label to its text, since labels are laid out by position only.
void TPlayStation::SetLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

QString TPlayStation::DisplayText(const std::string& bytes)
{
    // Text files are read as bytes: valid UTF-8 is taken as it is, and anything else is read as
    // Windows-1252, so a file with é stored as byte E9 still shows correctly.
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = config_text::Windows1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
