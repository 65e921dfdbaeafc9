#pragma once

#include "Defaults/StoredSetting.h"
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class UserDefaults;
class QStyle;
class QLabel;

// Whether the application is drawn light, dark, or like the rest of the desktop. Stored under
// `ovrane.appearance` as its raw value; anything else reads as `system`.
enum class AppAppearance { light, dark, system };

namespace AppAppearanceSetting {

inline constexpr const char* key = StoredSettings::appearance.key;

QString rawValue(AppAppearance appearance);
// Whole, case-sensitive comparison with the three raw values.
std::optional<AppAppearance> fromRawValue(const QString& raw);
AppAppearance read(const UserDefaults& defaults);
QString label(AppAppearance appearance);
QString footnote(AppAppearance appearance);

} // namespace AppAppearanceSetting

// Applies the stored appearance to the whole application, at once and at every change of the
// setting: light and dark draw every window with the Fusion style and its light or dark
// palette; system gives the desktop's own style and palette back (Qt keeps no separate system
// colour scheme to follow, so this is the look the application started with).
class AppearanceController : public QObject {
    Q_OBJECT
public:
    explicit AppearanceController(UserDefaults& defaults, QObject* parent = nullptr);
    // Gives the desktop's look back.
    ~AppearanceController() override;

    AppAppearance current() const { return m_applied; }
    void apply(AppAppearance appearance);

    static QPalette lightPalette();
    static QPalette darkPalette();

private:
    UserDefaults& m_defaults;
    QString m_systemStyleName;
    QPalette m_systemPalette;
    AppAppearance m_applied = AppAppearance::system;
};

// The setting's control: three exclusive buttons (Clair, Sombre, Système) and the footnote
// of the stored case. Choosing writes the setting at once.
class AppearancePicker : public QWidget {
    Q_OBJECT
public:
    explicit AppearancePicker(UserDefaults& defaults, QWidget* parent = nullptr);

    QString footnoteText() const;
    void choose(AppAppearance appearance);

private:
    void showStored();

    UserDefaults& m_defaults;
    QLabel* m_footnote = nullptr;
    QList<QWidget*> m_buttons;
};
