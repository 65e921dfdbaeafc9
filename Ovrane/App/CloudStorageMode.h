#pragma once

// Where the catalogue store really lives for this run.
enum class CloudStorageMode { cloud, local, memory };
