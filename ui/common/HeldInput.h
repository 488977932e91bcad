#pragma once
// Input held back while a list on screen is still on its way to the row the operator asked for.
//
// A search typed into a long list, or End, waits for rows that are still arriving in idle time
// (db::Dataset::DeferredMoves), and the window stays responsive meanwhile. The operator's next
// actions must still act on the row they would have seen had they waited: while a grid of the
// window has a move waiting, every key, click, wheel turn, popup-menu request and access key
// meant for the window is held, and once the move has been made they are given back in the
// order they came, as if they arrived then. Three things are never held: Esc, which ends the
// program at once; typing into an edit box (letters, Backspace, Delete, cursor keys), which
// only changes the search text: the search then replaces the one waiting; and the modifier keys
// on their own (Shift, Ctrl, Alt, the lock keys), which do nothing by themselves, so that a
// capital typed with Shift shows at once. Once one event is held, everything after it but Esc
// and the modifiers waits behind it, typing included, so that nothing overtakes it. When the list is closed or replaced instead (a unification, a change of kind),
// the move is dropped and so are the held events: the row they were meant for is gone.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

class DbGrid;

/// Holds the input of one window while one of its grids has a move waiting (see above).
class HeldInput : public QObject {
    Q_OBJECT
public:
    /// Holds input meant for the window (or any control in it); owned by the caller.
    explicit HeldInput(QWidget *window, QObject *parent = nullptr);
    ~HeldInput() override;

    /// Takes an event meant for a widget of the window when it has to wait; true when taken
    /// (the event is then accepted and goes no further now).
    bool take(QObject *watched, QEvent *event);
    /// True while a grid of the window has a move waiting.
    bool waiting() const;
    /// Events held now.
    int heldCount() const { return static_cast<int>(m_events.size()); }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    /// Whether an input event must wait while nothing is held yet.
    bool mustWait(QObject *watched, QEvent *event) const;
    /// Listens to the grids of the window, the ones made since the last look included.
    void watchGrids();
    void settled(bool completed);
    /// Gives the held events back, in order, until none is left or a move waits again.
    void replay();
    void deliver(Held &held);

    QPointer<QWidget> m_window;
    std::deque<Held> m_events;
    QList<QPointer<DbGrid>> m_grids;
    /// The event being given back, which passes the application's filters again.
    QEvent *m_replaying = nullptr;
    bool m_replayQueued = false;
};
