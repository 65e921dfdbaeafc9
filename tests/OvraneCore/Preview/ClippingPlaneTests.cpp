#include "Preview/ClippingPlaneRenderer.h"

#include "PreviewTestScenes.h"

using namespace PreviewTestScenes;

namespace {

const std::string* surfaceModifier(const SceneMaterial& material)
{
    return material.shaderModifier(SceneMaterial::ShaderEntryPoint::surface);
}

float enabled(const SceneMaterial& material)
{
    return std::get<float>(*material.argument(ClippingPlaneRenderer::enabledArgument));
}

std::array<float, 4> plane(const SceneMaterial& material)
{
    return std::get<std::array<float, 4>>(*material.argument(ClippingPlaneRenderer::planeArgument));
}

} // namespace

TEST(ClippingAxis, RawValuesTitlesAndOrder)
{
    ASSERT_EQ(ClippingAxis::allCases().size(), 3u);
    EXPECT_EQ(ClippingAxis::allCases()[0], ClippingAxis::x);
    EXPECT_EQ(ClippingAxis::allCases()[2], ClippingAxis::z);
    EXPECT_EQ(ClippingAxis::fromRawValue("y"), ClippingAxis(ClippingAxis::y));
    EXPECT_FALSE(ClippingAxis::fromRawValue("Y"));
    EXPECT_FALSE(ClippingAxis::fromRawValue(""));
    EXPECT_EQ(ClippingAxis(ClippingAxis::x).title(), "X (largeur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::y).title(), "Y (profondeur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::z).title(), "Z (hauteur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::z).id(), "z");
}

TEST(ClippingPlaneOptions, PlaneOnEachAxis)
{
    struct Case {
        ClippingAxis axis;
        bool inverted;
        ScenePlane plane;
    };
    const Case cases[] = {
        {ClippingAxis::x, false, {1, 0, 0, -5}}, {ClippingAxis::x, true, {-1, 0, 0, 5}},
        {ClippingAxis::y, false, {0, 1, 0, -5}}, {ClippingAxis::y, true, {0, -1, 0, 5}},
        {ClippingAxis::z, false, {0, 0, 1, -5}}, {ClippingAxis::z, true, {0, 0, -1, 5}},
    };
    for (const Case& c : cases) {
        const ClippingPlaneOptions options{true, c.axis, 5, c.inverted};
        EXPECT_EQ(options.plane(), c.plane) << c.axis.rawValue().toStdString() << c.inverted;
        // At the offset a point stays; a little past it on the removed side it goes.
        SceneVector3 at, past;
        double* a[3] = {&at.x, &at.y, &at.z};
        double* p[3] = {&past.x, &past.y, &past.z};
        *a[c.axis.component()] = 5;
        *p[c.axis.component()] = c.inverted ? 5.1 : 4.9;
        EXPECT_TRUE(options.plane().keeps(at));
        EXPECT_FALSE(options.plane().keeps(past));
    }
    EXPECT_FALSE((ClippingPlaneOptions{false, ClippingAxis::z, 5, false}.activePlane()));
    EXPECT_NE((ClippingPlaneOptions{true, ClippingAxis::z, 5, false}), (ClippingPlaneOptions{true, ClippingAxis::z, 5.5, false}));
}

TEST(ClippingPlaneRenderer, InstallMoveAndRemove)
{
    Scene scene;
    auto first = SceneNode::make(box({0, 0, 0}, {1, 1, 1}));
    auto second = SceneNode::make(box({0, 0, 0}, {1, 1, 1}));
    scene.rootNode()->addChild(first);
    first->addChild(second);
    SceneMaterial& plain = *first->geometry()->materials().front();
    SceneMaterial& styled = *second->geometry()->materials().front();
    const std::string stripes = "#pragma body\n_surface.diffuse.rgb *= 0.5;\n";
    styled.shaderModifiers[SceneMaterial::ShaderEntryPoint::surface] = stripes;
    styled.shaderModifiers[SceneMaterial::ShaderEntryPoint::geometry] = "// kept";
    styled.isDoubleSided = true;
    // The same material on two nodes is installed once.
    auto sharing = SceneNode::make(second->geometry());
    scene.rootNode()->addChild(sharing);

    EXPECT_FALSE(ClippingPlaneRenderer::isClipped(scene));
    ClippingPlaneOptions options{true, ClippingAxis::z, 5, false};
    ClippingPlaneRenderer::apply(options, scene);
    options.offset = 6;
    ClippingPlaneRenderer::apply(options, scene);
    options.offset = 7;
    options.isInverted = true;
    ClippingPlaneRenderer::apply(options, scene);
    for (SceneMaterial* material : {&plain, &styled}) {
        EXPECT_EQ(*surfaceModifier(*material), ClippingPlaneRenderer::clipShader());
        EXPECT_TRUE(material->isDoubleSided);
        EXPECT_EQ(enabled(*material), 1.0f);
        EXPECT_EQ(plane(*material), (std::array<float, 4>{0, 0, -1, 7}));
    }
    EXPECT_TRUE(ClippingPlaneRenderer::isClipped(scene));
    EXPECT_NE(ClippingPlaneRenderer::clipShader().find("ovraneClipEnabled"), std::string::npos);

    options.isEnabled = false;
    ClippingPlaneRenderer::apply(options, scene);
    EXPECT_FALSE(ClippingPlaneRenderer::isClipped(scene));
    // The single-sided material is single-sided again and has no surface modifier.
    EXPECT_FALSE(plain.isDoubleSided);
    EXPECT_EQ(surfaceModifier(plain), nullptr);
    EXPECT_TRUE(plain.shaderModifiers.empty());
    EXPECT_EQ(enabled(plain), 0.0f);
    // The other gets its own surface modifier back, not nothing.
    EXPECT_TRUE(styled.isDoubleSided);
    ASSERT_NE(surfaceModifier(styled), nullptr);
    EXPECT_EQ(*surfaceModifier(styled), stripes);
    EXPECT_EQ(*styled.shaderModifier(SceneMaterial::ShaderEntryPoint::geometry), "// kept");
    EXPECT_EQ(enabled(styled), 0.0f);

    // Clipping again sets it aside again; turning off twice changes nothing more.
    options.isEnabled = true;
    ClippingPlaneRenderer::apply(options, scene);
    EXPECT_EQ(*surfaceModifier(styled), ClippingPlaneRenderer::clipShader());
    options.isEnabled = false;
    ClippingPlaneRenderer::apply(options, scene);
    ClippingPlaneRenderer::apply(options, scene);
    EXPECT_EQ(*surfaceModifier(styled), stripes);
    EXPECT_EQ(surfaceModifier(plain), nullptr);
}

TEST(ClippingPlaneRenderer, RemovingFromAnUnclippedMaterialOnlyTurnsItOff)
{
    SceneMaterial material;
    material.shaderModifiers[SceneMaterial::ShaderEntryPoint::surface] = "#pragma body\n";
    ClippingPlaneRenderer::apply(ClippingPlaneOptions{}, material);
    EXPECT_EQ(enabled(material), 0.0f);
    EXPECT_EQ(*surfaceModifier(material), "#pragma body\n");
    EXPECT_FALSE(material.isDoubleSided);
    EXPECT_EQ(material.argument(ClippingPlaneRenderer::wasDoubleSidedArgument), nullptr);
}
