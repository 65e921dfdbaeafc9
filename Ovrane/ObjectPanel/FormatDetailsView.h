#pragma once

#include "ObjectPanel/InsightDetailsView.h"

class Object3D;
class ObjectAnalysisService;
class ObjectInsight;

// The details tab of a USDZ, OBJ, PLY, DAE, glTF or GLB object: asks the analysis service for
// the file's details when shown and draws them with FormatDetailsSections.
class FormatDetailsView : public InsightDetailsView {
    Q_OBJECT
public:
    FormatDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent = nullptr);

protected:
    QWidget* makeContent(QWidget* parent) override;
    bool isReading() const override;

private:
    ObjectInsight& m_insight;
};

// The details tab of an STL object: the report's encoding, solid name and header, then the
// triangle and distinct vertex counts and the surface.
class STLDetailsView : public InsightDetailsView {
    Q_OBJECT
public:
    STLDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent = nullptr);

protected:
    QWidget* makeContent(QWidget* parent) override;
    bool isReading() const override;

private:
    ObjectInsight& m_insight;
};
