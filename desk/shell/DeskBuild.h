#pragma once

// The desktop program's build number: in the dump file names, the version
// the update check sends and the login dialog's version label.
inline constexpr const char* kDeskBuild = "5223";
