#pragma once

class CloudStorageService;
struct CatalogWorkHooks;

// The catalogue state's cloud-folder hooks, answered by the cloud storage service: keeping an
// object's file in the folder and taking it back out (their errors shown as the state's last
// error), the once-only notice about files kept twice, and finding a file again in the folder
// when its location stops answering.
namespace CloudStorageHooks {

void fill(CatalogWorkHooks& hooks, CloudStorageService& service);

} // namespace CloudStorageHooks
