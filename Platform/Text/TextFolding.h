#pragma once

#include <QString>

// Text compared the way a user expects a search to compare it.
namespace TextFolding {

// Unicode simple case folding, each code point to one (Qt's): "Ä" and "ä" fold alike, "é" and
// "e" do not, and "ß" stays itself, so "straße" and "STRASSE" stay apart.
QString caseFolded(const QString& text);
// Case and diacritics folded: canonical decomposition, combining marks dropped, then case
// folding, so "Église", "eglise" and "ÉGLISE" fold alike. The result stays decomposed (a
// Hangul syllable as its letters): compare folded texts only with folded texts.
// Both foldings take time in proportion to the text's length, however long it is.
QString folded(const QString& text);
// Whether the text contains the part, ignoring case and diacritics. The empty part is
// contained nowhere.
bool containsIgnoringCaseAndDiacritics(const QString& text, const QString& part);

} // namespace TextFolding
