# Runs at install time (`cmake --install`): the Standalone into <prefix>/bin with its artwork
# in <prefix>/share/kavex-torva, its desktop entry and icon below <prefix>/share, the bundles
# into the installing user's plug-in folders. Every file goes through file(INSTALL), so that
# install_manifest.txt lists it for `make uninstall`. Root is refused where the files would land in a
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

set(kavex_share_dir "${CMAKE_INSTALL_PREFIX}/share")

foreach(destination IN ITEMS "${kavex_bin_dir}" "${kavex_share_dir}" "${KAVEX_VST3_INSTALL_DIR}" "${KAVEX_LV2_INSTALL_DIR}")
    kavex_owner_of_nearest_folder("${kavex_destdir}${destination}" owner)
    if(kavex_uid STREQUAL "0" AND NOT owner STREQUAL "0")
        message(FATAL_ERROR "Not installing as root into ${destination}: ${owner_DIR} belongs to user ${owner}. "
                            "Run `make install` as that user (no root needed), or give PREFIX and the plug-in folders elsewhere.")
    endif()
endforeach()

file(GLOB kavex_assets "${KAVEX_INSTALL_ASSETS}/*")
file(INSTALL DESTINATION "${kavex_bin_dir}" TYPE PROGRAM FILES "${KAVEX_INSTALL_ARTEFACTS}/Standalone/Kavex Torva")
# The command by a name typed without quotes: a relative symbolic link to the program, not a
# copy, so there is one program to update and the link follows the prefix if it moves (the
# program finds its artwork from its own resolved path either way). file(INSTALL) installs
# a link as a link and records it for uninstall.
file(MAKE_DIRECTORY "${KAVEX_INSTALL_SCRATCH}")
file(REMOVE "${KAVEX_INSTALL_SCRATCH}/kavex-torva")
file(CREATE_LINK "Kavex Torva" "${KAVEX_INSTALL_SCRATCH}/kavex-torva" SYMBOLIC)
file(INSTALL DESTINATION "${kavex_bin_dir}" TYPE PROGRAM FILES "${KAVEX_INSTALL_SCRATCH}/kavex-torva")
# Uninstalls from the user's install record without the checkout or its build folder.
file(INSTALL DESTINATION "${kavex_bin_dir}" TYPE PROGRAM FILES "${KAVEX_INSTALL_UNINSTALLER}" RENAME kavex-torva-uninstall)
# The Standalone looks for its artwork in share/kavex-torva beside the folder that holds it.
file(INSTALL DESTINATION "${kavex_share_dir}/kavex-torva/Assets" TYPE FILE FILES ${kavex_assets})
file(INSTALL DESTINATION "${kavex_share_dir}/icons/hicolor/256x256/apps" TYPE FILE FILES "${KAVEX_INSTALL_ICON}")

# The desktop entry names the window class the framework gives the program's window, the
# application's name, so that taskbars match the window to the entry.
# The desktop entry starts the program by its full path, quoted for the space in its name.
# Inside the quotes \, ", ` and $ are escaped with a backslash, and a desktop file's own
# string escaping doubles every backslash once more; a % is written %%.
set(kavex_exec "${kavex_bin_dir}/Kavex Torva")
string(REPLACE "\\" "\\\\" kavex_exec "${kavex_exec}")
foreach(special IN ITEMS "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" kavex_exec "${kavex_exec}")
endforeach()
string(REPLACE "\\" "\\\\" kavex_exec "${kavex_exec}")
string(REPLACE "%" "%%" kavex_exec "${kavex_exec}")
set(KAVEX_DESKTOP_EXEC "\"${kavex_exec}\"")
configure_file("${KAVEX_INSTALL_DESKTOP_TEMPLATE}" "${KAVEX_INSTALL_SCRATCH}/kavex-torva.desktop" @ONLY)
file(INSTALL DESTINATION "${kavex_share_dir}/applications" TYPE FILE FILES "${KAVEX_INSTALL_SCRATCH}/kavex-torva.desktop")

file(INSTALL DESTINATION "${KAVEX_VST3_INSTALL_DIR}" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
     FILES "${KAVEX_INSTALL_ARTEFACTS}/VST3/Kavex Torva.vst3")
file(INSTALL DESTINATION "${KAVEX_LV2_INSTALL_DIR}" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
     FILES "${KAVEX_INSTALL_ARTEFACTS}/LV2/Kavex Torva.lv2")
