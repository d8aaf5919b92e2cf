# Every third-party library, found once for the whole tree (Debian 12 packages).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Sql PrintSupport Test)
find_package(Protobuf 3.21 REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS log log_setup thread system filesystem date_time)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Qt5Keychain REQUIRED)
find_package(Phonon4Qt5 REQUIRED)
find_package(GTest REQUIRED)
# The tests watch SQLite's busy waits from inside the library.
find_package(SQLite3 REQUIRED)
find_package(benchmark QUIET)
include(GoogleTest)

# Boost.Log is linked dynamically.
add_compile_definitions(BOOST_LOG_DYN_LINK)
