#pragma once

#include "Zip/ZipEntry.h"

// One record of a 3MF package's ZIP central directory, as Platform/Zip reads it.
using ThreeMFZipEntry = ZipEntry;
