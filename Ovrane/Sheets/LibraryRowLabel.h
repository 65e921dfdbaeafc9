#pragma once

#include <QWidget>

class Library;

// One library as the library sheets list it: the stack symbol, the name as written and a badge
// with the number of objects it holds. Mouse events pass through to the row that holds it.
class LibraryRowLabel : public QWidget {
    Q_OBJECT
public:
    explicit LibraryRowLabel(const Library& library, QWidget* parent = nullptr);

    static int objectCount(const Library& library);
};
