/*
 * Edits register their inverses as steps, and add() bundles them into a command on a QUndoStack.
 * When the stack undoes or redoes that command, it calls back into run(), which sets the phase so
 * that whatever the steps register is diverted from the stack and becomes the list for the
 * opposite direction. refresh() mirrors the stack into cached properties and signals the
 * differences. The user-facing calls look for a focused text editor first and turn to the stack
 * when there is none.
 */
#include "Shared/CatalogUndo.h"

#include "Resources/AppResources.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

// One step of the stack: the actions that undo it and those that redo it, each list run in
// reverse order of registration. Its first redo (made by QUndoStack::push) does nothing: the
// edit was already made.
class CatalogUndo::Command : public QUndoCommand {
public:
    Command(CatalogUndo& owner, const QString& name) : m_owner(owner) { setText(name); }

    void undo() override { m_owner.run(*this, Phase::undoing); }
    void redo() override
    {
        if (m_pushed)
            m_owner.run(*this, Phase::redoing);
        // Set after the test, so the call made by push() skips the steps and later calls run them.
        m_pushed = true;
    }

    std::vector<Step> undoSteps;
    std::vector<Step> redoSteps;

private:
    // The stack holding this command is a member of the owner, so the reference stays valid as
    // long as the command is on it.
    CatalogUndo& m_owner;
    bool m_pushed = false;
};

CatalogUndo::CatalogUndo(QObject* parent)
    : QObject(parent)
{
    // QUndoStack accepts a limit only while it is empty, so this must come before the first push.
    m_stack.setUndoLimit(levelsOfUndo);
    connect(&m_stack, &QUndoStack::indexChanged, this, &CatalogUndo::refresh);
    connect(&m_stack, &QUndoStack::undoTextChanged, this, &CatalogUndo::refresh);
    connect(&m_stack, &QUndoStack::redoTextChanged, this, &CatalogUndo::refresh);
    connect(&m_stack, &QUndoStack::canUndoChanged, this, &CatalogUndo::refresh);
    connect(&m_stack, &QUndoStack::canRedoChanged, this, &CatalogUndo::refresh);
}

CatalogUndo::~CatalogUndo()
{
    // The cached names are declared after m_stack and so are destroyed before it. Signals sent
    // while the stack is torn down must not reach refresh(), which would read them.
    m_stack.disconnect(this);
}

void CatalogUndo::registerUndo(const QString& actionName, Action action)
{
    // The null type marks a step without a target: runStep() then calls the action directly, with
    // no lookup.
    add(actionName, Step{[action = std::move(action)](QObject*) { action(); }, nullptr, nullptr});
}

void CatalogUndo::registerUndo(const QString& actionName, QObject* target, TargetedAction action)
{
    // The type is taken now because the QPointer can no longer tell it once the target is gone. A
    // null target gives a null type, so such a step runs as an untargeted one.
    add(actionName, Step{std::move(action), target, target ? target->metaObject() : nullptr});
}

void CatalogUndo::add(const QString& actionName, Step step)
{
    // A running step is registering its own inverse. Pushing it here would alter the stack in the
    // middle of its undo or redo, so run() collects it instead.
    if (m_phase != Phase::idle) {
        m_captured.push_back({actionName, std::move(step)});
        return;
    }
    // The open command is compared with the top of the stack before it is dereferenced. The index
    // test requires that nothing is undone: otherwise the top command is waiting for redo and must
    // not gain steps.
    if (m_openCommand && m_stack.count() > 0 && m_stack.command(m_stack.count() - 1) == m_openCommand
        && m_stack.index() == m_stack.count()) {
        // Same event as the previous registration: one step, named by the latest.
        m_openCommand->undoSteps.push_back(std::move(step));
        m_openCommand->setText(actionName);
        refresh();
        return;
    }
    auto* command = new Command(*this, actionName);
    command->undoSteps.push_back(std::move(step));
    m_openCommand = command;
    m_stack.push(command); // may delete the oldest step beyond the limit
    // The zero timer fires once control is back in the event loop, which closes the group. The
    // pointer is only compared, since the command may be deleted by then, and a different command
    // opened since stays open.
    QTimer::singleShot(0, this, [this, command] {
        if (m_openCommand == command)
            m_openCommand = nullptr;
    });
}

void CatalogUndo::forgetSteps()
{
    // Clearing the stack now would delete the command whose steps are being run.
    if (m_phase != Phase::idle)
        return;
    m_openCommand = nullptr;
    m_stack.clear();
    refresh();
}

void CatalogUndo::run(Command& command, Phase phase)
{
    // Closes the group, so an edit made after this undo or redo starts a step of its own even
    // within the same event.
    m_openCommand = nullptr;
    const Phase previous = m_phase;
    m_phase = phase;
    m_captured.clear();
    std::vector<Step>& steps = phase == Phase::undoing ? command.undoSteps : command.redoSteps;
    bool ranAny = false;
    // Undo steps A, B run as B, A and capture b, a; redo then runs a, b, back in the original
    // order. runStep() stands left of the || so that a step still runs after an earlier one has
    // succeeded.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        ranAny = runStep(*it) || ranAny;
    std::vector<Step>& inverse = phase == Phase::undoing ? command.redoSteps : command.undoSteps;
    // The previous inverses described the state before this run, so the newly captured ones
    // replace them.
    inverse.clear();
    for (Registration& registration : m_captured) {
        inverse.push_back(std::move(registration.step));
        command.setText(registration.name);
    }
    m_captured.clear();
    m_phase = previous;
    // A step that did nothing, or left no way back, leaves the stack.
    if (!ranAny || inverse.empty())
        command.setObsolete(true);
}

bool CatalogUndo::runStep(const Step& step)
{
    if (!step.targetType) {
        step.action(nullptr);
        return true;
    }
    // Null once the target has been destroyed. The active object then stands in, provided its
    // class is the recorded one or derives from it.
    QObject* target = step.target.data();
    if (!target && m_activeTarget) {
        QObject* active = m_activeTarget();
        if (active && active->metaObject()->inherits(step.targetType))
            target = active;
    }
    // Tells run() that this step did nothing; when all of a command's steps answer so, the command
    // becomes obsolete.
    if (!target)
        return false;
    step.action(target);
    return true;
}

QWidget* CatalogUndo::focusedTextEditor()
{
    // Focus widgets exist only under a QApplication. With any other application object there is no
    // editor, and undo goes to the stack.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return line->isReadOnly() ? nullptr : line;
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return text->isReadOnly() ? nullptr : text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return plain->isReadOnly() ? nullptr : plain;
    // Spin boxes and editable combo boxes edit through a line edit of their own.
    if (auto* inner = focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        return inner->isReadOnly() || !inner->isVisible() ? nullptr : inner;
    return nullptr;
}

namespace {

// Whether the editor has typing to undo (redo).
bool editorCan(QWidget* editor, bool undoing)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return undoing ? line->isUndoAvailable() : line->isRedoAvailable();
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(editor))
        document = text->document();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        document = plain->document();
    if (!document)
        return false;
    return undoing ? document->isUndoAvailable() : document->isRedoAvailable();
}

} // namespace

bool CatalogUndo::canUndoNow() const
{
    // A focused editor decides alone: with no typing to undo the answer is false, even if the
    // stack holds steps.
    if (QWidget* editor = focusedTextEditor())
        return editorCan(editor, true);
    return m_stack.canUndo();
}

bool CatalogUndo::canRedoNow() const
{
    if (QWidget* editor = focusedTextEditor())
        return editorCan(editor, false);
    return m_stack.canRedo();
}

QString CatalogUndo::undoMenuTitle() const
{
    if (focusedTextEditor() || m_undoActionName.isEmpty())
        return AppResources::text("Annuler");
    return AppResources::text("Annuler « %1 »").arg(m_undoActionName);
}

QString CatalogUndo::redoMenuTitle() const
{
    if (focusedTextEditor() || m_redoActionName.isEmpty())
        return AppResources::text("Rétablir");
    return AppResources::text("Rétablir « %1 »").arg(m_redoActionName);
}

void CatalogUndo::undo()
{
    if (QWidget* editor = focusedTextEditor()) {
        // undo is a slot of all three editor classes, which share no base declaring it, so it is
        // called by name.
        QMetaObject::invokeMethod(editor, "undo");
        return;
    }
    if (!m_stack.canUndo())
        return;
    m_stack.undo();
    // Brings the properties up to date before didUndo, so its listeners read the new state.
    refresh();
    emit didUndo();
}

void CatalogUndo::redo()
{
    if (QWidget* editor = focusedTextEditor()) {
        QMetaObject::invokeMethod(editor, "redo");
        return;
    }
    if (!m_stack.canRedo())
        return;
    m_stack.redo();
    refresh();
    emit didRedo();
}

void CatalogUndo::refresh()
{
    const bool canUndo = m_stack.canUndo();
    const bool canRedo = m_stack.canRedo();
    // A direction with nothing to run has an empty name, which makes the menu title fall back to
    // the plain word.
    const QString undoName = canUndo ? m_stack.undoText() : QString();
    const QString redoName = canRedo ? m_stack.redoText() : QString();
    if (canUndo != m_canUndo) {
        // Stored before the signal, so a listener that reads the property gets the new value.
        m_canUndo = canUndo;
        emit canUndoChanged(canUndo);
    }
    if (canRedo != m_canRedo) {
        m_canRedo = canRedo;
        emit canRedoChanged(canRedo);
    }
    if (undoName != m_undoActionName) {
        m_undoActionName = undoName;
        emit undoActionNameChanged(undoName);
    }
    if (redoName != m_redoActionName) {
        m_redoActionName = redoName;
        emit redoActionNameChanged(redoName);
    }
}
