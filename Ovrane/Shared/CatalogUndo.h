#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <vector>

class QWidget;

// The one undo stack of catalogue edits, shared by every catalogue window. An edit registers
// its inverse under a French action name; undoing runs it, and whatever the inverse registers
// while it runs becomes the redo step (and the other way round), so undo and redo run the same
// operations as each other's inverses. Registrations made during one pass of the event loop
// form one step, named by the last of them. At most 50 steps are kept; the oldest goes first.
//
// A step may name the object it acts on (a window's catalogue state). When that object is gone
// by the time the step runs, the step acts on the active catalogue state of the same type when
// there is one, else does nothing and is dropped: no step ever reaches a deleted object.
class CatalogUndo : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(QString undoActionName READ undoActionName NOTIFY undoActionNameChanged)
    Q_PROPERTY(QString redoActionName READ redoActionName NOTIFY redoActionNameChanged)

public:
    static constexpr int levelsOfUndo = 50;

    using Action = std::function<void()>;
    using TargetedAction = std::function<void(QObject* target)>;

    explicit CatalogUndo(QObject* parent = nullptr);
    ~CatalogUndo() override;

    QUndoStack& manager() { return m_stack; }

    // Registers the inverse of an edit just made.
    void registerUndo(const QString& actionName, Action action);
    // The same for an edit of `target`; the action receives the object to act on.
    void registerUndo(const QString& actionName, QObject* target, TargetedAction action);
    // After an edit that cannot be undone: the steps before it are forgotten, so the next undo
    // never passes an older, unrelated step off as the undoing of that edit. Nothing while a
    // step runs.
    void forgetSteps();
    // Where a step whose object is gone finds the active catalogue state (may answer null).
    void setActiveTargetProvider(std::function<QObject*()> provider) { m_activeTarget = std::move(provider); }

    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    QString undoActionName() const { return m_undoActionName; }
    QString redoActionName() const { return m_redoActionName; }
    bool isUndoing() const { return m_phase == Phase::undoing; }
    bool isRedoing() const { return m_phase == Phase::redoing; }

    // "Annuler" or "Annuler « name »"; plain "Annuler" while a text field has the focus.
    QString undoMenuTitle() const;
    QString redoMenuTitle() const;
    // Whether the menu items would do something now: the text field with the focus has typing
    // to undo (redo), or, outside text fields, the catalogue has a step. The items are drawn
    // disabled otherwise.
    bool canUndoNow() const;
    bool canRedoNow() const;

    // The menu items' actions: a text field with the focus undoes its own typing; otherwise
    // the catalogue's last step, when there is one.
    void undo();
    void redo();
    // Copies the stack's state into the four properties (signals only on change).
    void refresh();

    // The widget being edited when the focus is in an editable text field, else null.
    static QWidget* focusedTextEditor();

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoActionNameChanged(const QString& name);
    void redoActionNameChanged(const QString& name);
    // After an undo or a redo of a catalogue step (catalogue windows reload).
    void didUndo();
    void didRedo();

private:
    enum class Phase { idle, undoing, redoing };
    struct Step {
        TargetedAction action;
        QPointer<QObject> target;
        const QMetaObject* targetType = nullptr; // set when the step names a target
    };
    struct Registration {
        QString name;
        Step step;
    };
    class Command;
    friend class Command;

    void add(const QString& actionName, Step step);
    // Runs a command's steps for one direction and keeps what they registered for the other.
    void run(Command& command, Phase phase);
    bool runStep(const Step& step);

    QUndoStack m_stack;
    Phase m_phase = Phase::idle;
    std::vector<Registration> m_captured;
    Command* m_openCommand = nullptr; // the step still taking registrations in this event
    std::function<QObject*()> m_activeTarget;
    bool m_canUndo = false;
    bool m_canRedo = false;
    QString m_undoActionName;
    QString m_redoActionName;
};
