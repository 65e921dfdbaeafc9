#pragma once

#include <string_view>

// One attribute of a start tag: its name as written (prefix included) and its value with the
// character and entity references replaced and line ends and tabs made spaces, as XML
// requires. Both are UTF-8 and stay valid until the scanner moves on.
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};
