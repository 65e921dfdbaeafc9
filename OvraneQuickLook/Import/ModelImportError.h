#pragma once

#include <QString>

#include <exception>

namespace OvraneQuickLook {

// The one error of the preview's readers and import, with the French text the window shows.
class ModelImportError : public std::exception {
public:
    enum class Kind { unsupportedFormat, invalidFile, archive, missingGeometry, tooLarge, cancelled, unreadable };

    static ModelImportError unsupportedFormat(const QString& extension) { return {Kind::unsupportedFormat, extension}; }
    static ModelImportError invalidFile(const QString& reason) { return {Kind::invalidFile, reason}; }
    static ModelImportError archive(const QString& reason) { return {Kind::archive, reason}; }
    static ModelImportError missingGeometry() { return {Kind::missingGeometry, {}}; }
    static ModelImportError tooLarge() { return {Kind::tooLarge, {}}; }
    // The read was stopped because the window closed.
    static ModelImportError cancelled() { return {Kind::cancelled, {}}; }
    // The file itself could not be opened or read; the payload is the system's reason.
    static ModelImportError unreadable(const QString& reason) { return {Kind::unreadable, reason}; }

    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }
    QString errorDescription() const;
    const char* what() const noexcept override { return "ModelImportError"; }

private:
    ModelImportError(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    QString payload_;
};

} // namespace OvraneQuickLook
