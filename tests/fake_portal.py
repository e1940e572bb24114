#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A desktop portal's file chooser of the test's own, on the session bus it
# runs on: each OpenFile call is logged (its title and options) and
# answered at once with ANSWER, a folder's path or "cancel", as the
# portal's Request object's Response signal.
#   fake_portal.py ANSWER LOG
import sys

from gi.repository import Gio, GLib

answer, log = sys.argv[1], sys.argv[2]

INTERFACE = """<node><interface name="org.freedesktop.portal.FileChooser">
<method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>"""


def tell(line):
    with open(log, 'a') as f:
        f.write(line + '\n')


def on_call(connection, sender, path, interface, method, parameters, invocation):
    _parent, title, options = parameters.unpack()
    token = options.get('handle_token', 'none')
    request = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), token)
    tell('OpenFile title=%r directory=%r' % (title, options.get('directory')))
    invocation.return_value(GLib.Variant('(o)', (request,)))

    def respond():
        if answer == 'cancel':
            response = GLib.Variant('(ua{sv})', (1, {}))
        else:
            uri = Gio.File.new_for_path(answer).get_uri()
            response = GLib.Variant('(ua{sv})', (0, {'uris': GLib.Variant('as', [uri])}))
        connection.emit_signal(sender, request, 'org.freedesktop.portal.Request', 'Response', response)
        return False

    GLib.idle_add(respond)


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)


def on_bus(connection, _name):
    connection.register_object('/org/freedesktop/portal/desktop', node.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *_: tell('owned'), lambda *_: tell('lost'))
GLib.MainLoop().run()
