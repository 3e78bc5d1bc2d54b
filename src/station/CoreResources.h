#pragma once
// The core library's built-in files (text table, guide pages) live in Qt resources; a static
// library registers them by hand before first use.

namespace kelvaro {
void initCoreResources();
}
