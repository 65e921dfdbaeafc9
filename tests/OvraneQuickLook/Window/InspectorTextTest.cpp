/*
 * Checks the inspector's text functions and the building of a preview scene by calling them
 * directly, with no window or display involved. The text tests compare raw metadata with the
 * cleaned text, labels, row order and formatted numbers. The scene tests pass bounds to
 * SceneFactory::makeScene and compare the camera, lights and material that come back, then switch
 * the material's fill mode on the finished scene.
 */
#include "Inspector/MetadataText.h"
#include "Scene/MeshRenderMode.h"
#include "Scene/SceneFactory.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace OvraneQuickLook;

TEST(MetadataText, DescriptionsLoseTheirMarkup)
{
    // Entities are decoded before tags are dropped, and more than once: "&amp;lt;b&amp;gt;"
    // becomes "&lt;b&gt;", then "<b>", then nothing. The end of a paragraph leaves a blank line, a
    // list item gets a bullet, and text made of tags and blanks ends up empty.
    const struct {
        const char* name;
        QString raw;
        QString expected;
    } cases[] = {
        {"escaped paragraphs", "&lt;p&gt;Premier&lt;/p&gt;&lt;p&gt;Second&lt;/p&gt;", "Premier\n\nSecond"},
        {"escaped twice", "&amp;lt;b&amp;gt;gras&amp;lt;/b&amp;gt;", "gras"},
        {"line breaks in any case", "a<br>b<BR/>c<Br />d", "a\nb\nc\nd"},
        {"list", "<ul><li>un</li><li>deux</li></ul>", "\u2022 un\n\u2022 deux"},
        {"five breaks leave one blank line", "a\n\n\n\n\nb", "a\n\nb"},
        {"blanks before a line end", "a  \t\r\nb", "a\nb"},
        {"only tags and blanks", "<p> </p><br/>", ""},
        {"other entities", "l&#39;&apos;&quot;&nbsp;x", "l''\" x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetadataText::cleanedMetadataText(c.raw), c.expected) << c.name;
}

TEST(MetadataText, KeyNamesAndRowOrder)
{
    // Known keys have a fixed label and are matched by exact case, so "profileTitle" misses it.
    // Other keys get a blank where a capital follows a small letter or a digit. "ABCDef" has no
    // such place, and "with Blank" gains no second blank.
    const std::pair<const char*, const char*> names[] = {
        {"ProfileTitle", "Profil d’impression"}, {"profileTitle", "profile Title"}, {"CreationDate", "Création"},
        {"ApplicationName", "Application Name"}, {"Step3Value", "Step3 Value"},      {"ABCDef", "ABCDef"},
        {"with Blank", "with Blank"},            {"Title", "Titre"},
    };
    for (const auto& [key, shown] : names)
        EXPECT_EQ(MetadataText::displayName(key), QString::fromUtf8(shown)) << key;

    // Ordered by the raw keys, not by the labels shown; the description has its own section.
    const auto rows = MetadataText::rows({{"ProfileUserName", "Ada"}, {"CreationDate", "2024"}, {"Description", "x"}, {"item10", "b"}, {"item9", "a"}});
    // Five pairs go in and four rows come out, since the description is left to its own section.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "CreationDate");
    // Digits compare as numbers, as plain text order would put "item10" before "item9".
    EXPECT_EQ(rows[1].first, "item9");
    EXPECT_EQ(rows[2].first, "item10");
    // Case does not count in the order: by character code the capital P would come before the
    // small i.
    EXPECT_EQ(rows[3].first, "ProfileUserName");
}

TEST(MetadataText, NumbersFollowTheLocale)
{
    // The default locale belongs to the whole process and is read when a text is made, so it has
    // to be set before the calls.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(MetadataText::lengthText(0.04), QString::fromUtf8("0,0\u00A0mm"));
    EXPECT_EQ(MetadataText::dimensionsText(10, 2.5f, 0), QString::fromUtf8("10,0\u00A0mm × 2,5\u00A0mm × 0,0\u00A0mm"));
    EXPECT_EQ(MetadataText::volumeText(1), QString::fromUtf8("1,00\u00A0cm³"));
    EXPECT_EQ(MetadataText::massText(1.24), QString::fromUtf8("1,2\u00A0g"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(MetadataText::countText(25692), "25,692");
    // Puts the system locale back, or later tests in this process would format numbers the
    // American way.
    QLocale::setDefault(QLocale::system());
}

TEST(SceneFactory, CameraAndLightsFollowTheModelsSize)
{
    // Three equal corners: a model without any extent, which brings out the lower bounds of the
    // camera's distances.
    ModelGeometry point;
    point.positions = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    point.boundsMin = point.boundsMax = {3, 3, 3};
    const PreviewScene tiny = SceneFactory::makeScene(point, false);
    // The distance is 1.6 times the diagonal, and a diagonal of 0 counts as 0.001: 1.6 * 0.001 =
    // 0.0016.
    EXPECT_NEAR(tiny.camera.position.length(), 0.0016f, 1e-7f);
    EXPECT_FLOAT_EQ(tiny.camera.nearDistance, 0.001f);
    EXPECT_FLOAT_EQ(tiny.camera.farDistance, 100);
    // The model is moved by minus its centre, so the camera's distance can be measured from the
    // origin.
    EXPECT_EQ(tiny.model.position, QVector3D(-3, -3, -3));

    // No positions are given: the bounds alone place the camera and lights. sqrt(120² + 160²) =
    // 200, and 1.6 * 200 = 320.
    ModelGeometry box;
    box.boundsMin = {0, 0, 0};
    box.boundsMax = {0, 120, 160}; // diagonal 200
    const PreviewScene scene = SceneFactory::makeScene(box, false);
    EXPECT_NEAR(scene.camera.position.length(), 320, 1e-3);
    // The dot product of two unit vectors is 1 when they point the same way, so this checks the
    // direction apart from the distance.
    EXPECT_NEAR(QVector3D::dotProduct(scene.camera.position.normalized(), QVector3D(0.55f, 0.45f, 0.7f).normalized()), 1, 1e-6);
    // Near is the diagonal / 10000 and far the diagonal * 100. For the point above these would be
    // 0.0000001 and 0.1, so the floors of 0.001 and 100 applied.
    EXPECT_FLOAT_EQ(scene.camera.nearDistance, 0.02f);
    EXPECT_FLOAT_EQ(scene.camera.farDistance, 20000);
    // The key light scales with the model too: 1, 1.5 and 1 times the diagonal.
    EXPECT_EQ(scene.keyLight.position, QVector3D(200, 300, 200));
    EXPECT_EQ(scene.keyLight.intensity, 900);
    EXPECT_EQ(scene.ambientLight.intensity, 300);
    EXPECT_EQ(scene.container.name, "OvraneModel");
    EXPECT_EQ(scene.camera.name, "OvraneCamera");
    ASSERT_TRUE(scene.material);
    EXPECT_TRUE(scene.material->doubleSided);

    EXPECT_FALSE(SceneFactory::makeScene(box, true).material);
}

TEST(SceneFactory, RenderModes)
{
    EXPECT_EQ(MeshRenderModes::fromRawValue("wireframe"), MeshRenderMode::wireframe);
    EXPECT_EQ(MeshRenderModes::fromRawValue("surface"), MeshRenderMode::surface);
    EXPECT_FALSE(MeshRenderModes::fromRawValue("Wireframe"));
    EXPECT_EQ(MeshRenderModes::label(MeshRenderMode::wireframe), "Filaire");

    // Even an empty geometry gives a scene with a material, which the next lines dereference.
    PreviewScene scene = SceneFactory::makeScene({}, false);
    SceneFactory::applyRenderMode(scene, MeshRenderMode::wireframe);
    EXPECT_EQ(scene.material->fillMode, MeshRenderMode::wireframe);
    // The mode is applied through the container's name. Under another name the call changes
    // nothing, and the material stays wireframe.
    scene.container.name = "Autre";
    SceneFactory::applyRenderMode(scene, MeshRenderMode::surface);
    EXPECT_EQ(scene.material->fillMode, MeshRenderMode::wireframe);
}
