#pragma once

#include <QGroupBox>
#include <QString>

class QFormLayout;
class QLabel;

// One titled section of read-only rows in an inspector form. Every text is shown as plain
// text: a value taken from a file is never interpreted as markup.
class DetailsSection : public QGroupBox {
    Q_OBJECT
public:
    enum class ValueStyle { secondary, warning };

    explicit DetailsSection(const QString& title, QWidget* parent = nullptr);

    // A label on the leading side, the value on the trailing side.
    QLabel* addValueRow(const QString& label, const QString& value, ValueStyle style = ValueStyle::secondary);
    // The same with a label made of its own widget (a name over a caption, a wrapping path).
    QLabel* addValueRow(QWidget* label, const QString& value, ValueStyle style = ValueStyle::secondary);
    // A symbol and a text in the secondary style.
    QLabel* addBadgeRow(const char* symbol, const QString& text, bool calloutFont = false);
    // A text alone, wrapping onto as many lines as it needs.
    QLabel* addTextRow(const QString& text, bool calloutFont = false);

    int rowCount() const;

    // A form laid out like a section's, for a group of its rows shown or hidden together (the
    // group is one row of the section).
    static QFormLayout* groupForm(QWidget* group);
    // A value row added to such a form.
    static QLabel* addGroupValueRow(QFormLayout* form, const QString& label, const QString& value,
                                    ValueStyle style = ValueStyle::secondary);

    // A plain-text, selectable label.
    static QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
    static void applySecondaryStyle(QLabel* label);
    static void applyCaptionFont(QLabel* label);
    static void applyCalloutFont(QLabel* label);

private:
    QFormLayout* m_form;
};
