# The editor's artwork. The bitmaps are rendered at build time by the project's own
# renderer; the SVGs are kept by hand in Assets/; the body font and its licence come
# from Debian's fonts-jetbrains-mono. Everything is gathered in one staging folder and
# copied where each format's loader looks first.

juce_add_console_app(KavexTorvaAssetRenderer PRODUCT_NAME "KavexTorvaAssetRenderer")
target_sources(KavexTorvaAssetRenderer PRIVATE "${CMAKE_SOURCE_DIR}/tools/AssetRenderer.cpp")
target_compile_definitions(KavexTorvaAssetRenderer PRIVATE JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
target_link_libraries(KavexTorvaAssetRenderer
    PRIVATE juce::juce_graphics juce::juce_recommended_warning_flags
    PUBLIC juce::juce_recommended_config_flags PkgConfig::KAVEX_SYSTEM_LIBS)

find_file(KAVEX_BODY_FONT JetBrainsMono-Medium.ttf PATHS /usr/share/fonts/truetype/jetbrains-mono NO_DEFAULT_PATH)
find_file(KAVEX_BODY_FONT_COPYRIGHT copyright PATHS /usr/share/doc/fonts-jetbrains-mono NO_DEFAULT_PATH)
find_file(KAVEX_APACHE_LICENCE Apache-2.0 PATHS /usr/share/common-licenses NO_DEFAULT_PATH)
if(NOT KAVEX_BODY_FONT OR NOT KAVEX_BODY_FONT_COPYRIGHT OR NOT KAVEX_APACHE_LICENCE)
    message(FATAL_ERROR "The body font is missing: install Debian's fonts-jetbrains-mono (scripts/install-deps.sh)")
endif()

set(KAVEX_ASSET_STAGING_DIR "${CMAKE_BINARY_DIR}/Assets")
# The desktop icon goes to the desktop's icon folders on install, not beside the artwork.
set(KAVEX_ICON_STAGING_DIR "${CMAKE_BINARY_DIR}/Icon")
set(kavex_rendered_assets torva-background.png side-wood.png hise_knob_big.png hise_knob_small.png)
list(TRANSFORM kavex_rendered_assets PREPEND "${KAVEX_ASSET_STAGING_DIR}/")
list(APPEND kavex_rendered_assets "${KAVEX_ICON_STAGING_DIR}/kavex-torva.png")
set(kavex_svg_names kavex_torva.svg brand_mark.svg settings.svg)
set(kavex_font_file "${KAVEX_ASSET_STAGING_DIR}/LibertadMono-Medium-.otf")
set(kavex_font_licence "${KAVEX_ASSET_STAGING_DIR}/LibertadMono-Medium-.LICENSE.txt")

add_custom_command(OUTPUT ${kavex_rendered_assets}
    COMMAND KavexTorvaAssetRenderer "${KAVEX_ASSET_STAGING_DIR}" "${KAVEX_ICON_STAGING_DIR}"
    DEPENDS KavexTorvaAssetRenderer
    COMMENT "Rendering the panel, wood and knob artwork"
    VERBATIM)

set(kavex_staged_svgs)
foreach(svg IN LISTS kavex_svg_names)
    add_custom_command(OUTPUT "${KAVEX_ASSET_STAGING_DIR}/${svg}"
        COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/Assets/${svg}" "${KAVEX_ASSET_STAGING_DIR}/${svg}"
        DEPENDS "${CMAKE_SOURCE_DIR}/Assets/${svg}"
        VERBATIM)
    list(APPEND kavex_staged_svgs "${KAVEX_ASSET_STAGING_DIR}/${svg}")
endforeach()

add_custom_command(OUTPUT "${kavex_font_file}" "${kavex_font_licence}"
    COMMAND ${CMAKE_COMMAND} -E copy "${KAVEX_BODY_FONT}" "${kavex_font_file}"
    COMMAND ${CMAKE_COMMAND} -E cat "${KAVEX_BODY_FONT_COPYRIGHT}" "${KAVEX_APACHE_LICENCE}" > "${kavex_font_licence}"
    DEPENDS "${KAVEX_BODY_FONT}" "${KAVEX_BODY_FONT_COPYRIGHT}" "${KAVEX_APACHE_LICENCE}"
    COMMENT "Staging the body font and its licence")

add_custom_target(KavexTorvaAssets
    DEPENDS ${kavex_rendered_assets} ${kavex_staged_svgs} "${kavex_font_file}" "${kavex_font_licence}")

# Where each format's loader looks first: "Resources" beside the executable's folder for
# the Standalone and inside the VST3 bundle's Contents; inside the LV2 bundle itself.
set(kavex_artefacts_dir "${CMAKE_BINARY_DIR}/KavexTorva_artefacts/$<CONFIG>")
set(kavex_asset_destinations
    Standalone "${kavex_artefacts_dir}/Resources/Assets"
    VST3 "${kavex_artefacts_dir}/VST3/Kavex Torva.vst3/Contents/Resources/Assets"
    LV2 "${kavex_artefacts_dir}/LV2/Kavex Torva.lv2/Resources/Assets")

while(kavex_asset_destinations)
    list(POP_FRONT kavex_asset_destinations format destination)
    add_dependencies(KavexTorva_${format} KavexTorvaAssets)
    add_custom_command(TARGET KavexTorva_${format} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${KAVEX_ASSET_STAGING_DIR}" "${destination}"
        VERBATIM)
endwhile()

# The Standalone's window shows the desktop icon too: it is found in "Resources/Icon" beside
# the built program, and in the icon theme beside the installed artwork.
add_custom_command(TARGET KavexTorva_Standalone POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${KAVEX_ICON_STAGING_DIR}" "${kavex_artefacts_dir}/Resources/Icon"
    VERBATIM)

# `cmake --install` copies the Standalone's assets to share/kavex-torva/Assets below the
# prefix, and the icon into the desktop's icon theme (cmake/InstallForUser.cmake); the
# plug-in bundles are installed whole with their own copy.
