#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class Record;

// Tracking of record reads, so that a value computed from records (a tag's colour, a spool's
// remaining grams) can be observed: run the computation under tracking, and be told before
// any property it read changes. Tracking is per thread and may nest.
namespace Observation {

struct Access {
    const Record* record = nullptr;
    int property = -1;
    friend bool operator==(const Access&, const Access&) = default;
};

// Reports a read to the tracking running on the calling thread, if any (records call it).
void access(const Record* record, int property);

// Runs `apply` and returns every (record, property) it read, each once, in order of first read.
std::vector<Access> track(const std::function<void()>& apply);

// Runs `apply`; the first time afterwards that a property it read is about to change,
// `onChange` is called once. Destroying the returned token stops the observation.
[[nodiscard]] std::unique_ptr<QObject> withObservationTracking(const std::function<void()>& apply,
                                                               std::function<void()> onChange);

} // namespace Observation
