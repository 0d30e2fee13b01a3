// Runs a piece of work once, just after a widget's first frame is painted:
// what the first frame does not show waits until the window is on screen.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget& window, std::function<void()> work) : window_(window), work_(std::move(work))
    {
        window_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, &window_, std::move(work_));
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> work_;
};
