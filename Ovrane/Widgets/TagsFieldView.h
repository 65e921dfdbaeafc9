#pragma once

#include <QStringList>
#include <QWidget>

class FlowLayout;
class QLineEdit;
class QToolButton;

// Edits a list of tag names held by the host: the tags as removable chips in wrapping rows, a
// field to type a new tag (Return or a final comma adds it) and a menu of the known tags not in
// the list yet. Every change is offered through `tagsEdited`; the host writes it back with
// setTags.
class TagsFieldView : public QWidget {
    Q_OBJECT
public:
    explicit TagsFieldView(QWidget* parent = nullptr);

    QStringList tags() const { return m_tags; }
    void setTags(const QStringList& tags);
    void setSuggestions(const QStringList& suggestions);

    // The one way a tag enters: trimmed; the field empties in every case; blank texts and
    // a tag the list holds already in any case (`Tag::isSameName`) is left out.
    void addTag(const QString& text);
    // The field's text, without one final comma, as a tag.
    void commitNewTag();
    // Removes every element equal to the text.
    void removeTag(const QString& text);
    // The known tags not in the list (exact comparison), in their order.
    QStringList availableSuggestions() const;

    QLineEdit* field() const { return m_field; }
    QToolButton* suggestionsButton() const { return m_menuButton; }
    QWidget* chipsArea() const { return m_chips; }

signals:
    void tagsEdited(const QStringList& tags);

private:
    void edit(const QStringList& tags);
    void rebuild();

    QStringList m_tags;
    QStringList m_suggestions;
    QWidget* m_chips;
    FlowLayout* m_flow;
    QLineEdit* m_field;
    QToolButton* m_menuButton;
};
