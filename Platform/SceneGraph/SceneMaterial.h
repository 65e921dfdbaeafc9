#pragma once

#include "SceneGraph/SceneColor.h"

#include <array>
#include <map>
#include <string>
#include <variant>

// How a geometry's surface is drawn. Materials are shared by reference between the clones of
// a geometry (like the geometry itself) and are edited on the main thread only, e.g. by the
// clipping plane, which installs a surface shader modifier and sets its named arguments.
struct SceneMaterial {
    enum class LightingModel { blinn, phong, lambert, constant, physicallyBased };
    // Where a shader modifier is spliced into the renderer's shaders.
    enum class ShaderEntryPoint { geometry, surface, lightingModel, fragment };
    // A value read by a shader modifier under its argument name, or a text kept on the
    // material (such as a modifier set aside while another one replaces it).
    using Argument = std::variant<bool, float, std::array<float, 4>, std::string>;

    SceneColor diffuse;
    LightingModel lightingModel = LightingModel::blinn;
    bool isDoubleSided = false;
    std::map<ShaderEntryPoint, std::string> shaderModifiers;
    std::map<std::string, Argument, std::less<>> arguments;

    // The modifier text of an entry point, or nullptr when there is none.
    const std::string* shaderModifier(ShaderEntryPoint entry) const
    {
        const auto it = shaderModifiers.find(entry);
        return it == shaderModifiers.end() ? nullptr : &it->second;
    }
    // The argument of that name, or nullptr.
    const Argument* argument(std::string_view name) const
    {
        const auto it = arguments.find(name);
        return it == arguments.end() ? nullptr : &it->second;
    }
};
