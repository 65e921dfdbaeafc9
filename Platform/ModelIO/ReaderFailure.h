#pragma once

#include <QString>

// How the worker process that runs the importer library ended when it gave no model: it
// overran its memory ceiling, its time, stopped (a crash, an abort) or could not be started.
// Each is a kind of "unreadable"; none is a file the reader refused on its own.
enum class ReaderFailure { none, memoryLimit, timeLimit, stopped, missing };

// The French clause that says what happened ("le lecteur s'est arrêté"), empty for none.
QString readerFailureText(ReaderFailure failure);
