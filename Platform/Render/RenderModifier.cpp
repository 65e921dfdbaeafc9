/*
 * Keeps one table for the whole process, from an entry point and an exact shader text to its
 * meaning. recognise writes it and lookup reads it under the same mutex.
 */
#include "Render/RenderModifier.h"

#include "Logging/Log.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<SceneMaterial::ShaderEntryPoint, std::string>, RenderModifier> known;
    std::set<std::pair<SceneMaterial::ShaderEntryPoint, std::string>> reported;
};

Registry& registry()
{
    // Built at the first call, so it is ready even for a recognise made during static
    // initialisation.
    static Registry r;
    return r;
}

} // namespace

void RenderModifier::recognise(SceneMaterial::ShaderEntryPoint entry, const std::string& text, const RenderModifier& meaning)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.known[{entry, text}] = meaning;
}

std::optional<RenderModifier> RenderModifier::lookup(SceneMaterial::ShaderEntryPoint entry, const std::string& text)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    auto key = std::make_pair(entry, text);
    // The caller gets a copy, which a later recognise cannot change under it.
    if (const auto it = r.known.find(key); it != r.known.end())
        return it->second;
    if (r.reported.insert(std::move(key)).second)
        OVRANE_LOG_WARNING("render") << "shader modifier not recognised, ignored; entry" << int(entry) << "length"
                                     << text.size();
    return std::nullopt;
}
