#pragma once

#include "Printing/PrintCheck.h"
#include "Resources/StatusRole.h"

#include <QHashFunctions>
#include <QString>

#include <vector>

// The verdict on a list of print checks: blocked when one of them blocks, warning when there
// is any check, ready otherwise.
class PrintReadiness {
public:
    enum Case { ready, warning, blocked };

    constexpr PrintReadiness(Case value) : m_case(value) {}
    explicit PrintReadiness(const std::vector<PrintCheck>& checks);

    constexpr Case value() const { return m_case; }

    // "Rien ne s'y oppose", "À regarder avant de lancer" or "Ne passera pas tel quel",
    // looked up for the current locale.
    QString title() const;
    // "checkmark.seal.fill", "exclamationmark.triangle.fill" or "xmark.octagon.fill".
    QString systemImage() const;
    // success, warning or error.
    StatusRole statusRole() const;

    friend constexpr bool operator==(PrintReadiness, PrintReadiness) = default;

private:
    Case m_case;
};

inline size_t qHash(PrintReadiness readiness, size_t seed = 0) noexcept
{
    return qHash(int(readiness.value()), seed);
}
