#!/usr/bin/python3
"""Stores a mode for the primary output as MATE's display settings do.

    mate_store_mode.py WIDTHxHEIGHT RATE

mate-display-properties' own steps, through the same library
(libmate-desktop): the layout in force, the primary output's mode
changed, the layout saved (~/.config/monitors.xml, the old one kept as
monitors.xml.backup), and mate-settings-daemon asked to apply it, which
then asks "Does the display look OK?".
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("MateDesktop", "2.0")
from gi.repository import Gdk, Gio, GLib, MateDesktop  # noqa: E402


def main():
    width, height = (int(n) for n in sys.argv[1].split("x"))
    rate = int(sys.argv[2])
    screen = MateDesktop.RRScreen.new(Gdk.Screen.get_default())
    config = MateDesktop.RRConfig.new_current(screen)
    outputs = [o for o in config.get_outputs() if o.is_connected() and o.is_active()]
    output = next((o for o in outputs if o.get_primary()), outputs[0])
    x, y, _, _ = output.get_geometry()
    output.set_geometry(x, y, width, height)
    output.set_refresh_rate(rate)
    config.sanitize()
    config.ensure_primary()
    config.save()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.mate.SettingsDaemon", "/org/mate/SettingsDaemon/XRANDR",
                  "org.mate.SettingsDaemon.XRANDR_2", "ApplyConfiguration",
                  GLib.Variant("(xx)", (0, 0)), None, Gio.DBusCallFlags.NONE, -1, None)


if __name__ == "__main__":
    main()
