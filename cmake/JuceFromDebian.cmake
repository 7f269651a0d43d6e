# Makes JUCE 8 available from Debian's source package. The source is fetched once by
# scripts/fetch-juce.sh into a cache folder outside git and built with add_subdirectory.
set(KAVEX_JUCE_CACHE_DIR "${CMAKE_SOURCE_DIR}/.cache/juce" CACHE PATH "Where Debian's JUCE source package is unpacked")
set(KAVEX_JUCE_SOURCE_DIR "" CACHE PATH "An unpacked JUCE 8 source tree to use instead of fetching one")

# A tree that has gone since the last configure (a cleared cache) is fetched again.
if(NOT KAVEX_JUCE_SOURCE_DIR OR NOT EXISTS "${KAVEX_JUCE_SOURCE_DIR}/CMakeLists.txt")
    execute_process(
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-juce.sh" "${KAVEX_JUCE_CACHE_DIR}"
        OUTPUT_VARIABLE juce_dir
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0 OR NOT EXISTS "${juce_dir}/CMakeLists.txt")
        message(FATAL_ERROR "JUCE 8 is missing: Debian's source package 'juce' could not be fetched (see the messages above).")
    endif()
    set(KAVEX_JUCE_SOURCE_DIR "${juce_dir}" CACHE PATH "An unpacked JUCE 8 source tree to use instead of fetching one" FORCE)
endif()

message(STATUS "JUCE source: ${KAVEX_JUCE_SOURCE_DIR}")
add_subdirectory("${KAVEX_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's repack drops JUCE's bundled copies of these; the system's are linked instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVEX_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib libcurl libhwy)
