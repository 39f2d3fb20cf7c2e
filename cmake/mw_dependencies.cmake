# The packages the tool and the tests build on, found through their own CMake
# packages (Debian: libcli11-dev, nlohmann-json3-dev; scripts/deps.sh installs
# them). The library itself needs none of them.
find_package(CLI11 2 CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
if(CMAKE_CROSSCOMPILING)
  # Header-only, so the build machine's packages serve the cross build too,
  # each through a folder that holds its headers only.
  mw_own_include_folder(CLI11::CLI11 CLI)
  mw_own_include_folder(nlohmann_json::nlohmann_json nlohmann)
endif()
