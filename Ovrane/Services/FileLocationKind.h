#pragma once

// Where a model file is stored, as far as this machine can tell.
enum class FileLocationKind { local, iCloud, externalDrive, network };
