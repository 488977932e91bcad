#pragma once
// A filter that records the keys shown to it, for tests of which keys a window lets reach its
// controls.

#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>

/// Records the keys an object's event filter is shown.
class KeyRecorder : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};
