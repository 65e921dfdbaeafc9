#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Library;
class Object3D;

// What a deleted library needs to be made again: its texts, its creation date and its objects.
struct LibrarySnapshot {
    QString name;
    QString iconName;
    QString libraryIdentifier;
    QDateTime creationDate;
    QList<Object3D*> objects;

    static LibrarySnapshot of(const Library& library);
};
