#pragma once

#include "Style/StatusColor.h"

#include <QScrollArea>
#include <QString>

class QFormLayout;
class QFrame;
class QLabel;
class QVBoxLayout;

// The grouped form every settings pane is: sections one under the other, each a header, a
// framed box of labelled rows and a footer in small secondary text, scrolled when the pane is
// taller than the window, with 8 px above the first section. Panes add their rows to the
// section's form layout.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    struct Section {
        QLabel* header = nullptr;
        QFrame* box = nullptr;
        QFormLayout* rows = nullptr;
        QLabel* footer = nullptr;
        // The symbol before a footer that reports a problem; hidden otherwise.
        QLabel* footerSymbol = nullptr;
    };

    explicit SettingsForm(QWidget* parent = nullptr);

    // A header or footer left empty is not shown.
    Section addSection(const QString& header, const QString& footer = {});
    // Puts a widget that takes the height left (a long list) under the sections added so far.
    void addFilling(QWidget* widget);
    // The column the sections stand in (a pane may put a widget between them).
    QVBoxLayout* column() const { return m_column; }

    // Texts in the secondary style, in the caption size when asked.
    static QLabel* secondaryLabel(const QString& text, bool caption = false, QWidget* parent = nullptr);
    // A symbol followed by a text, both in a status colour.
    static QWidget* statusLabel(const QString& symbol, const QString& text, StatusColor color, QWidget* parent = nullptr);
    // Shows or hides a row of a section (its label too).
    static void setRowShown(QFormLayout* rows, QWidget* field, bool shown);
    // Shows a section's footer text in the secondary style, or hides the footer when empty.
    static void setFooter(const Section& section, const QString& text);
    // Shows a problem in a section's footer: the symbol and the text in the status colour.
    static void setFooterProblem(const Section& section, const QString& text, StatusColor color,
                                 const QString& symbol = QStringLiteral("exclamationmark.triangle.fill"));

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
};
