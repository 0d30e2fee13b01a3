// A beat lamp: a plain rectangle filled with one colour, no outline.
#pragma once

#include <QColor>
#include <QWidget>

class TLamp : public QWidget {
    Q_OBJECT
public:
    static inline const QColor Dark{55, 55, 55};
    static inline const QColor Red{242, 6, 0};
    static inline const QColor Blue{17, 120, 196};
    // A beat of a muted bar: the music is silent, the time goes on.
    static inline const QColor Amber{236, 150, 12};

    explicit TLamp(QWidget* parent = nullptr);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Dark;
};
