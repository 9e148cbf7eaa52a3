# The dependencies of a Windows build, from Debian's packages: the
# header-only ones (nlohmann-json, CLI11) through a folder of links, so that
# /usr/include itself stays off the include path; stb and GoogleTest built
# from their sources; wxWidgets from ORVANE_WX_PREFIX (tests/windows/build_wx.sh).
set(links ${CMAKE_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${links})
foreach(folder nlohmann CLI stb)
  if(NOT EXISTS ${links}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${links}/${folder} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${links})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${links})

add_library(orvane_windows_stb STATIC ${CMAKE_CURRENT_LIST_DIR}/stb.c)
target_include_directories(orvane_windows_stb SYSTEM PUBLIC ${links}/stb)
target_compile_options(orvane_windows_stb PRIVATE -w)
add_library(PkgConfig::STB ALIAS orvane_windows_stb)

if(ORVANE_TESTS)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  enable_testing()
endif()

if(ORVANE_GUI)
  if(NOT ORVANE_WX_PREFIX)
    message(FATAL_ERROR "a Windows build with ORVANE_GUI needs ORVANE_WX_PREFIX (tests/windows/build_wx.sh)")
  endif()
  set(wxWidgets_CONFIG_EXECUTABLE ${ORVANE_WX_PREFIX}/bin/wx-config CACHE FILEPATH "" FORCE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVANE_WX_PREFIX})
endif()

# orvane_windows_manifest(TARGET): the UTF-8 manifest for an executable or
# the plug-in DLL.
function(orvane_windows_manifest target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/executable.rc)
  else()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/library.rc)
  endif()
endfunction()
