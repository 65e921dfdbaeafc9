#pragma once

// Where the catalogue store really lives for this run: mirrored through the cloud folder (the
// mirror runs), on this computer only, or in memory.
enum class CloudStorageMode { cloud, local, memory };
