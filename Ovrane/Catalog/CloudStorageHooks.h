#pragma once

class CloudStorageService;
struct CatalogWorkHooks;

// The catalogue state's cloud-folder hooks, answered by the cloud storage service: taking an
// object out of the folder (its error shown as the state's last error) and finding a file
// again in the folder when its location stops answering.
namespace CloudStorageHooks {

void fill(CatalogWorkHooks& hooks, CloudStorageService& service);

} // namespace CloudStorageHooks
