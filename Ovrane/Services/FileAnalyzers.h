#pragma once

#include "Services/FileAnalyzing.h"

#include <QString>

#include <functional>

class UserDefaults;

// The application's file analyses: each resolves the bookmark (staleness ignored, the bookmark
// is never rewritten here) and works on the file it names, on the lowered pool
// (WorkPools::lowered). A cancelled future gives no result even when the work itself
// succeeded; the longer analyses stop between their steps once it is cancelled.
class FileAnalyzers : public FileAnalyzing {
public:
    // The cloud folder is the one chosen in `defaults` (none: the standard preferences).
    explicit FileAnalyzers(const UserDefaults* defaults = nullptr) : m_defaults(defaults) {}

    QFuture<std::optional<MeshInspection>> meshInspection(const QByteArray& bookmarkData) override;
    // The kind of storage that holds the file (FileLocationDetector).
    QFuture<std::optional<FileLocationKind>> fileLocation(const QByteArray& bookmarkData) override;
    QFuture<std::optional<STLFileReport>> stlReport(const QByteArray& bookmarkData) override;
    QFuture<std::optional<FormatDetails>> formatDetails(ModelFileFormat format, const QByteArray& bookmarkData) override;
    QFuture<std::optional<ThreeMFDetails>> threeMFDetails(const QByteArray& bookmarkData) override;

    // The same analyses on the calling thread; `isCancelled` is asked between the steps.
    static std::optional<MeshInspection> inspectMesh(const QByteArray& bookmarkData,
                                                     const std::function<bool()>& isCancelled);
    static std::optional<STLFileReport> makeSTLReport(const QByteArray& bookmarkData,
                                                      const std::function<bool()>& isCancelled);

private:
    const UserDefaults* m_defaults = nullptr;
};
