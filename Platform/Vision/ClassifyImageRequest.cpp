#include "Vision/ClassifyImageRequest.h"

#include "Vision/SilhouetteMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// 1 at the target, falling linearly to 0 at `width` away from it.
double near(double x, double target, double width)
{
    return std::clamp(1 - std::abs(x - target) / width, 0.0, 1.0);
}

// 1 up to `full`, 0 from `zero` on (full < zero), linear between.
double low(double x, double full, double zero)
{
    return std::clamp((zero - x) / (zero - full), 0.0, 1.0);
}

// 0 up to `zero`, 1 from `full` on (zero < full), linear between.
double high(double x, double zero, double full)
{
    return std::clamp((x - zero) / (full - zero), 0.0, 1.0);
}

// The memberships every word is scored from, each 0 to 1.
struct Features {
    double fill = 0;        // how much of its box the shape fills (volume, else silhouette)
    double allEqual = 0;    // three equal sides
    double pairEqual = 0;   // two equal sides (a round or square section)
    double flat = 0;        // the smallest side small against the largest
    double rod = 0;         // one side long against two equal small ones
    double detailed = 0;    // much more surface than its box
    double symmetric = 0;   // the picture is its own mirror image
    double irregular = 0;   // fills little of its box
};

Features features(const ShapeMeasures& measures, const SilhouetteMeasures& silhouette)
{
    Features f;
    f.symmetric = high(silhouette.mirrorSymmetry, 0.8, 0.97);
    std::array<double, 3> sides{};
    if (measures.box)
        sides = {std::abs(measures.box->x), std::abs(measures.box->y), std::abs(measures.box->z)};
    std::sort(sides.begin(), sides.end(), std::greater<>());
    const auto [a, b, c] = sides;
    if (!(a > 0) || !std::isfinite(a + b + c)) {
        // The picture alone: its rectangle stands for the box.
        f.fill = silhouette.fill;
        f.allEqual = near(silhouette.aspect, 1, 0.4);
        f.pairEqual = f.allEqual;
        f.flat = low(silhouette.aspect, 0.15, 0.3);
        f.rod = low(silhouette.aspect, 0.2, 0.35);
    } else {
        const double boxVolume = a * b * c;
        const bool hasVolume = measures.volumeMM3 && std::isfinite(*measures.volumeMM3) && boxVolume > 0;
        f.fill = hasVolume ? std::min(std::abs(*measures.volumeMM3) / boxVolume, 1.0) : silhouette.fill;
        f.allEqual = near(c / a, 1, 0.4);
        f.pairEqual = b > 0 ? std::max(near(b / a, 1, 0.3), near(c / b, 1, 0.3)) : 0;
        f.flat = low(c / a, 0.12, 0.3);
        f.rod = b > 0 ? low(b / a, 0.2, 0.4) * near(c / b, 1, 0.5) : 0;
        const double boxSurface = 2 * (a * b + b * c + a * c);
        if (measures.surfaceAreaMM2 && std::isfinite(*measures.surfaceAreaMM2) && boxSurface > 0)
            f.detailed = high(*measures.surfaceAreaMM2 / boxSurface, 1.3, 2.5);
    }
    f.irregular = low(f.fill, 0.2, 0.4);
    return f;
}

constexpr double disc = std::numbers::pi / 4;    // a cylinder in its box
constexpr double ball = std::numbers::pi / 6;    // a sphere in its cube
constexpr double cone = std::numbers::pi / 12;   // a cone in its box

struct Word {
    const char* identifier;
    double (*score)(const Features&);
};

const std::array<Word, 11> words{{
    {"cube", [](const Features& f) { return f.allEqual * near(f.fill, 1, 0.2); }},
    {"pavé", [](const Features& f) { return near(f.fill, 1, 0.2) * (1 - f.allEqual) * (1 - f.flat); }},
    {"plaque", [](const Features& f) { return f.flat * high(f.fill, 0.6, 0.9); }},
    {"disque", [](const Features& f) { return f.flat * near(f.fill, disc, 0.1); }},
    {"cylindre", [](const Features& f) { return (1 - f.flat) * f.pairEqual * near(f.fill, disc, 0.12); }},
    {"tige", [](const Features& f) { return f.rod; }},
    {"sphère", [](const Features& f) { return f.allEqual * near(f.fill, ball, 0.1); }},
    {"cône", [](const Features& f) { return (1 - f.flat) * f.pairEqual * near(f.fill, cone, 0.08); }},
    {"forme détaillée", [](const Features& f) { return f.detailed; }},
    {"forme organique", [](const Features& f) { return f.irregular * (1 - f.symmetric); }},
    // A mirror-symmetric picture says less than a shape word: it never outranks a fitting one.
    {"objet symétrique", [](const Features& f) { return 0.5 * f.symmetric; }},
}};

} // namespace

QStringList ClassifyImageRequest::vocabulary()
{
    QStringList list;
    for (const Word& word : words)
        list.append(QString::fromUtf8(word.identifier));
    return list;
}

Result<std::vector<ClassificationObservation>, VisionError> ClassifyImageRequest::perform(const QImage& image) const
{
    const auto silhouette = SilhouetteMeasures::of(image);
    if (!silhouette)
        return fail(VisionError::emptyImage());
    const Features f = features(m_measures, *silhouette);
    std::vector<ClassificationObservation> observations;
    observations.reserve(words.size());
    for (const Word& word : words)
        observations.push_back({QString::fromUtf8(word.identifier), float(std::clamp(word.score(f), 0.0, 1.0))});
    return observations;
}
