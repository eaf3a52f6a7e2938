// The floor of the start-up benchmark: a Qt Widgets program that shows one empty window of the
// launcher's main-window size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(1100, 731);
    window.show();
    return QApplication::exec();
}
