#pragma once

#include "SceneGraph/SceneMaterial.h"

#include <array>
#include <optional>
#include <string>

// What a shader-modifier text installed on a material means to the renderer. The renderer
// splices no outside GLSL: the services that install modifiers tell it, once, what each of
// their exact texts does, and it applies that effect in its own shaders, reading the
// modifier's named arguments from the material as uniforms. A text nobody described is
// ignored (and logged once).
struct RenderModifier {
    enum class Kind {
        // Surface: discards what lies on the removed side of a world-space plane (a·x + b·y +
        // c·z + d < 0) while the enabled argument is above 0.5, and paints back faces seen
        // through the cut in backFaceColor (linear light).
        clipPlane,
        // Geometry: scales every vertex's view-space position by viewScale, pulling it towards
        // the camera so that lines drawn on a surface win the depth test.
        pullTowardCamera,
    };

    Kind kind = Kind::clipPlane;
    std::string planeArgument;   // four floats (a, b, c, d)
    std::string enabledArgument; // one float
    std::array<float, 4> backFaceColor{1, 0, 0, 1};
    float viewScale = 1;

    // Describes a modifier text for an entry point (any thread, at any time; the latest
    // description of a text wins).
    static void recognise(SceneMaterial::ShaderEntryPoint entry, const std::string& text, const RenderModifier& meaning);
    // The description of a text, or none (the first time for a given text, a warning is logged).
    static std::optional<RenderModifier> lookup(SceneMaterial::ShaderEntryPoint entry, const std::string& text);
};
