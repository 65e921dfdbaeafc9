#pragma once

#include "Analysis/MeshAnalysis.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

class QToolButton;

namespace OvraneQuickLook {

// The file name and the format, at the head of the column.
class InspectorHeader : public QWidget {
    Q_OBJECT
public:
    InspectorHeader(const QString& filePath, const QString& format, QWidget* parent = nullptr);
};

// Triangles, dimensions and volume.
class GeometrySection : public QWidget {
    Q_OBJECT
public:
    explicit GeometrySection(const MeshAnalysis& analysis, QWidget* parent = nullptr);
};

// The solid mass in each material, bold.
class WeightSection : public QWidget {
    Q_OBJECT
public:
    explicit WeightSection(const std::vector<MeshAnalysis::Weight>& weights, QWidget* parent = nullptr);
};

// The package's description, cleaned of its markup.
class DescriptionSection : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionSection(const QString& text, QWidget* parent = nullptr);
};

// The slicer configuration files of a package, in a group collapsed at first.
class ConfigurationFilesSection : public QWidget {
    Q_OBJECT
public:
    explicit ConfigurationFilesSection(const QStringList& files, QWidget* parent = nullptr);
    bool isExpanded() const;
    void setExpanded(bool expanded);

private:
    QToolButton* toggle_ = nullptr;
    QWidget* content_ = nullptr;
};

// The package's metadata rows, then its configuration files.
class MetadataSection : public QWidget {
    Q_OBJECT
public:
    MetadataSection(const QMap<QString, QString>& metadata, const QStringList& configurationFiles,
                    QWidget* parent = nullptr);
};

} // namespace OvraneQuickLook
