#pragma once

// The options every bookmark of the application is made and resolved with. Bookmarks here are
// always "security-scoped" in the sense of the design: resolving one also grants access to the
// file (always granted on a desktop without sandbox). The values are kept so that bookmarks
// and settings written elsewhere name the same options.
namespace PlatformBookmark {

inline constexpr unsigned resolutionOptions = 1024; // resolve with security scope
inline constexpr unsigned creationOptions = 2048;   // make a security-scoped bookmark

} // namespace PlatformBookmark
