/*
 * Shows two modal dialogs, one for the speed trainer and one for muted bars, built on one shared
 * frame: an explanation, an on/off switch, a form of number boxes, and OK and Cancel. Each dialog
 * lives on the stack for a single exec call. Only on OK are the caller's values replaced, taken
 * from the switch and the boxes; Cancel leaves them untouched.
 */
#include "practice_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/practice_text.h"

namespace {

QSpinBox* NumberBox(int minimum, int maximum, int value, const QString& suffix = {})
{
    // The box is created without a parent; adding it to a form row gives it the dialog as parent.
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// A dialog with a switch, a form below it and OK / Cancel.
struct TToolDialog {
    // Dialog is declared first, so it is built before the switch and the form that go into its
    // layout, and all of them are freed with it when the helper goes out of scope.
    QDialog Dialog;
    QCheckBox* Enabled;
    QFormLayout* Form;

    TToolDialog(QWidget* parent, const QString& title, const QString& switchText, const QString& hint,
                bool on)
        : Dialog(parent), Enabled(new QCheckBox(switchText)), Form(new QFormLayout)
    {
        Dialog.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&Dialog);
        auto* explanation = new QLabel(hint);
        explanation->setWordWrap(true);
        layout->addWidget(explanation);
        layout->addWidget(Enabled);
        layout->addLayout(Form);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // OK and Cancel close the dialog with Accepted and Rejected, the result that the Edit
        // functions check.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
        layout->addWidget(buttons);
        Enabled->setChecked(on);
    }
};

} // namespace

bool EditSpeedTrainer(QWidget* parent, TSpeedTrainer& trainer)
{
    TToolDialog tool(
        parent, QStringLiteral("Speed trainer"), QStringLiteral("Use the speed trainer"),
        QStringLiteral("The tempo starts at the start tempo and changes by the step after every few "
                       "passes of a click or groove (or loop passes of a song) until it reaches the "
                       "target, then holds. A negative step slows down."),
        trainer.On);
    QSpinBox* start = NumberBox(20, 240, trainer.StartTempo, QStringLiteral(" BPM"));
    // The step box allows 0; the values read back go through Sanitized before they are stored.
    QSpinBox* step = NumberBox(-20, 20, trainer.Step, QStringLiteral(" BPM"));
    QSpinBox* every = NumberBox(1, 99, trainer.Every, QStringLiteral(" passes"));
    QSpinBox* target = NumberBox(20, 240, trainer.TargetTempo, QStringLiteral(" BPM"));
    tool.Form->addRow(QStringLiteral("Start tempo:"), start);
    tool.Form->addRow(QStringLiteral("Step:"), step);
    tool.Form->addRow(QStringLiteral("Every:"), every);
    tool.Form->addRow(QStringLiteral("Target tempo:"), target);
    if (tool.Dialog.exec() != QDialog::Accepted)
        return false;
    // The switch is stored together with the numbers, so turning the trainer off keeps them for
    // the next time it is switched on.
    trainer = Sanitized(TSpeedTrainer{tool.Enabled->isChecked(), start->value(), step->value(),
                                      every->value(), target->value()});
    return true;
}

bool EditMutedBars(QWidget* parent, TMutedBars& mute)
{
    TToolDialog tool(
        parent, QStringLiteral("Muted bars"), QStringLiteral("Mute bars"),
        QStringLiteral("Clicks and grooves play some bars, then go silent for some bars while the "
                       "lamps go on in amber: keep the time yourself until the sound comes back."),
        mute.On());
    // Off is kept as 0 and 0, so the boxes start at 1 or more; a tool that is off then opens with
    // 1 and 1 in its boxes.
    QSpinBox* play = NumberBox(1, 99, std::max(1, mute.Play), QStringLiteral(" bars"));
    QSpinBox* silent = NumberBox(1, 99, std::max(1, mute.Silent), QStringLiteral(" bars"));
    tool.Form->addRow(QStringLiteral("Play:"), play);
    tool.Form->addRow(QStringLiteral("Then silent:"), silent);
    if (tool.Dialog.exec() != QDialog::Accepted)
        return false;
    // Unchecking the switch stores the default TMutedBars and drops the bar counts that were
    // typed.
    mute = tool.Enabled->isChecked() ? TMutedBars{play->value(), silent->value()} : TMutedBars{};
    return true;
}
