#pragma once

#include "Core/Result.h"
#include "Files/FileError.h"

#include <QString>

// Copies of whole files that readers never see half written: the bytes go to a hidden
// temporary file beside the destination (kernel-side copy where the filesystems allow it,
// else reads and writes), which is then renamed over the destination; on failure the
// temporary file is removed and the destination is left as it was. The copy takes the usual
// mode of a new file (0666 less the umask), as `cp` does. Not flushed to disk: a copy is
// complete or absent, like one made by `cp`, but a crash of the machine may lose it.
namespace FileCopy {

Result<void, FileError> copyReplacing(const QString& source, const QString& destination);
// The same, but an item already at the destination (even one that appears while the bytes are
// copied) is never replaced: the copy then fails with the system error EEXIST.
Result<void, FileError> copyNew(const QString& source, const QString& destination);

} // namespace FileCopy
