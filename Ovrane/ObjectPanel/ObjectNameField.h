#pragma once

#include "Store/Object3D.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

// The click-to-rename field at the top of the file tab. What is typed belongs to the object it
// was typed for: a commit (Return, focus loss, or another object shown) stores the trimmed text
// as that object's name when it is not empty and differs, then calls `onCommit`; otherwise the
// field shows the current name again.
class ObjectNameField : public QLineEdit {
    Q_OBJECT
public:
    ObjectNameField(Object3D& object, std::function<void(Object3D&)> onCommit, QWidget* parent = nullptr);

    Object3D* object() const { return m_object; }
    // Commits what was typed, then shows the new object's name.
    void setObject(Object3D& object);
    void commit();
    Object3D* draftOwner() const { return m_draftOwner; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<Object3D> m_object;
    std::function<void(Object3D&)> m_onCommit;
    QPointer<Object3D> m_draftOwner;
};
