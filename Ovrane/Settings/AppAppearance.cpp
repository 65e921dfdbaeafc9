/*
 * Keeps the application's look and the picker in step with one stored setting. The picker writes
 * the raw value to the defaults; the controller and the picker each listen for the change and read
 * the setting again, so neither needs to know the other. The controller swaps the application's
 * style and palette: light and dark share a Fusion-based style and differ in palette, while system
 * restores what was recorded when the controller was built. Its construction time therefore
 * matters: whatever style and palette are in force then count as the desktop's.
 */
#include "Settings/AppAppearance.h"

#include "Defaults/UserDefaults.h"
#include "Resources/AppResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// Fusion draws a checked button a shade darker than the others: in the dark palette the two
// can hardly be told apart, and the selected segment of a segmented control (the appearance,
// the clipping axis, the inspector's tabs) is not seen. A checked button here takes the
// selection colour mixed into its face, in both palettes.
class SelectedSegmentStyle : public QProxyStyle {
public:
    // The proxy owns the Fusion style given to it.
    SelectedSegmentStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const bool panel = element == PE_PanelButtonCommand || element == PE_PanelButtonTool || element == PE_PanelButtonBevel;
        if (panel && option && (option->state & State_On)) {
            // The option is const, so the colour goes into a copy. The copy keeps the concrete
            // type: a plain `QStyleOption` would lose the button's own fields, such as its
            // features, which a style reads through a cast.
            QStyleOption* copy = nullptr;
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                copy = new QStyleOptionButton(*button);
            else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option))
                copy = new QStyleOptionToolButton(*tool);
            else
                copy = new QStyleOption(*option);
            copy->palette.setColor(QPalette::Button, selectedFace(option->palette));
            QProxyStyle::drawPrimitive(element, copy, painter, widget);
            delete copy;
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Fusion draws an unticked box's edge a shade off the dark base it stands on: the box
        // is not seen. In the dark palette its edge takes the secondary text's colour.
        if (element == PE_IndicatorCheckBox && option) {
            const QPalette& palette = option->palette;
            // Dark is told by a window darker than its text: lightness 44 against 233 in
            // `darkPalette`. The edge is drawn after the base call, so it lies on top.
            if (palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QPen(palette.color(QPalette::PlaceholderText), 1));
                // Half a pixel inwards puts the one-pixel pen on whole pixels: a box 16 wide from
                // 0 gets its lines at 0.5 and 15.5, covering pixels 0 and 15.
                painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
                painter->restore();
            }
        }
    }

    static QColor selectedFace(const QPalette& palette)
    {
        const QColor face = palette.color(QPalette::Button);
        const QColor selection = palette.color(QPalette::Highlight);
        // 55 parts face to 45 parts selection, in whole numbers: 100 and 200 give (5500 + 9000) /
        // 100 = 145. The result stays between its two inputs, hence within 0 to 255.
        const auto mix = [](int a, int b) { return (a * 55 + b * 45) / 100; };
        return QColor(mix(face.red(), selection.red()), mix(face.green(), selection.green()), mix(face.blue(), selection.blue()));
    }
};

} // namespace

namespace AppAppearanceSetting {

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light: return QStringLiteral("light");
    case AppAppearance::dark: return QStringLiteral("dark");
    case AppAppearance::system: return QStringLiteral("system");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("system");
}

std::optional<AppAppearance> fromRawValue(const QString& raw)
{
    // Compares with what `rawValue` writes, so the stored spellings live in one place. A new case
    // must join this list too, or it reads back as system.
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::system}) {
        if (raw == rawValue(appearance))
            return appearance;
    }
    return std::nullopt;
}

AppAppearance read(const UserDefaults& defaults)
{
    // Two fallbacks: a missing value becomes an empty string, which matches no case, and no match
    // becomes system.
    return fromRawValue(defaults.stringValue(QString::fromLatin1(key)).value_or(QString())).value_or(AppAppearance::system);
}

QString label(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light: return AppResources::text("Clair");
    case AppAppearance::dark: return AppResources::text("Sombre");
    case AppAppearance::system: return AppResources::text("Système");
    }
    return {};
}

QString footnote(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light: return AppResources::text("L'apparence claire reste active, de jour comme de nuit.");
    case AppAppearance::dark: return AppResources::text("L'apparence sombre reste active, de jour comme de nuit.");
    case AppAppearance::system: return AppResources::text("Ovrane suit l'apparence choisie dans les paramètres du système.");
    }
    return {};
}

} // namespace AppAppearanceSetting

AppearanceController::AppearanceController(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // Style name and palette are recorded before the first `apply`, which may replace both;
    // recorded later, they could describe Fusion and the desktop's look would be lost.
    if (QApplication::style())
        m_systemStyleName = QApplication::style()->name();
    m_systemPalette = QApplication::palette();
    apply(AppAppearanceSetting::read(m_defaults));
    // An empty key is treated as a change that may concern this setting, so the value is read
    // again.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key.isEmpty() || key == QLatin1String(AppAppearanceSetting::key))
            apply(AppAppearanceSetting::read(m_defaults));
    });
}

AppearanceController::~AppearanceController()
{
    // Changes something only while light or dark is in force; under system, `apply` returns early.
    apply(AppAppearance::system);
}

void AppearanceController::apply(AppAppearance appearance)
{
    // `m_applied` starts as system, so a stored system leaves the startup look untouched. Light
    // and dark have no such shortcut: asked for again, they are set again.
    if (appearance == m_applied && appearance == AppAppearance::system)
        return; // the application already has the desktop's look
    m_applied = appearance;
    switch (appearance) {
    case AppAppearance::light:
        // The style goes first: changing it can reset the palette, which would undo colours set
        // before it. The application takes ownership of the new style and deletes the one it
        // replaces.
        QApplication::setStyle(new SelectedSegmentStyle);
        QApplication::setPalette(lightPalette());
        break;
    case AppAppearance::dark:
        QApplication::setStyle(new SelectedSegmentStyle);
        QApplication::setPalette(darkPalette());
        break;
    case AppAppearance::system:
        // The factory gives null for a name it does not know; the current style then stays and
        // only the palette returns.
        if (QStyle* style = QStyleFactory::create(m_systemStyleName))
            QApplication::setStyle(style);
        QApplication::setPalette(m_systemPalette);
        break;
    }
}

QPalette AppearanceController::lightPalette()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    // A style from the factory belongs to the caller; the palette is a value and outlives it.
    delete fusion;
    // Secondary texts (the inspector's values, captions) stay readable: 5:1 on the window.
    palette.setColor(QPalette::PlaceholderText, QColor(0x64, 0x64, 0x67));
    return palette;
}

QPalette AppearanceController::darkPalette()
{
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor disabledText(0x80, 0x80, 0x84);
    // Secondary texts (the inspector's values, captions) stay readable: 5:1 on the window.
    const QColor secondaryText(0xa0, 0xa0, 0xa5);
    const QColor highlight(0x3d, 0x7e, 0xd6);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Text, text);
    // The button face and bevel shades derive from the window colour and move with it.
    // `lighter(115)` multiplies the HSV value by 1.15, taking 46 to about 53; `darker(150)`
    // divides it by 1.5, giving about 31.
    palette.setColor(QPalette::Button, window.lighter(115));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight.lighter(130));
    palette.setColor(QPalette::LinkVisited, highlight.lighter(110));
    // `setColor` without a group fills the active, inactive and disabled groups alike, so these
    // overrides must come last or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

AppearancePicker::AppearancePicker(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // The order must follow the enumeration: `showStored` uses the enum value as an index, so
    // dark, value 1, has to be the second button.
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::system}) {
        auto* button = new QPushButton(AppAppearanceSetting::label(appearance), this);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("appearance.") + AppAppearanceSetting::rawValue(appearance));
        group->addButton(button);
        row->addWidget(button);
        m_buttons.append(button);
        // `clicked` comes from a click, not from `setChecked`, so `showStored` can update the
        // buttons without writing the setting again.
        connect(button, &QPushButton::clicked, this, [this, appearance] { choose(appearance); });
    }
    row->addStretch();
    column->addLayout(row);
    m_footnote = new QLabel(this);
    m_footnote->setWordWrap(true);
    // A role instead of a fixed colour, so the footnote follows later palette changes.
    m_footnote->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_footnote->font();
    // A 10 point font becomes 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_footnote->setFont(small);
    column->addWidget(m_footnote);
    showStored();
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key.isEmpty() || key == QLatin1String(AppAppearanceSetting::key))
            showStored();
    });
}

QString AppearancePicker::footnoteText() const
{
    return m_footnote->text();
}

void AppearancePicker::choose(AppAppearance appearance)
{
    m_defaults.setValue(QString::fromLatin1(AppAppearanceSetting::key), AppAppearanceSetting::rawValue(appearance));
    // Shows what reads back from the store, not what was clicked.
    showStored();
}

void AppearancePicker::showStored()
{
    const AppAppearance stored = AppAppearanceSetting::read(m_defaults);
    const int index = int(stored);
    // An exclusive group refuses to uncheck its checked button, but checking another releases it.
    // From light to dark, the first button ignores `false`, then the second takes `true` and the
    // first goes off.
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<QAbstractButton*>(m_buttons[i])->setChecked(i == index);
    m_footnote->setText(AppAppearanceSetting::footnote(stored));
}
