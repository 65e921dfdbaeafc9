#pragma once

// The delays of the catalogue state's background work, in milliseconds. Bursts of requests
// within a delay end in one piece of work.
struct BackgroundDelays {
    static constexpr int defaultStartupReindex = 1'000;

    int availabilityInterval = 60'000; // at most one file probe per object in this time
    int coalescedSave = 2'000;         // thumbnails stored meanwhile reach the store in one save
    int deferredSave = 800;            // after the last inspector edit
    int reindex = 800;                 // of one object, after its last change
    int startupReindex = defaultStartupReindex; // of the whole catalogue, after set-up
    int threeMFPrefetch = 750;
    int thumbnailRetry = 600'000;      // a failed thumbnail of an unchanged file waits this long
};
