#include "Text/CollationRanks.h"

#include "Concurrency/ParallelFor.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>

namespace {

// The approximate key is bytes: the first-level weight of every element of the text (a
// character, or a whole number), then, when the text has accents, a zero byte and one accent
// weight per element up to the last accent. A key that is a prefix of another sorts first.
enum : uchar {
    whitespaceWeight = 0x02,  // + the character's place among \t \n \v \f \r and the space
    punctuationWeight = 0x08, // + twice the place in asciiPunctuation (the dashes between)
    symbolWeight = 0x50,      // followed by the code unit
    digitWeight = 0x60,       // the number of significant digits, then each digit
    latinWeight = 0x80,       // + twice the letter's place in the alphabet
    otherLetterWeight = 0xf0, // followed by the code unit
};

// ASCII punctuation and symbols in the order common collation gives them.
constexpr std::string_view asciiPunctuation = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

// Accents in the order common collation gives them at the second level.
constexpr std::array<char16_t, 14> accentOrder{0x0301, 0x0300, 0x0306, 0x0302, 0x030c, 0x030a, 0x0308,
                                               0x030b, 0x0303, 0x0307, 0x0327, 0x0328, 0x0304, 0x0338};

uchar accentWeight(char16_t mark)
{
    const auto found = std::find(accentOrder.begin(), accentOrder.end(), mark);
    return found != accentOrder.end() ? uchar(1 + (found - accentOrder.begin())) : uchar(0x80 | (mark & 0x7f));
}

// A Latin letter of the first blocks as base letter (lower case ASCII, 0 when it has none) and
// accent, from Unicode's canonical decomposition, made once.
struct LatinLetter {
    char base = 0;
    uchar accent = 0;
};
constexpr char16_t latinTableEnd = 0x0250;

const std::array<LatinLetter, latinTableEnd>& latinLetters()
{
    static const std::array<LatinLetter, latinTableEnd> table = [] {
        std::array<LatinLetter, latinTableEnd> letters{};
        for (char16_t c = 0; c < latinTableEnd; ++c) {
            const QChar lower = QChar(c).toLower();
            if (lower.unicode() >= 'a' && lower.unicode() <= 'z') {
                letters[c].base = char(lower.unicode());
                continue;
            }
            const QString decomposed = lower.decomposition();
            if (lower.decompositionTag() != QChar::Canonical || decomposed.size() != 2)
                continue;
            const char16_t base = decomposed[0].toLower().unicode();
            if (base >= 'a' && base <= 'z' && decomposed[1].isMark())
                letters[c] = LatinLetter{char(base), accentWeight(decomposed[1].unicode())};
        }
        return letters;
    }();
    return table;
}

// A digit's value, or -1: ASCII digits without the Unicode tables.
int digitOf(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return c < 0x80 ? -1 : QChar(c).digitValue();
}

class KeyWriter {
public:
    // Appends the key of the text to `key`. The key is written in place over room made for the
    // longest it can be (three bytes a code unit at the first level, then the accents), then
    // cut to what was written: 100,000 names are keyed on every reload of a large catalogue.
    void write(const QString& text, std::vector<uchar>& key)
    {
        m_accents.clear();
        m_elements = 0;
        const std::array<LatinLetter, latinTableEnd>& latin = latinLetters();
        const qsizetype size = text.size();
        const size_t begin = key.size();
        key.resize(begin + 5 * size_t(size) + 1);
        m_out = key.data() + begin;
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = units[i];
            if (c < 0x80) {
                if (c >= 'a' && c <= 'z') {
                    element(uchar(latinWeight + 2 * (c - 'a')));
                } else if (c >= 'A' && c <= 'Z') {
                    element(uchar(latinWeight + 2 * (c - 'A')));
                } else if (c >= '0' && c <= '9') {
                    i = number(units, size, i);
                } else if (c >= '\t' && c <= '\r') {
                    element(uchar(whitespaceWeight + (c - '\t')));
                } else if (c == ' ') {
                    element(whitespaceWeight + 5);
                } else if (const size_t place = asciiPunctuation.find(char(c)); place != std::string_view::npos) {
                    element(uchar(punctuationWeight + 2 * place));
                }
                // Other control characters are ignored, as collation ignores them.
                continue;
            }
            const QChar character(c);
            if (c < latinTableEnd && latin[c].base) {
                element(uchar(latinWeight + 2 * (latin[c].base - 'a')));
                if (latin[c].accent != 0)
                    m_accents.push_back({m_elements - 1, latin[c].accent});
            } else if (c == 0x00df) { // ß reads as "ss"
                element(uchar(latinWeight + 2 * ('s' - 'a')));
                element(uchar(latinWeight + 2 * ('s' - 'a')));
            } else if (c >= 0x2010 && c <= 0x2015) { // the dashes follow the hyphen-minus
                element(uchar(punctuationWeight + 2 * asciiPunctuation.find('-') + 1));
            } else if (character.isMark()) {
                // A combining accent weighs on the element before it, unless it has one.
                if (m_elements > 0 && (m_accents.empty() || m_accents.back().element != m_elements - 1))
                    m_accents.push_back({m_elements - 1, accentWeight(c)});
            } else if (character.isSpace()) {
                element(whitespaceWeight + 5);
            } else if (character.digitValue() >= 0) {
                i = number(units, size, i);
            } else {
                const char16_t unit = character.isLetter() ? character.toLower().unicode() : c;
                element(character.isLetter() ? otherLetterWeight : symbolWeight);
                *m_out++ = uchar(unit >> 8);
                *m_out++ = uchar(unit);
            }
        }
        // One accent weight per element up to the last accented one: those after it weigh
        // nothing.
        if (!m_accents.empty()) {
            *m_out++ = 0;
            std::uint32_t next = 0;
            for (const Accent& accent : m_accents) {
                for (; next < accent.element; ++next)
                    *m_out++ = 0;
                *m_out++ = accent.weight;
                ++next;
            }
        }
        key.resize(size_t(m_out - key.data()));
    }

private:
    struct Accent {
        std::uint32_t element;
        uchar weight;
    };

    void element(uchar weight)
    {
        *m_out++ = weight;
        ++m_elements;
    }

    // A run of digits by value: its number of significant digits, then the digits. Returns
    // the run's last index.
    qsizetype number(const char16_t* units, qsizetype size, qsizetype start)
    {
        qsizetype end = start;
        while (end < size && digitOf(units[end]) >= 0)
            ++end;
        qsizetype first = start;
        while (first + 1 < end && digitOf(units[first]) == 0)
            ++first;
        element(uchar(digitWeight + std::min<qsizetype>(end - first, 0x1f)));
        for (qsizetype i = first; i < end; ++i)
            *m_out++ = uchar(digitWeight + digitOf(units[i]));
        return end - 1;
    }

    uchar* m_out = nullptr;
    std::uint32_t m_elements = 0;
    std::vector<Accent> m_accents; // the accented elements, in order
};

// The first-level order of ASCII letters, digits and the space is the same in the common
// collation of the languages below: space, then digits by value, then letters alphabetically
// whatever their case, with no letter pair read as one. Where two texts first differ in such
// characters, that order decides without asking the collator.
enum class Known { none, space, digit, letter };

Known knownClass(char16_t u)
{
    if (u == ' ')
        return Known::space;
    if (u >= '0' && u <= '9')
        return Known::digit;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return Known::letter;
    return Known::none;
}

bool languageKeepsAsciiOrder(QLocale::Language language)
{
    switch (language) {
    case QLocale::C:
    case QLocale::English:
    case QLocale::French:
    case QLocale::German:
    case QLocale::Italian:
    case QLocale::Portuguese:
    case QLocale::Dutch:
    case QLocale::Spanish:
        return true;
    default:
        return false;
    }
}

// Whether the collator orders ASCII letters, digits and spaces as knownClass() says: a
// numeric collator that keeps punctuation and spaces, of a language above, and that answers
// so (a collation library other than the expected one may not).
bool collatorKeepsKnownOrder(const QCollator& collator)
{
    if (!collator.numericMode() || collator.ignorePunctuation() || !languageKeepsAsciiOrder(collator.locale().language()))
        return false;
    const auto before = [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    for (char16_t c = 'a'; c < 'z'; ++c) {
        const QString letter(QChar{c}), next(QChar(char16_t(c + 1)));
        if (!before(letter, next) || !before(letter.toUpper(), next) || !before(letter, next.toUpper()))
            return false;
    }
    return before(QStringLiteral(" "), QStringLiteral("0")) && before(QStringLiteral("9"), QStringLiteral("a"))
        && before(QStringLiteral("a2"), QStringLiteral("a10")) && before(QStringLiteral("ab"), QStringLiteral("abc"))
        && before(QStringLiteral("a b"), QStringLiteral("ab")) && before(QStringLiteral("a9z"), QStringLiteral("a10a"));
}

// A run of ASCII digits from `start`: its end, and its value when it has at most 18 digits.
std::pair<qsizetype, std::optional<quint64>> digitRun(const char16_t* text, qsizetype size, qsizetype start)
{
    qsizetype end = start;
    quint64 value = 0;
    while (end < size && text[end] >= '0' && text[end] <= '9') {
        value = value * 10 + quint64(text[end] - '0');
        ++end;
    }
    return {end, end - start <= 18 ? std::optional<quint64>(value) : std::nullopt};
}

char16_t asciiLower(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
}

// The order of two texts when the first characters where they differ tell it (see
// knownClass); none when only the collator can say.
std::optional<int> knownOrder(const QString& first, const QString& second)
{
    const auto* a = reinterpret_cast<const char16_t*>(first.constData());
    const auto* b = reinterpret_cast<const char16_t*>(second.constData());
    const qsizetype sizeA = first.size(), sizeB = second.size();
    qsizetype start = 0;
    const qsizetype common = std::min(sizeA, sizeB);
    while (start < common && a[start] == b[start])
        ++start;
    if (start == sizeA && start == sizeB)
        return 0;
    // A number is read whole: back to the start of the digits the texts share.
    while (start > 0 && knownClass(a[start - 1]) == Known::digit)
        --start;
    qsizetype i = start, j = start;
    while (i < sizeA && j < sizeB) {
        const Known classA = knownClass(a[i]), classB = knownClass(b[j]);
        if (classA == Known::none || classB == Known::none)
            return std::nullopt;
        if (classA != classB)
            return classA < classB ? -1 : 1;
        if (classA == Known::digit) {
            const auto [endA, valueA] = digitRun(a, sizeA, i);
            const auto [endB, valueB] = digitRun(b, sizeB, j);
            if (!valueA || !valueB || (*valueA == *valueB && endA - i != endB - j))
                return std::nullopt; // very long numbers, or leading zeros
            if (*valueA != *valueB)
                return *valueA < *valueB ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const char16_t lowerA = asciiLower(a[i]), lowerB = asciiLower(b[j]);
        if (lowerA != lowerB)
            return lowerA < lowerB ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ended where the other goes on with a character that weighs.
    if (i == sizeA && j < sizeB && knownClass(b[j]) != Known::none)
        return -1;
    if (j == sizeB && i < sizeA && knownClass(a[i]) != Known::none)
        return 1;
    return std::nullopt;
}

// Texts are ranked in chunks of this many on the idle threads of the process's pool: the
// keys and checks of 100,000 names are most of a catalogue's reload.
constexpr size_t chunkSize = 4096;

size_t chunkCount(size_t count)
{
    return (count + chunkSize - 1) / chunkSize;
}

// Sorts by a strict total order: runs of chunkSize sorted on the idle threads of the process's
// pool, then merged two by two, each round's merges on them too. The order being total, the
// result is the one a single sort gives.
template <typename T, typename Less>
void sortOnIdleThreads(std::vector<T>& items, Less less)
{
    const size_t count = items.size();
    size_t run = chunkSize;
    ParallelFor::runOnIdlePoolThreads(chunkCount(count), [&](size_t chunk) {
        const auto first = items.begin() + std::ptrdiff_t(chunk * run);
        std::sort(first, items.begin() + std::ptrdiff_t(std::min(count, (chunk + 1) * run)), less);
    });
    if (run >= count)
        return;
    std::vector<T> other(count);
    std::vector<T>* from = &items;
    std::vector<T>* to = &other;
    for (; run < count; run *= 2) {
        const size_t pairs = (count + 2 * run - 1) / (2 * run);
        ParallelFor::runOnIdlePoolThreads(pairs, [&](size_t pair) {
            const size_t begin = pair * 2 * run, middle = std::min(count, begin + run), end = std::min(count, begin + 2 * run);
            std::merge(from->begin() + std::ptrdiff_t(begin), from->begin() + std::ptrdiff_t(middle),
                       from->begin() + std::ptrdiff_t(middle), from->begin() + std::ptrdiff_t(end),
                       to->begin() + std::ptrdiff_t(begin), less);
        });
        std::swap(from, to);
    }
    if (from != &items)
        items = std::move(*from);
}

// A collator of the same settings: a collator is not to be used by two threads at once.
QCollator sameCollator(const QCollator& collator)
{
    QCollator copy(collator.locale());
    copy.setCaseSensitivity(collator.caseSensitivity());
    copy.setNumericMode(collator.numericMode());
    copy.setIgnorePunctuation(collator.ignorePunctuation());
    return copy;
}

// Ranks of the texts in the given order when the collator confirms it (each text not after
// the next); empty otherwise. The pairs are compared in chunks, in parallel, each chunk with
// a collator of its own; the ranks are then counted in order.
std::vector<int> confirmedRanks(const std::vector<QString>& texts, const std::vector<int>& order, const QCollator& collator,
                                bool knownOrderHolds)
{
    // less[i]: the text at order[i] sorts after the one before it (not a tie).
    std::vector<char> less(order.size(), 0);
    std::atomic<bool> disordered{false};
    ParallelFor::runOnIdlePoolThreads(chunkCount(order.size()), [&](size_t chunk) {
        std::optional<QCollator> own;
        const size_t end = std::min(order.size(), (chunk + 1) * chunkSize);
        for (size_t i = std::max<size_t>(1, chunk * chunkSize); i < end; ++i) {
            if (disordered.load(std::memory_order_relaxed))
                return;
            const QString& previous = texts[size_t(order[i - 1])];
            const QString& current = texts[size_t(order[i])];
            std::optional<int> comparison = knownOrderHolds ? knownOrder(previous, current) : std::nullopt;
            if (!comparison) {
                if (!own)
                    own.emplace(sameCollator(collator));
                comparison = own->compare(previous, current);
            }
            if (*comparison > 0) {
                disordered.store(true, std::memory_order_relaxed);
                return;
            }
            less[i] = *comparison < 0;
        }
    });
    if (disordered.load())
        return {};
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        rank += less[i];
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

// The order of the approximate keys (ties by place in the list).
std::vector<int> approximateOrder(const std::vector<QString>& texts)
{
    struct Entry {
        quint64 prefix; // the key's first eight bytes
        quint32 offset;
        quint32 size;
        int index;
    };
    // Each chunk's keys are written in parallel into a buffer of its own, then put one after
    // the other.
    std::vector<Entry> entries(texts.size());
    std::vector<std::vector<uchar>> chunkKeys(chunkCount(texts.size()));
    ParallelFor::runOnIdlePoolThreads(chunkKeys.size(), [&](size_t chunk) {
        std::vector<uchar>& keys = chunkKeys[chunk];
        const size_t end = std::min(texts.size(), (chunk + 1) * chunkSize);
        keys.reserve((end - chunk * chunkSize) * 40);
        KeyWriter writer;
        for (size_t i = chunk * chunkSize; i < end; ++i) {
            const size_t offset = keys.size();
            writer.write(texts[i], keys);
            entries[i] = Entry{0, quint32(offset), quint32(keys.size() - offset), int(i)};
        }
    });
    std::vector<uchar> keys; // every key after the other
    size_t total = 0;
    for (const std::vector<uchar>& chunk : chunkKeys)
        total += chunk.size();
    keys.reserve(total);
    for (size_t chunk = 0; chunk < chunkKeys.size(); ++chunk) {
        const auto base = quint32(keys.size());
        keys.insert(keys.end(), chunkKeys[chunk].begin(), chunkKeys[chunk].end());
        const size_t end = std::min(texts.size(), (chunk + 1) * chunkSize);
        for (size_t i = chunk * chunkSize; i < end; ++i)
            entries[i].offset += base;
    }
    // Keys compare from where they first differ: what every key begins with is skipped, so
    // the eight bytes kept in the entry usually decide.
    size_t shared = entries.empty() ? 0 : entries.front().size;
    for (const Entry& entry : entries) {
        const uchar* first = keys.data() + entries.front().offset;
        const uchar* key = keys.data() + entry.offset;
        shared = std::min<size_t>(shared, entry.size);
        size_t same = 0;
        while (same < shared && first[same] == key[same])
            ++same;
        shared = same;
    }
    for (Entry& entry : entries) {
        entry.offset += quint32(shared);
        entry.size -= quint32(shared);
        quint64 prefix = 0;
        for (size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < entry.size ? keys[entry.offset + b] : 0);
        entry.prefix = prefix;
    }
    const uchar* all = keys.data();
    sortOnIdleThreads(entries, [all](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const quint32 common = std::min(a.size, b.size);
        const int order = common > 8 ? std::memcmp(all + a.offset + 8, all + b.offset + 8, common - 8) : 0;
        if (order != 0)
            return order < 0;
        return a.size != b.size ? a.size < b.size : a.index < b.index;
    });
    std::vector<int> order(texts.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].index;
    return order;
}

std::vector<int> exactRanks(const std::vector<QString>& texts, const QCollator& collator)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts)
        keys.push_back(collator.sortKey(text));
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

} // namespace

namespace CollationRanks {

std::vector<int> of(const std::vector<QString>& texts, const QCollator& collator)
{
    if (texts.size() < 2)
        return std::vector<int>(texts.size(), 0);
    const bool knownOrderHolds = collatorKeepsKnownOrder(collator);
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    if (std::vector<int> ranks = confirmedRanks(texts, order, collator, knownOrderHolds); !ranks.empty())
        return ranks;
    // The approximate key follows a numeric, case-insensitive order that keeps punctuation.
    if (collator.numericMode() && collator.caseSensitivity() == Qt::CaseInsensitive && !collator.ignorePunctuation()) {
        if (std::vector<int> ranks = confirmedRanks(texts, approximateOrder(texts), collator, knownOrderHolds);
            !ranks.empty())
            return ranks;
    }
    return exactRanks(texts, collator);
}

} // namespace CollationRanks
