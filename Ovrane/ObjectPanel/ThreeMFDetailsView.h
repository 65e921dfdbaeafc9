#pragma once

#include "ObjectPanel/InsightDetailsView.h"

#include "Formats/ThreeMFDetailEntry.h"

#include <vector>

class Object3D;
class ObjectAnalysisService;
class ObjectInsight;
class QLineEdit;
class QVBoxLayout;

// The details tab of a 3MF object: the package summary, the model metadata, the recognised
// slicer settings, every other key behind a filter (label or value, locale-aware, ignoring
// case), and the package's files with their sizes.
class ThreeMFDetailsView : public InsightDetailsView {
    Q_OBJECT
public:
    ThreeMFDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent = nullptr);

    // The entries the filter keeps, in stored order.
    static std::vector<ThreeMFDetailEntry> filtered(const std::vector<ThreeMFDetailEntry>& entries, const QString& filter);
    QLineEdit* keyFilterField() const { return m_filterField; }
    QString keyFilter() const { return m_keyFilter; }
    void setKeyFilter(const QString& filter);

protected:
    QWidget* makeContent(QWidget* parent) override;
    bool isReading() const override;

private:
    void refreshOtherKeys();

    ObjectInsight& m_insight;
    QString m_keyFilter;
    QLineEdit* m_filterField = nullptr;
    QWidget* m_otherKeys = nullptr;
};
