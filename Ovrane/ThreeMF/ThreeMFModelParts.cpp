/*
 * Reduces part names to comparable keys: "/3D/A.model" and "3d/a.model" both become "3d/a.model".
 */
#include "ThreeMF/ThreeMFModelParts.h"

namespace ThreeMFModelParts {

bool isModelPartName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".model"), Qt::CaseInsensitive);
}

QString documentKey(const QString& path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path[begin] == u'/')
        ++begin;
    // A path of slashes only ends with begin == end, giving an empty key.
    while (end > begin && path[end - 1] == u'/')
        --end;
    return path.sliced(begin, end - begin).toLower();
}

} // namespace ThreeMFModelParts
