/*
 * Reduces a list of print checks to one verdict, then maps that verdict to a title, an icon name
 * and a status role. The warning and blocked icons come from PrintCheck, so verdict and check show
 * the same symbol.
 */
#include "Printing/PrintReadiness.h"

#include "Resources/CoreResources.h"

#include <algorithm>

// One blocking check outweighs the rest: a warning plus a blocking check gives blocked, a lone
// warning gives warning.
PrintReadiness::PrintReadiness(const std::vector<PrintCheck>& checks)
    : m_case(std::any_of(checks.begin(), checks.end(),
                         [](const PrintCheck& check) { return check.severity == PrintCheck::Severity::blocking; })
                 ? blocked
                 : (checks.empty() ? ready : warning))
{
}

QString PrintReadiness::title() const
{
    switch (m_case) {
    case ready:
        return CoreResources::text("Rien ne s'y oppose");
    case warning:
        return CoreResources::text("À regarder avant de lancer");
    case blocked:
        return CoreResources::text("Ne passera pas tel quel");
    }
    return {};
}

QString PrintReadiness::systemImage() const
{
    switch (m_case) {
    case ready:
        return QStringLiteral("checkmark.seal.fill");
    case warning:
        return PrintCheck::systemImage(PrintCheck::Severity::warning);
    case blocked:
        return PrintCheck::systemImage(PrintCheck::Severity::blocking);
    }
    return {};
}

StatusRole PrintReadiness::statusRole() const
{
    switch (m_case) {
    case ready:
        return StatusRole::success;
    case warning:
        return StatusRole::warning;
    case blocked:
        return StatusRole::error;
    }
    // Reached only by a value outside the enum, which then does not pass as success.
    return StatusRole::warning;
}
