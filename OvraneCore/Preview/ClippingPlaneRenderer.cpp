#include "Preview/ClippingPlaneRenderer.h"

#include "Render/RenderModifier.h"

#include <vector>

namespace ClippingPlaneRenderer {

namespace {

constexpr auto surface = SceneMaterial::ShaderEntryPoint::surface;

void install(const ScenePlane& plane, SceneMaterial& material)
{
    const std::string* current = material.shaderModifier(surface);
    if (!current || *current != clipShader()) {
        // Another surface modifier is set aside, not lost: removing the clip brings it back.
        if (current)
            material.arguments[savedSurfaceModifierArgument] = *current;
        else
            material.arguments.erase(savedSurfaceModifierArgument);
        material.shaderModifiers[surface] = clipShader();
        material.arguments[wasDoubleSidedArgument] = material.isDoubleSided;
        material.isDoubleSided = true;
    }
    material.arguments[enabledArgument] = 1.0f;
    material.arguments[planeArgument] = std::array<float, 4>{float(plane.a), float(plane.b), float(plane.c), float(plane.d)};
}

void remove(SceneMaterial& material)
{
    material.arguments[enabledArgument] = 0.0f;
    const std::string* current = material.shaderModifier(surface);
    if (!current || *current != clipShader())
        return;
    material.shaderModifiers.erase(surface);
    const auto saved = material.arguments.find(savedSurfaceModifierArgument);
    if (saved != material.arguments.end()) {
        if (const auto* text = std::get_if<std::string>(&saved->second))
            material.shaderModifiers[surface] = *text;
        material.arguments.erase(saved);
    }
    if (const auto* flag = material.argument(wasDoubleSidedArgument))
        if (const bool* wasDoubleSided = std::get_if<bool>(flag))
            material.isDoubleSided = *wasDoubleSided;
}

// Calls body(material) for every material of every geometry of the tree, the root first.
template <class Body>
void forEachMaterial(const Scene& scene, Body&& body)
{
    auto visit = [&](const SceneNode& node) {
        if (const auto& geometry = node.geometry())
            for (const auto& material : geometry->materials())
                if (material && !body(*material))
                    return false;
        return true;
    };
    if (!visit(*scene.rootNode()))
        return;
    scene.rootNode()->forEachDescendant([&](const SceneNode& node, int) { return visit(node); });
}

} // namespace

const std::string& clipShader()
{
    static const std::string text = R"(uniform vec4 ovraneClipPlane;
uniform float ovraneClipEnabled;
#pragma body
if (ovraneClipEnabled > 0.5) {
    vec4 ovraneWorldPosition = u_inverseViewTransform * vec4(_surface.position, 1.0);
    float ovraneSide = dot(ovraneWorldPosition.xyz, ovraneClipPlane.xyz) + ovraneClipPlane.w;
    if (ovraneSide < 0.0) {
        discard;
    }
    if (!gl_FrontFacing) {
        _surface.diffuse = vec4(0.63, 0.008, 0.006, 1.0);
    }
}
)";
    // The renderer applies this text as its own clip, reading the two arguments.
    static const bool described = [] {
        RenderModifier meaning;
        meaning.kind = RenderModifier::Kind::clipPlane;
        meaning.planeArgument = planeArgument;
        meaning.enabledArgument = enabledArgument;
        meaning.backFaceColor = {backFaceRed[0], backFaceRed[1], backFaceRed[2], backFaceRed[3]};
        RenderModifier::recognise(SceneMaterial::ShaderEntryPoint::surface, text, meaning);
        return true;
    }();
    (void)described;
    return text;
}

void apply(const ClippingPlaneOptions& options, SceneMaterial& material)
{
    if (options.isEnabled)
        install(options.plane(), material);
    else
        remove(material);
}

void apply(const ClippingPlaneOptions& options, const Scene& scene)
{
    forEachMaterial(scene, [&](SceneMaterial& material) {
        apply(options, material);
        return true;
    });
}

bool isClipped(const Scene& scene)
{
    bool found = false;
    forEachMaterial(scene, [&](SceneMaterial& material) {
        const std::string* modifier = material.shaderModifier(surface);
        found = modifier && modifier->find(planeArgument) != std::string::npos;
        return !found;
    });
    return found;
}

} // namespace ClippingPlaneRenderer
