/*
 * Ties typed text to the object shown when it was typed: editing sets m_draftOwner, and commit(),
 * reached by Return, focus loss or setObject(), renames that owner or restores its name.
 */
#include "ObjectPanel/ObjectNameField.h"

#include "Resources/AppResources.h"

ObjectNameField::ObjectNameField(Object3D& object, std::function<void(Object3D&)> onCommit, QWidget* parent)
    : QLineEdit(parent), m_object(&object), m_onCommit(std::move(onCommit))
{
    setObjectName(QStringLiteral("inspector.name"));
    setAccessibleName(AppResources::text("Nom"));
    setToolTip(AppResources::text("Cliquez pour renommer l'objet"));
    setPlaceholderText(AppResources::text("Nom"));
    QFont headline = font();
    headline.setBold(true);
    setFont(headline);
    setFrame(false);
    setText(object.name());
    // textEdited follows the user's typing, not setText(), so showing a name never starts a draft.
    connect(this, &QLineEdit::textEdited, this, [this] { m_draftOwner = m_object; });
    connect(this, &QLineEdit::returnPressed, this, &ObjectNameField::commit);
}

void ObjectNameField::setObject(Object3D& object)
{
    commit();
    m_object = &object;
    setText(object.name());
}

void ObjectNameField::commit()
{
    QPointer<Object3D> owner = m_draftOwner;
    if (!owner)
        return;
    // Cleared before anything else happens, so the focus loss that follows Return, or a commit
    // made from within m_onCommit, finds no draft and does not rename twice.
    m_draftOwner = nullptr;
    const QString trimmed = text().trimmed();
    const bool isShown = owner == m_object;
    if (!trimmed.isEmpty() && trimmed != owner->name()) {
        owner->setName(trimmed);
        if (isShown)
            setText(trimmed);
        if (m_onCommit)
            m_onCommit(*owner);
        return;
    }
    if (isShown)
        setText(owner->name());
}

void ObjectNameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    commit();
}
