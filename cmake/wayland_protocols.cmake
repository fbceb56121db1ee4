# Client code for Wayland protocols, generated at build time from the
# protocol descriptions that Debian installs: wayland-protocols for the
# standard ones. Debian ships the wlroots ones only inside
# librust-wayland-protocols-dev, whose path names the crate's version: the
# package's own file list says where. Elsewhere, give the path as
# -DWLR_OUTPUT_MANAGEMENT_XML=... KDE's come from plasma-wayland-protocols,
# which says where with its CMake package.
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)
set(XDG_OUTPUT_XML ${wayland_protocols_dir}/unstable/xdg-output/xdg-output-unstable-v1.xml)
set(wlr_hints)
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} -L librust-wayland-protocols-dev
        OUTPUT_VARIABLE packaged ERROR_QUIET)
    string(REGEX MATCH "[^\n]*/wlr-output-management-unstable-v1\\.xml" packaged_xml "${packaged}")
    if(packaged_xml)
        get_filename_component(wlr_hints ${packaged_xml} DIRECTORY)
    endif()
endif()
find_file(WLR_OUTPUT_MANAGEMENT_XML wlr-output-management-unstable-v1.xml
    HINTS ${wlr_hints} PATH_SUFFIXES wlr-protocols/unstable REQUIRED)
find_package(PlasmaWaylandProtocols REQUIRED)
set(KDE_OUTPUT_DEVICE_XML ${PLASMA_WAYLAND_PROTOCOLS_DIR}/kde-output-device-v2.xml)
set(KDE_OUTPUT_MANAGEMENT_XML ${PLASMA_WAYLAND_PROTOCOLS_DIR}/kde-output-management-v2.xml)

# Adds a protocol's client code, generated from its description, to a target.
function(dm_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/protocols/${name})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/protocols)
    add_custom_command(OUTPUT ${out}-client-protocol.h ${out}.c
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}.c
        DEPENDS ${xml})
    target_sources(${target} PRIVATE ${out}-client-protocol.h ${out}.c)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/protocols)
endfunction()
