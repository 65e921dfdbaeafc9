/*
 * Collects the record reads made while a function runs and turns them into a one-shot change
 * notification. access() appends to the list currentTracking points at, track() installs such a
 * list for the length of one call, and withObservationTracking() listens to the records that list
 * names.
 */
#include "Persistence/Observation.h"

#include "Persistence/Record.h"

#include <algorithm>

namespace {

thread_local std::vector<Observation::Access>* currentTracking = nullptr;

} // namespace

void Observation::access(const Record* record, int property)
{
    if (currentTracking)
        currentTracking->push_back({record, property});
}

std::vector<Observation::Access> Observation::track(const std::function<void()>& apply)
{
    std::vector<Access> accesses;
    std::vector<Access>* outer = currentTracking;
    currentTracking = &accesses;
    // The destructor also runs when apply() throws, so the thread is not left pointing at the
    // destroyed local list.
    struct Restore {
        std::vector<Access>* outer;
        ~Restore() { currentTracking = outer; }
    } restore{outer};
    apply();
    std::vector<Access> unique;
    for (const Access& access : accesses) {
        if (std::find(unique.begin(), unique.end(), access) == unique.end())
            unique.push_back(access);
    }
    // Reads made under nested tracking count for the outer one too.
    if (outer)
        outer->insert(outer->end(), unique.begin(), unique.end());
    return unique;
}

std::unique_ptr<QObject> Observation::withObservationTracking(const std::function<void()>& apply,
                                                              std::function<void()> onChange)
{
    auto token = std::make_unique<QObject>();
    const std::vector<Access> accesses = track(apply);
    auto fired = std::make_shared<bool>(false);
    auto handler = std::make_shared<std::function<void()>>(std::move(onChange));
    QObject* receiver = token.get();
    for (const Access& access : accesses) {
        const int property = access.property;
        // The token is the receiver, so destroying it drops these connections. The lambdas of one
        // observation share fired, so the first matching change silences the rest.
        QObject::connect(access.record, &Record::willChange, receiver, [fired, handler, property](int changed) {
            if (changed != property || *fired)
                return;
            // One notification only: later changes need a new observation.
            *fired = true;
            (*handler)();
        });
    }
    return token;
}
