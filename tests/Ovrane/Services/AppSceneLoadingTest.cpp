// The application's shared scene loader with its 3MF decoder, and model conversion.
#include "Geometry/MeshInspector.h"
#include "Services/AppSceneLoading.h"
#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFSceneAdapter.h"

#include "ThreeMFTestPackages.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using ThreeMFTestPackages::model;
using ThreeMFTestPackages::triangleObject;

namespace {
// Takes `write` and `m_dir` from the package fixture and only gives these tests a suite name of
// their own.
class AppSceneLoadingTest : public ThreeMFPackageFixture {};
}

TEST_F(AppSceneLoadingTest, ThreeMFPartsGoThroughTheSharedLoader)
{
    // Two objects of one triangle each: the first named and red, the second unnamed and placed 10
    // higher by the last number of its transform.
    const QString path = write(ThreeMFTestPackages::package(model(
        R"(<basematerials id="9"><base displaycolor="#FF0000"/></basematerials>)" + triangleObject(1, R"(pid="9" pindex="0" name="Pied")")
            + triangleObject(2),
        R"(<item objectid="1"/><item objectid="2" transform="1 0 0 0 1 0 0 0 1 0 0 10"/>)")));
    EXPECT_EQ(AppSceneLoading::sharedSceneLoader().threeMFDecoder(), sharedThreeMFSceneDecoder());
    auto parts = AppSceneLoading::sharedSceneLoader().loadParts(path, ModelFileFormat::threeMF);
    ASSERT_TRUE(parts) << parts.error().description().toStdString();
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ(parts->at(0).name, QStringLiteral("Pied"));
    // An object without a name is given a numbered one.
    EXPECT_EQ(parts->at(1).name, QStringLiteral("Objet 2"));
    EXPECT_EQ(parts->at(0).node->geometry()->materials().front()->diffuse, (SceneColor{1, 0, 0, 1}));
    auto inspection = MeshInspector::inspect(*parts, MeshInspector::withoutTopology);
    ASSERT_TRUE(inspection);
    EXPECT_EQ(inspection->triangleCount, 2);
    // Both triangles are flat, so the whole height comes from the second item's transform:
    // placement is applied before measuring.
    EXPECT_DOUBLE_EQ(inspection->dimensions.height, 10);

    // Served from the shared decoder's cache the second time: the same geometry.
    auto again = AppSceneLoading::sharedSceneLoader().loadParts(path, ModelFileFormat::threeMF);
    ASSERT_TRUE(again);
    const auto key = ThreeMFDecoder::cacheKey(path);
    // Searched for this one key and not compared whole, since the shared decoder may also hold
    // packages loaded elsewhere.
    const auto keys = ThreeMFDecoder::shared().cachedKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());

    // The decoder's failures reach the loader's caller with their own message.
    auto empty = AppSceneLoading::sharedSceneLoader().loadParts(write(ThreeMFTestPackages::package(model("", "")), "e.3mf"),
                                                                ModelFileFormat::threeMF);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, SceneLoadingError::Kind::decoderFailed);
    // The kind says only that the decoder failed, so the message is what tells an empty mesh from
    // other causes.
    EXPECT_EQ(empty.error().message, ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::emptyMesh).description());
}

TEST_F(AppSceneLoadingTest, ConvertsThreeMFByTheOwnPath)
{
    // No source format is passed, and the upper-case extension must still lead to the 3MF path.
    // The build list is empty here, yet the object is converted.
    const QString source = write(ThreeMFTestPackages::package(model(triangleObject(1), "")), QStringLiteral("piece.3MF"));
    const QString stl = m_dir.filePath(QStringLiteral("piece.stl"));
    auto converted = AppSceneLoading::convertModelFile(source, ModelFileFormat::stl, stl);
    ASSERT_TRUE(converted) << converted.error().description().toStdString();
    // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle: 134 bytes for
    // one.
    EXPECT_EQ(QFileInfo(stl).size(), 84 + 50);

    auto refused = AppSceneLoading::convertModelFile(source, ModelFileFormat::ply, m_dir.filePath(QStringLiteral("piece.ply")));
    ASSERT_FALSE(refused);
    // The error holds one of several types: a refused target format comes as a converter error, an
    // unreadable source (below) as a loading error.
    EXPECT_EQ(std::get<ModelConverterError>(refused.error().error).kind, ModelConverterError::Kind::unsupportedExportFormat);

    auto broken = AppSceneLoading::convertModelFile(write("nope", QStringLiteral("b.3mf")), ModelFileFormat::stl, stl);
    ASSERT_FALSE(broken);
    EXPECT_EQ(std::get<SceneLoadingError>(broken.error().error).kind, SceneLoadingError::Kind::decoderFailed);
}
