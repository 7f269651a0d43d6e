# Runs at install time (`cmake --install`): the Standalone into <prefix>/bin, the bundles into
# the installing user's plug-in folders. Root is refused where the files would land in a
# folder someone else owns, such as a user's home under `sudo -E`, so that no root-owned file
# is ever left where that user cannot remove it.

if(NOT KAVEX_VST3_INSTALL_DIR OR NOT KAVEX_LV2_INSTALL_DIR)
    if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set: give KAVEX_VST3_INSTALL_DIR and KAVEX_LV2_INSTALL_DIR")
    endif()
endif()
if(NOT KAVEX_VST3_INSTALL_DIR)
    set(KAVEX_VST3_INSTALL_DIR "$ENV{HOME}/.vst3")
endif()
if(NOT KAVEX_LV2_INSTALL_DIR)
    set(KAVEX_LV2_INSTALL_DIR "$ENV{HOME}/.lv2")
endif()

set(kavex_bin_dir "${CMAKE_INSTALL_PREFIX}/bin")
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    set(kavex_destdir "$ENV{DESTDIR}")
endif()

execute_process(COMMAND id -u OUTPUT_VARIABLE kavex_uid OUTPUT_STRIP_TRAILING_WHITESPACE)

# The owner of the nearest folder on the way to `path` that exists.
function(kavex_owner_of_nearest_folder path out)
    set(dir "${path}")
    while(NOT IS_DIRECTORY "${dir}")
        get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    execute_process(COMMAND stat -c %u "${dir}" OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out} "${owner}" PARENT_SCOPE)
    set(${out}_DIR "${dir}" PARENT_SCOPE)
endfunction()

foreach(destination IN ITEMS "${kavex_bin_dir}" "${KAVEX_VST3_INSTALL_DIR}" "${KAVEX_LV2_INSTALL_DIR}")
    kavex_owner_of_nearest_folder("${kavex_destdir}${destination}" owner)
    if(kavex_uid STREQUAL "0" AND NOT owner STREQUAL "0")
        message(FATAL_ERROR "Not installing as root into ${destination}: ${owner_DIR} belongs to user ${owner}. "
                            "Run `make install` as that user (no root needed), or give PREFIX and the plug-in folders elsewhere.")
    endif()
endforeach()

file(INSTALL DESTINATION "${kavex_bin_dir}" TYPE PROGRAM FILES "${KAVEX_INSTALL_ARTEFACTS}/Standalone/Kavex Torva")
file(INSTALL DESTINATION "${KAVEX_VST3_INSTALL_DIR}" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
     FILES "${KAVEX_INSTALL_ARTEFACTS}/VST3/Kavex Torva.vst3")
file(INSTALL DESTINATION "${KAVEX_LV2_INSTALL_DIR}" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
     FILES "${KAVEX_INSTALL_ARTEFACTS}/LV2/Kavex Torva.lv2")
