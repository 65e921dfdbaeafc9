// Any bytes through the element scanner: it must end in the end of the document or an
// error, with start and end events properly nested, non-empty names and distinct attribute
// names on the way.
#include "Xml/XmlScanner.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlScanner scanner(std::string_view(reinterpret_cast<const char*>(data), size), 64);
    std::vector<std::string> open;
    bool seenRoot = false;
    for (std::size_t events = 0;; ++events) {
        if (events > 2 * size + 2)
            __builtin_trap(); // every event consumes input
        switch (scanner.next()) {
        case XmlScanner::Token::startElement: {
            if (scanner.name().empty() || (seenRoot && open.empty()) || open.size() >= 64)
                __builtin_trap();
            const auto attributes = scanner.attributes();
            for (std::size_t i = 0; i < attributes.size(); ++i) {
                if (attributes[i].name.empty())
                    __builtin_trap();
                for (std::size_t j = 0; j < i; ++j)
                    if (attributes[i].name == attributes[j].name)
                        __builtin_trap();
            }
            open.emplace_back(scanner.name());
            seenRoot = true;
            break;
        }
        case XmlScanner::Token::endElement:
            if (open.empty() || open.back() != scanner.name() || !scanner.attributes().empty())
                __builtin_trap();
            open.pop_back();
            break;
        case XmlScanner::Token::endOfDocument:
            if (!open.empty() || !seenRoot || scanner.error())
                __builtin_trap();
            return 0;
        case XmlScanner::Token::invalid:
            if (!scanner.error() || scanner.error()->line < 1 || scanner.error()->column < 1)
                __builtin_trap();
            return 0;
        }
    }
}
