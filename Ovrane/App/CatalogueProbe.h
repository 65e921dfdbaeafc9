#pragma once

class CatalogWindowContent;

// What the first catalogue window shows, for the cloud mirror benchmark: when
// OVRANE_CATALOGUE_PROBE is set, every change of the sidebar's counts of all objects and of the
// favourites is written to standard output as it is shown ("catalogue <nanoseconds of
// CLOCK_REALTIME> <objects> <favourites>"). The benchmark reads the join's progress and when a
// remote edit appears from it (the launch probe gives the event loop's gaps). Nothing otherwise.
namespace CatalogueProbe {

inline constexpr const char* variable = "OVRANE_CATALOGUE_PROBE";

bool isRequested();
void watch(CatalogWindowContent* content);

} // namespace CatalogueProbe
