#pragma once

// Helpers shared by the quick preview's reader tests.
#include "Import/ModelImportError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace ReaderTestSupport {

inline std::span<const uint8_t> bytes(const QByteArray& data)
{
    return {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
}

// The French text of the error an action throws, or "" when it throws none.
template <class F>
QString failure(F&& action)
{
    try {
        action();
    } catch (const OvraneQuickLook::ModelImportError& error) {
        return error.errorDescription();
    }
    return {};
}

} // namespace ReaderTestSupport
