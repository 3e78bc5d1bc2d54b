#pragma once
// The program's version, as the build names it (the project's version in CMakeLists.txt).

namespace kelvaro {

// "0.1.0"
const char* programVersion();

} // namespace kelvaro
