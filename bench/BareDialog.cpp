// bench-dialog: the least a Qt program does to show one dialog, the baseline of the start-up
// figure. The dialog's title is the first argument.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(app.arguments().value(1, QStringLiteral("Dialog")));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Código:"), &dialog));
    dialog.show();
    return app.exec();
}
