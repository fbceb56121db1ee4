# Client code for Wayland protocols, generated at build time from the
# protocol descriptions: wayland-protocols' for the standard ones, KDE's
# from plasma-wayland-protocols (whose CMake package says where), both
# Debian packages made for C clients. No such package ships the wlroots
# ones: the one used is kept in third_party/, or given as
# -DWLR_OUTPUT_MANAGEMENT_XML=...
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)
set(XDG_OUTPUT_XML ${wayland_protocols_dir}/unstable/xdg-output/xdg-output-unstable-v1.xml)
# (A build folder from before kept the path that a search found there.)
get_property(help CACHE WLR_OUTPUT_MANAGEMENT_XML PROPERTY HELPSTRING)
if(help STREQUAL "Path to a file.")
    unset(WLR_OUTPUT_MANAGEMENT_XML CACHE)
endif()
set(WLR_OUTPUT_MANAGEMENT_XML
    ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-output-management-unstable-v1.xml
    CACHE FILEPATH "wlroots' output-management protocol description")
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
