#pragma once

// What the preview's viewport shows besides the model. The host starts with only the
// bounding box on.
struct SceneDisplayOptions {
    bool showWireframe = false;
    bool showStatistics = false;
    bool useNeutralBackground = false;
    bool showBoundingBox = true;
    friend bool operator==(const SceneDisplayOptions&, const SceneDisplayOptions&) = default;
};
