# The Debian package of the program, made by CPack's DEB generator from a
# Release build (scripts/package.sh). Its dependencies are those of the
# libraries that the program links, as dpkg-shlibdeps finds them; the
# libraries that it loads only when they are there are recommended or
# suggested.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME displaymode)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The displaymode developers <displaymode@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/displaymode/displaymode)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# sd-bus (the desktop portal, GNOME's and the compositors' display settings),
# ATK and its AT-SPI bridge (screen readers) and GTK 2's file chooser are
# loaded when present. The portal offers a file chooser only with a backend.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsystemd0, libatk1.0-0, libatk-bridge2.0-0, \
xdg-desktop-portal, xdg-desktop-portal-gtk | xdg-desktop-portal-backend")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libgtk2.0-0")
# (CPack puts the space before each line after the first.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "save the display mode to a file, or load one and apply it
A small utility that keeps display modes in files. Its one window has
three buttons: save the display mode in force (width, height, bits per
pixel and refresh rate) to an INI file, load a mode from a chosen file
and apply it, and the same with CUR.INI in the current directory.
.
It works on X11 through RandR, and on GNOME, KDE Plasma and wlroots-based
Wayland desktops through their display configuration. GNOME, KDE Plasma,
Cinnamon, MATE, Xfce and LXQt keep a loaded mode for the next session,
on X11 too, each in its own display settings. Screen readers
(Orca) read its windows.")
include(CPack)
