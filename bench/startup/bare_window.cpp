// The yardstick for tikarem's start-up: a bare Qt program that shows an
// empty borderless window of the same size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(610, 544);
    window.show();
    return QApplication::exec();
}
